#pragma once
#include <QString>

// File names typed into the export and backup dialogs are upper-cased letter by letter in ASCII
// only (Chinese folder names stay as they are) and get their extension unless it is already
// somewhere in the name.
namespace ExportNames {
inline QString asciiUpper(const QString& name)
{
    QString out = name;
    for (QChar& c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return out;
}

inline QString withExtension(const QString& upperName, const QString& extension)
{
    return upperName.contains(extension) ? upperName : upperName + extension;
}
}  // namespace ExportNames
