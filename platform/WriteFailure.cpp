/*
 * Turns a failed write into one message for the operator. It checks, in order, the folder, the
 * file, permissions, the volume and free space, and returns the first cause found. Only when none
 * of them matches does the generic message carry the system's text.
 */
#include "WriteFailure.h"

#include "DiskSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace WriteFailure {

QString reason(const QString& path, const QString& systemText)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    const QString name = QStringLiteral("“") + QDir::toNativeSeparators(file.absoluteFilePath()) + QStringLiteral("”");
    // The folder is checked first, since every later test needs it to exist.
    if (!folder.exists())
        return QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (!folder.isDir())
        return QStringLiteral("“%1”不是文件夹").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (file.isDir())
        return QStringLiteral("已有同名的文件夹%1").arg(name);
    if (file.exists() && !file.isWritable())
        return QStringLiteral("文件%1是只读的，不能覆盖").arg(name);
    if (!folder.isWritable())
        return QStringLiteral("没有在文件夹“%1”中写文件的权限")
            .arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    const QStorageInfo volume(folder.absoluteFilePath());
    // An invalid QStorageInfo, where no volume was found, skips this test instead of failing it.
    if (volume.isValid() && volume.isReadOnly())
        return QStringLiteral("磁盘是只读的，不能写入%1").arg(name);
    if (DiskSpace::isFull(folder.absoluteFilePath()))
        return QStringLiteral("磁盘空间不足，不能写入%1").arg(name);
    QString text = QStringLiteral("文件%1写入出错").arg(name);
    // With empty system text, the bracketed part is left out.
    if (!systemText.isEmpty())
        text += QStringLiteral("（") + systemText + QStringLiteral("）");
    return text;
}

}  // namespace WriteFailure
