#pragma once
#include <QString>

#include <functional>

class QIODevice;

// Where the exports write their files. The content goes beside the target first and is moved
// over it at the end: a failed run leaves the old file (or none) and never a half-written one.
namespace ExportFile {
// write fills the stream, or returns false with its reason; *error then holds why the file
// could not be written (the system's text when write gave none).
using Writer = std::function<bool(QIODevice* stream, QString* error)>;
bool replace(const QString& fileName, const Writer& write, QString* error = nullptr);
}  // namespace ExportFile
