#include "FileIo.h"

#include <QFile>

bool WriteBytesToFile(const QString& fileName, const void* buffer, qint64 count)
{
    if (count < 0 || (count > 0 && !buffer))
        return false;
    QFile f(fileName);
    // Truncate: a shorter card must not leave the tail of a longer one behind.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 written = count ? f.write(static_cast<const char*>(buffer), count) : 0;
    const bool flushed = f.flush();
    f.close();
    return written == count && flushed && f.error() == QFileDevice::NoError;
}
