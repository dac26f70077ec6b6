#pragma once
#include <QString>

// File names typed into the export and backup dialogs are upper-cased letter by letter in ASCII
// only (Chinese names stay as they are) and get their extension unless it is already somewhere
// in the name. Only the file's own name is upper-cased: on a case-sensitive file system the
// upper-case form of its folder would be another folder.
namespace ExportNames {
inline QString asciiUpper(const QString& path)
{
    QString out = path;
    const qsizetype nameStart = out.lastIndexOf(u'/') + 1;
    for (qsizetype i = nameStart; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c >= u'a' && c <= u'z')
            out[i] = QChar(c.unicode() - 'a' + 'A');
    }
    return out;
}

inline QString withExtension(const QString& upperName, const QString& extension)
{
    return upperName.contains(extension) ? upperName : upperName + extension;
}
}  // namespace ExportNames
