/*
 * Builds the fixed-size text blocks of resident, foreigner and permit cards for tests. Each
 * builder starts from a zero-filled buffer of CardText::TextBlockSize bytes. It hands every field
 * to CardText::encodeField at the offset and character width that the card's Field describes.
 * Resident and Permit give a default for every field, so a test changes only the members it cares
 * about and passes the struct in. photo() gives a fixed picture payload.
 */
#pragma once
// Text blocks of made-up cards for tests; header-only, the test links idvera_card.
#include "CardText.h"
#include "ForeignerCard.h"
#include "PermitCard.h"
#include "ResidentCard.h"

#include <QByteArray>
#include <QString>

namespace CardBlocks {

// The defaults form a consistent card: the birth date also appears inside the number, so a test
// can override one member to make exactly one field disagree.
struct Resident {
    QString name = QStringLiteral("张伟");
    QString sex = QStringLiteral("1");
    QString nation = QStringLiteral("01");
    QString birth = QStringLiteral("19900307");
    QString address = QStringLiteral("北京市东城区景山前街4号");
    QString number = QStringLiteral("11010119900307002X");
    QString issuer = QStringLiteral("北京市公安局东城分局");
    QString begin = QStringLiteral("20150520");
    QString end = QStringLiteral("20350520");
};

inline QByteArray residentBlock(const Resident& r = {})
{
    // Any byte that no field covers stays zero.
    QByteArray b(CardText::TextBlockSize, '\0');
    // Every put takes its offset and width from the card's own field table, so the layout is not
    // repeated here.
    const auto put = [&b](ResidentCard::Field f, const QString& t) { CardText::encodeField(&b, f.offset, f.chars, t); };
    put(ResidentCard::Name, r.name);
    put(ResidentCard::Sex, r.sex);
    put(ResidentCard::Nation, r.nation);
    put(ResidentCard::Birth, r.birth);
    put(ResidentCard::Address, r.address);
    put(ResidentCard::Number, r.number);
    put(ResidentCard::Issuer, r.issuer);
    put(ResidentCard::Begin, r.begin);
    put(ResidentCard::End, r.end);
    return b;
}

// Only the number and nationality can be chosen; every other field gets a fixed value.
inline QByteArray foreignerBlock(const QString& number = QStringLiteral("CAN110090030101"),
                                 const QString& nationality = QStringLiteral("CAN"))
{
    QByteArray b(CardText::TextBlockSize, '\0');
    const auto put = [&b](ForeignerCard::Field f, const QString& t) { CardText::encodeField(&b, f.offset, f.chars, t); };
    put(ForeignerCard::EnglishName, QStringLiteral("SMITH, JOHN"));
    put(ForeignerCard::Sex, QStringLiteral("2"));
    put(ForeignerCard::Number, number);
    put(ForeignerCard::Nationality, nationality);
    put(ForeignerCard::ChineseName, QStringLiteral("史密斯"));
    put(ForeignerCard::Begin, QStringLiteral("20150525"));
    // The end field holds a word instead of a date, giving a card with no fixed expiry.
    put(ForeignerCard::End, QStringLiteral("长期"));
    put(ForeignerCard::Birth, QStringLiteral("19800115"));
    put(ForeignerCard::CardVersion, QStringLiteral("01"));
    put(ForeignerCard::IssuerCode, QStringLiteral("1500"));
    put(ForeignerCard::CardType, QStringLiteral("I"));
    return b;
}

// A Hong Kong resident's residence permit.
struct Permit {
    QString name = QStringLiteral("陈家明");
    QString sex = QStringLiteral("1");
    QString birth = QStringLiteral("19900307");
    QString address = QStringLiteral("广东省深圳市南山区科技园路1号");
    QString number = QStringLiteral("810000199003070023");
    QString issuer = QStringLiteral("深圳市公安局南山分局");
    QString begin = QStringLiteral("20240101");
    QString end = QStringLiteral("20290101");
    QString passNumber = QStringLiteral("H12345678");
    QString issueCount = QStringLiteral("01");
    QString kind = QStringLiteral("J");
};

// Same pattern as residentBlock, plus the pass number, issue count and card type fields; kind
// fills CardType.
inline QByteArray permitBlock(const Permit& p = {})
{
    QByteArray b(CardText::TextBlockSize, '\0');
    const auto put = [&b](PermitCard::Field f, const QString& t) { CardText::encodeField(&b, f.offset, f.chars, t); };
    put(PermitCard::Name, p.name);
    put(PermitCard::Sex, p.sex);
    put(PermitCard::Birth, p.birth);
    put(PermitCard::Address, p.address);
    put(PermitCard::Number, p.number);
    put(PermitCard::Issuer, p.issuer);
    put(PermitCard::Begin, p.begin);
    put(PermitCard::End, p.end);
    put(PermitCard::PassNumber, p.passNumber);
    put(PermitCard::IssueCount, p.issueCount);
    put(PermitCard::CardType, p.kind);
    return b;
}

// Byte i holds i*7 cut to eight bits, e.g. byte 40 holds 280-256 = 24. Because 7 is odd, every
// byte value appears once in each 256 bytes. A test can therefore compare a stored photo byte for
// byte with this content.
inline QByteArray photo()
{
    QByteArray p(1024, '\0');
    for (int i = 0; i < p.size(); ++i)
        p[i] = char(i * 7);
    return p;
}

}  // namespace CardBlocks
