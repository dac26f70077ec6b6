#pragma once
#include <QString>

// Writes count bytes of buffer at the start of the file (created when missing), flushes and
// closes it. True only when every byte was written; never throws.
bool WriteBytesToFile(const QString& fileName, const void* buffer, qint64 count);
