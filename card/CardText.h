#pragma once
#include <QByteArray>

// Field rules shared by both kinds of card. All texts are GBK bytes.
namespace CardText {
constexpr int TextBlockSize = 256;
constexpr int CardTypeOffset = 248;
constexpr char ForeignerCardType = 0x49;  // "I"

// A text block of exactly TextBlockSize bytes: a shorter one is padded with zero bytes, so that
// a short read never makes a field read past the data.
QByteArray normalizedBlock(const QByteArray& block);

// chars UCS-2 LE code units at byteOffset, converted to GBK, then bytes <= 32 cut from both ends.
QByteArray decodeField(const QByteArray& block, int byteOffset, int chars);

// Byte 248 alone decides; the byte after it is not looked at.
bool isForeignerCard(const QByteArray& block);

// Cut and join of a yyyymmdd text: characters 1-4, sep, 5-6, sep, 7-8. Malformed texts are cut
// the same way, never validated.
QByteArray joinDate(const QByteArray& yyyymmdd, const QByteArray& sep);

// "长期", the end date of a card valid for good, in GBK.
const QByteArray& longTerm();
}  // namespace CardText
