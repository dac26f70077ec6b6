#pragma once
#include <QByteArray>
#include <QString>

// The program's one GBK (code page 936) converter. Card fields arrive as UCS-2 little-endian,
// the program works in GBK bytes, widgets and the database want Unicode.
//
// Private-use characters U+E000..U+E765 map to the GBK user-defined areas, in this order:
// AAA1-AFFE, F8A1-FEFE, A140-A7A0, so that rare characters printed on cards reach the
// rare-character font as the user-defined codes it draws.
namespace Gbk {
// The converter's default character for a code unit it cannot express.
constexpr char DefaultChar = '?';

// count UCS-2 LE code units at data, each converted on its own (no surrogate pairing), the way
// the system converter treats card fields. Nothing is trimmed.
QByteArray fromUcs2Le(const char* data, int count);
// A UTF-16 text converted code unit by code unit.
QByteArray fromUnicode(QStringView text);
// GBK bytes to Unicode. A byte sequence that is no GBK character becomes U+FFFD.
QString toUnicode(const QByteArray& gbk);

// The GBK code (lead << 8 | trail, or a single byte) of one code unit; 0 when it has none
// (U+0000 itself maps to 0 as well: check for it first).
quint16 codeOf(char16_t unit);
}  // namespace Gbk
