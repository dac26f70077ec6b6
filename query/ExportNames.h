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

// A stored card number as the name of a file in the chosen folder: characters that would lead
// into another folder ("/", "\\") or that no file name holds (NUL, other control characters)
// become "_", so that a hostile number cannot write elsewhere or end the photo walk; so does a
// leading ".", which would hide the file.
inline QString fileNameOf(const QString& cardNumber)
{
    QString name = cardNumber;
    for (QChar& c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'_';
    }
    if (name.startsWith(u'.'))
        name[0] = u'_';
    return name;
}

inline QString withExtension(const QString& upperName, const QString& extension)
{
    return upperName.contains(extension) ? upperName : upperName + extension;
}
} // namespace ExportNames
