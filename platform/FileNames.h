#pragma once
#include <QString>

namespace FileNames {
// A stored text (a card number) as the name of a file in a folder the user chose: characters
// that would lead into another folder ("/", "\\") or that no file name holds (NUL, other control
// characters) become "_", so that a hostile value can neither write elsewhere nor fail the
// write; so does a leading ".", which would hide the file.
inline QString fromText(const QString& text)
{
    QString name = text;
    for (QChar& c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'_';
    }
    if (name.startsWith(u'.'))
        name[0] = u'_';
    return name;
}
}  // namespace FileNames
