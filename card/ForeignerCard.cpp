#include "ForeignerCard.h"

#include "CardText.h"
#include "Gbk.h"

#include <array>

namespace ForeignerCard {

namespace {
QByteArray field(const QByteArray& block, Field f)
{
    return CardText::decodeField(block, f.offset, f.chars);
}

QByteArray endText(const QByteArray& end, const QByteArray& sep)
{
    return end == CardText::longTerm() ? end : CardText::joinDate(end, sep);
}
}  // namespace

ForeignerInfo Decode(const QByteArray& textBlock)
{
    const QByteArray block = CardText::normalizedBlock(textBlock);
    ForeignerInfo f;
    f.englishName = field(block, EnglishName);
    f.sex = field(block, Sex);
    f.cardNumber = field(block, Number);
    f.nationality = field(block, Nationality);
    f.chineseName = field(block, ChineseName);
    f.begin = field(block, Begin);
    f.end = field(block, End);
    f.birth = field(block, Birth);
    f.cardVersion = field(block, CardVersion);
    f.issuerCode = field(block, IssuerCode);
    f.cardType = field(block, CardType);
    return f;
}

QByteArray ChineseCountryName(const QByteArray& code, const ChineseNameLookup& lookup)
{
    if (!lookup)
        return {};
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
    t.birth = f.birth.mid(0, 4) + "." + f.birth.mid(4, 2) + "." + f.birth.right(2);
    t.birthIso = f.birth.mid(0, 4) + "-" + f.birth.mid(4, 2) + "-" + f.birth.right(2);
    t.begin = CardText::joinDate(f.begin, "-");
    t.end = endText(f.end, "-");
    t.validity = CardText::joinDate(f.begin, ".") + "-" + endText(f.end, ".");
    t.nationality = ChineseCountryName(f.nationality, lookup) + "/" + f.nationality;
    t.issuer = IssuerText();
    return t;
}

}  // namespace ForeignerCard
