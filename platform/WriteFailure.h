#pragma once
#include <QString>

// Why a file could not be written, in words the operator reads: the folder, the permission,
// the space, or the file in the way. Asked after the write failed; the system's own text is
// kept in brackets only when none of those explains it.
namespace WriteFailure {
QString reason(const QString& path, const QString& systemText = QString());
}
