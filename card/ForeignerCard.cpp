/*
 * Decodes a foreigner's permanent residence card from its text block, using the field table in the
 * header. It then builds the display texts: sex labels, dates with either separator, the validity
 * range, the nationality through an optional library lookup, and the fixed issuer.
 */
#include "ForeignerCard.h"

#include "CardText.h"
#include "Gbk.h"

#include <array>

namespace ForeignerCard {

using CardText::decodeField;

namespace {
QByteArray endText(const QByteArray& end, const QByteArray& sep)
{
    // A "长期" end date is kept whole, since joinDate would cut it apart.
    return end == CardText::longTerm() ? end : CardText::joinDate(end, sep);
}
}  // namespace

ForeignerInfo Decode(const QByteArray& textBlock)
{
    const QByteArray block = CardText::normalizedBlock(textBlock);
    ForeignerInfo f;
    f.englishName = decodeField(block, EnglishName);
    f.sex = decodeField(block, Sex);
    f.cardNumber = decodeField(block, Number);
    f.nationality = decodeField(block, Nationality);
    f.chineseName = decodeField(block, ChineseName);
    f.begin = decodeField(block, Begin);
    f.end = decodeField(block, End);
    f.birth = decodeField(block, Birth);
    f.cardVersion = decodeField(block, CardVersion);
    f.issuerCode = decodeField(block, IssuerCode);
    f.cardType = decodeField(block, CardType);
    return f;
}

QByteArray ChineseCountryName(const QByteArray& code, const ChineseNameLookup& lookup)
{
    if (!lookup)
        return {};
    // The buffer starts zeroed, so a lookup that writes nothing gives an empty name.
    std::array<char, 256> name{};
    lookup(code.constData(), name.data());  // its result is not examined
    // a library that leaves no terminating zero is read no further than the buffer
    return QByteArray(name.data(), qsizetype(qstrnlen(name.data(), name.size())));
}

const QByteArray& IssuerText()
{
    static const QByteArray text = Gbk::fromUnicode(u"公安部/Ministry of Public Securty");
    return text;
}

Texts DisplayTexts(const ForeignerInfo& f, const ChineseNameLookup& lookup)
{
    Texts t;
    if (f.sex == "1")
        t.sex = Gbk::fromUnicode(u"男/M");
    else if (f.sex == "2")
        t.sex = Gbk::fromUnicode(u"女/F");
    else
        t.sex = f.sex;
    // "19800101" gives "1980.01.01"; birthIso below gives "1980-01-01".
    t.birth = f.birth.mid(0, 4) + "." + f.birth.mid(4, 2) + "." + f.birth.right(2);
    t.birthIso = f.birth.mid(0, 4) + "-" + f.birth.mid(4, 2) + "-" + f.birth.right(2);
    t.begin = CardText::joinDate(f.begin, "-");
    t.end = endText(f.end, "-");
    // Begin "20100101" and end "20300101" give "2010.01.01-2030.01.01".
    t.validity = CardText::joinDate(f.begin, ".") + "-" + endText(f.end, ".");
    // With no lookup, the name part is empty, e.g. "/CAN".
    t.nationality = ChineseCountryName(f.nationality, lookup) + "/" + f.nationality;
    t.issuer = IssuerText();
    return t;
}

}  // namespace ForeignerCard
