/*
 * Copies the fields of a shown card into the snapshot the card service sends, choosing the
 * foreigner or resident layout; the fingerprints line and the photo are left empty.
 */
#include "CardSnapshotOf.h"

#include "Gbk.h"

CardSnapshot CardSnapshotOf(const ShownCard& card)
{
    CardSnapshot c;
    c.foreigner = card.foreigner();
    c.permit = card.permit();
    c.name = c.foreigner ? card.chineseName : card.name;
    c.sex = card.sex;
    c.birth = c.foreigner ? card.foreignerBirth : card.birth;
    // Only the birth date is passed through Gbk::toUnicode; the other fields are assigned as they
    // are.
    c.birthDate = Gbk::toUnicode(card.birthDate);
    c.cardNumber = card.number;
    c.issuer = card.issuer;
    c.validFrom = card.begin;
    c.validTo = card.end;
    if (c.foreigner) {
        c.englishName = card.englishName;
        c.nationality = card.nationality;
        c.validity = card.validity;
    } else {
        c.nation = card.nation;
        c.address = card.address;
        c.newAddress = card.newAddress;
        c.region = card.region;
    }
    if (c.permit) {
        c.passNumber = card.passNumber;
        c.issueCount = card.issueCount;
    }
    return c;
}
