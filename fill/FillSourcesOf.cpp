/*
 * Turns the shown card into the GBK texts a fill sends, so the filler only sends what the operator
 * sees.
 */
#include "FillSourcesOf.h"

#include "Gbk.h"

CardKind FillKindOf(const ShownCard& card)
{
    // Permits are filled as resident cards; only the foreigner view selects the foreigner slots.
    return card.foreigner() ? CardKind::Foreigner : CardKind::Resident;
}

FillSources FillSourcesOf(const ShownCard& card)
{
    auto gbk = [](const QString& text) { return Gbk::fromUnicode(text); };
    FillSources s;
    s.esName = gbk(card.name);
    s.esSex = gbk(card.sex);
    s.esFolk = gbk(card.nation);
    s.esAddr = gbk(card.address);
    s.esID = gbk(card.number);
    s.esIssue = gbk(card.issuer);
    s.esBegin = gbk(card.begin);
    s.esEnd = gbk(card.end);
    s.esNewAddr = gbk(card.newAddress);
    s.esCardGL = gbk(card.cardIIN);
    s.esCardSN = gbk(card.cardSN);
    s.esCardDN = gbk(card.cardDN);
    s.lblFenglishName = gbk(card.englishName);
    s.lblFSex = gbk(card.foreignerSex);
    s.lblFBirth = gbk(card.foreignerBirth);
    s.lblFCardNo = gbk(card.foreignerNumber);
    s.lblFissueOrg = gbk(card.foreignerIssuer);
    // birthDate is already GBK bytes in yyyy-mm-dd form and goes over unchanged. The region line,
    // the permit's two fields, the nationality and the validity are not carried.
    s.strInfoBirth = card.birthDate;
    return s;
}
