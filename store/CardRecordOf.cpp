/*
 * Turns each text field of a shown card into GBK bytes for a stored record, while the birth date
 * is copied unchanged. Permit and foreigner fields stay empty unless the card is of that kind.
 */
#include "CardRecordOf.h"

#include "Gbk.h"

CardRecordInput CardRecordOf(const ShownCard& card)
{
    auto gbk = [](const QString& text) { return Gbk::fromUnicode(text); };
    CardRecordInput in;
    in.idCardNum = gbk(card.number);
    in.name = gbk(card.name);
    in.sex = gbk(card.sex);
    in.folk = gbk(card.nation);
    in.birthDay = card.birthDate;
    in.address = gbk(card.address);
    in.newAddress = gbk(card.newAddress);
    in.issueOrgan = gbk(card.issuer);
    in.availabilityBegin = gbk(card.begin);
    in.availabilityEnd = gbk(card.end);
    in.cardType = gbk(card.kindCode());
    if (card.permit()) {
        in.passNum = gbk(card.passNumber);
        in.issueCount = gbk(card.issueCount);
    }
    if (card.foreigner()) {
        in.englishName = gbk(card.englishName);
        in.nation = gbk(card.nationality);
    }
    return in;
}
