#pragma once
#include <QByteArray>
#include <QStringView>

// Field rules shared by both kinds of card. All texts are GBK bytes.
namespace CardText {
constexpr int TextBlockSize = 256;
constexpr int CardTypeOffset = 248;
constexpr char ForeignerCardType = 0x49;  // "I"
constexpr char PermitCardType = 0x4A;     // "J", the Hong Kong, Macao and Taiwan residence permit

// Where a field lies in the text block: byte offset and length in UCS-2 code units.
struct Field {
    int offset;
    int chars;
};

// A text block of exactly TextBlockSize bytes: a shorter one is padded with zero bytes, so that
// a short read never makes a field read past the data.
QByteArray normalizedBlock(const QByteArray& block);

// chars UCS-2 LE code units at byteOffset, converted to GBK, then bytes <= 32 cut from both ends.
QByteArray decodeField(const QByteArray& block, int byteOffset, int chars);
inline QByteArray decodeField(const QByteArray& block, Field f)
{
    return decodeField(block, f.offset, f.chars);
}

// Writes text's UTF-16 code units into a field of chars code units at byteOffset, padded with
// blanks as cards are; a longer text is cut. False when it was cut. block must hold the field.
bool encodeField(QByteArray* block, int byteOffset, int chars, QStringView text);

// The kinds of card byte 248 names: blank (zero or a space) the resident card, "I" the foreigner's
// card, "J" the residence permit; any other byte a card this program cannot read.
enum class Kind { Resident, Foreigner, Permit, Unsupported };

// Byte 248 alone decides; the byte after it is not looked at. A block too short to hold it is a
// resident card's (the missing bytes count as zero).
Kind kindOf(const QByteArray& block);
bool isForeignerCard(const QByteArray& block);

// Cut and join of a yyyymmdd text: characters 1-4, sep, 5-6, sep, 7-8. Malformed texts are cut
// the same way, never validated.
QByteArray joinDate(const QByteArray& yyyymmdd, const QByteArray& sep);

// "长期", the end date of a card valid for good, in GBK.
const QByteArray& longTerm();
}  // namespace CardText
