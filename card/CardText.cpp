/*
 * Reads and writes fields of the 256-byte text block shared by both card kinds. Fields are UCS-2
 * little-endian code units at fixed offsets. Decoding converts them to GBK and trims blanks;
 * encoding writes them back padded with spaces. The card kind and the date layout helpers work on
 * the same block and texts.
 */
#include "CardText.h"

#include "Gbk.h"

namespace CardText {

QByteArray normalizedBlock(const QByteArray& block)
{
    if (block.size() == TextBlockSize)
        return block;
    QByteArray b = block.left(TextBlockSize);
    b.append(QByteArray(TextBlockSize - b.size(), '\0'));
    return b;
}

QByteArray decodeField(const QByteArray& block, int byteOffset, int chars)
{
    const QByteArray b = normalizedBlock(block);
    // Clamping keeps the read inside the block: offset 248 with 8 chars gives (256 - 248) / 2 = 4
    // units, and an offset past the end gives 0.
    const int available = qBound(0, (TextBlockSize - byteOffset) / 2, chars);
    QByteArray text = Gbk::fromUcs2Le(b.constData() + byteOffset, available);
    qsizetype first = 0;
    qsizetype last = text.size();
    // Trims the zero bytes from padding and the spaces from encodeField. GBK double-byte
    // characters use bytes above 0x80, so they are never cut.
    while (first < last && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return text.mid(first, last - first);
}

bool encodeField(QByteArray* block, int byteOffset, int chars, QStringView text)
{
    for (int i = 0; i < chars; ++i) {
        // Code units are written low byte first; past the text's end, spaces fill the field. A
        // longer text has only its first chars units written.
        const char16_t unit = i < text.size() ? text[i].unicode() : u' ';
        (*block)[byteOffset + 2 * i] = char(unit & 0xFF);
        (*block)[byteOffset + 2 * i + 1] = char(unit >> 8);
    }
    return text.size() <= chars;
}

Kind kindOf(const QByteArray& block)
{
    // Byte 248 is missing here, which counts as zero.
    if (block.size() <= CardTypeOffset)
        return Kind::Resident;
    switch (block[CardTypeOffset]) {
    case '\0':
    case ' ':
        return Kind::Resident;
    case ForeignerCardType:
        return Kind::Foreigner;
    case PermitCardType:
        return Kind::Permit;
    default:
        return Kind::Unsupported;
    }
}

bool isForeignerCard(const QByteArray& block)
{
    return block.size() > CardTypeOffset && block[CardTypeOffset] == ForeignerCardType;
}

QByteArray joinDate(const QByteArray& d, const QByteArray& sep)
{
    // "20100101" with "-" gives "2010-01-01"; a shorter text just gives shorter parts.
    return d.mid(0, 4) + sep + d.mid(4, 2) + sep + d.mid(6, 2);
}

const QByteArray& longTerm()
{
    static const QByteArray text = Gbk::fromUnicode(u"长期");
    return text;
}

}  // namespace CardText
