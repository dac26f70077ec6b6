#pragma once
#include <QByteArray>

// Texts are GBK bytes (the system's working encoding); widgets convert at the screen border.

/// The current resident card (`strInfo`), overwritten by every read. Dates are yyyy-mm-dd;
/// the end date may be "长期". For a foreigner's card only birth (and newAddress) are written; a
/// residence permit leaves nation empty and writes passNumber and issueCount.
struct StrInfo {
    QByteArray name;
    QByteArray sex;     // sex code "1"/"2"
    QByteArray nation;  // two-digit nation code
    QByteArray birth;
    QByteArray address;
    QByteArray id;
    QByteArray issuer;
    QByteArray begin;
    QByteArray end;
    QByteArray newAddress;
    QByteArray cardIIN;  // no reader call fills the three card-serial fields
    QByteArray cardSN;
    QByteArray cardDN;
    QByteArray passNumber;  // residence permit only: 通行证号码, 9 characters
    QByteArray issueCount;  // residence permit only: 签发次数, 2 digits
};

/// A decoded foreigner's permanent residence card (`strForeignerInfo`), in the card's field order.
struct ForeignerInfo {
    QByteArray englishName;
    QByteArray sex;
    QByteArray cardNumber;
    QByteArray nationality;  // three-letter code
    QByteArray chineseName;
    QByteArray begin;
    QByteArray end;
    QByteArray birth;
    QByteArray cardVersion;
    QByteArray issuerCode;
    QByteArray cardType;
};
