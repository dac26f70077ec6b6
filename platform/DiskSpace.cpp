/*
 * Asks the folder's file system for its free bytes and words the full-disk message.
 */
#include "DiskSpace.h"

#include <QDir>
#include <QStorageInfo>

namespace DiskSpace {
bool isFull(const QString& folder)
{
    const QStorageInfo storage(folder);
    // A folder with no valid storage is never reported as full.
    return storage.isValid() && storage.bytesAvailable() < LowWaterBytes;
}

QString fullMessage(const QString& folder)
{
    return QStringLiteral("磁盘已满：%1 没有剩余空间，请清理磁盘！").arg(QDir::toNativeSeparators(folder));
}
}  // namespace DiskSpace
