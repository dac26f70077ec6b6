/*
 * Writes a file through QSaveFile. The writer fills a temporary file, and only commit replaces the
 * target; a failing writer cancels the save, so the target is left untouched.
 */
#include "ExportFile.h"

#include <QSaveFile>

namespace ExportFile {

bool replace(const QString& fileName, const Writer& write, QString* error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QString why;
    if (!write(&file, &why)) {
        if (error)
            *error = why.isEmpty() ? file.errorString() : why;
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace ExportFile
