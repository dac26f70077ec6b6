/*
 * Builds the main window's card texts from decoded card records, turning each GBK byte field into
 * a QString, and empties them again. The permit builder reuses the resident one and then changes
 * the kind and a few fields. The foreigner builder fills both views, copying its name, sex, number
 * and issuer into the resident fields too. clear() rebuilds a default card and copies back only
 * what must survive.
 */
#include "ShownCard.h"

#include "CardText.h"
#include "Gbk.h"

namespace {
QString gbk(const QByteArray& bytes)
{
    return Gbk::toUnicode(bytes);
}
}  // namespace

ShownCard ShownCard::ofResident(const StrInfo& info, const ResidentCard::Texts& texts, const QByteArray& region)
{
    ShownCard c;
    c.kind = Kind::Resident;
    c.name = gbk(info.name);
    c.sex = gbk(texts.sex);
    c.nation = gbk(texts.nation);
    c.birth = gbk(texts.birth);
    c.address = gbk(info.address);
    c.newAddress = gbk(info.newAddress);
    c.number = gbk(info.id);
    c.issuer = gbk(info.issuer);
    c.begin = gbk(info.begin);
    c.end = gbk(info.end);
    c.cardIIN = gbk(info.cardIIN);
    c.cardSN = gbk(info.cardSN);
    c.cardDN = gbk(info.cardDN);
    c.region = gbk(region);
    // birthDate stays as the record's GBK bytes, yyyy-mm-dd, not converted. It is what gets stored
    // and filled, rather than the yyyy年mm月dd日 text above.
    c.birthDate = info.birth;
    return c;
}

ShownCard ShownCard::ofPermit(const StrInfo& info, const ResidentCard::Texts& texts, const QByteArray& region)
{
    // Starts from the full resident card, so the region line and every resident field come along.
    // Only the kind, the nation (cleared, since a permit shows none) and the permit's two own
    // fields differ.
    ShownCard c = ofResident(info, texts, region);
    c.kind = Kind::Permit;
    c.nation.clear();
    c.passNumber = gbk(info.passNumber);
    c.issueCount = gbk(info.issueCount);
    return c;
}

QString ShownCard::kindCode() const
{
    // Resident falls out of the switch to the empty string, so it has no code of its own.
    switch (kind) {
    case Kind::Foreigner:
        return QStringLiteral("I");
    case Kind::Permit:
        return QStringLiteral("J");
    case Kind::Resident:
        break;
    }
    return {};
}

ShownCard ShownCard::ofForeigner(const ForeignerInfo& info, const ForeignerCard::Texts& texts)
{
    ShownCard c;
    c.kind = Kind::Foreigner;
    c.englishName = gbk(info.englishName);
    c.foreignerSex = gbk(texts.sex);
    // The foreigner's sex, number, Chinese name and issuer are copied into the resident fields
    // too. Code that reads name, sex, number or issuer then sees them whichever view is shown.
    c.sex = c.foreignerSex;
    c.foreignerBirth = gbk(texts.birth);
    c.foreignerNumber = gbk(info.cardNumber);
    c.number = c.foreignerNumber;
    c.nationality = gbk(texts.nationality);
    c.chineseName = gbk(info.chineseName);
    c.name = c.chineseName;
    c.begin = gbk(texts.begin);
    c.end = gbk(texts.end);
    c.validity = gbk(texts.validity);
    c.foreignerIssuer = gbk(texts.issuer);
    c.issuer = c.foreignerIssuer;
    // The record's birth is joined with "-" so that birthDate holds the yyyy-mm-dd form resident
    // cards give it.
    c.birthDate = CardText::joinDate(info.birth, QByteArrayLiteral("-"));
    return c;
}

void ShownCard::clear(bool foreignerToo)
{
    // A default-constructed card empties every field, including birthDate, region and the permit's
    // two fields. Only the kind, and without foreignerToo the eight foreigner view texts, are
    // carried over before the assignment.
    const Kind keep = kind;
    ShownCard empty;
    empty.kind = keep;
    if (!foreignerToo) {
        empty.englishName = englishName;
        empty.chineseName = chineseName;
        empty.foreignerSex = foreignerSex;
        empty.foreignerBirth = foreignerBirth;
        empty.nationality = nationality;
        empty.validity = validity;
        empty.foreignerIssuer = foreignerIssuer;
        empty.foreignerNumber = foreignerNumber;
    }
    *this = empty;
}
