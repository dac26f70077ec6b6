#pragma once
#include "CardRecords.h"
#include "ForeignerCard.h"
#include "ResidentCard.h"

#include <QByteArray>
#include <QString>

/// The card as the main window shows it: one text per field of the window, the region and check
/// line, and which of the two views shows it. Whatever is stored, filled or sent on is taken from
/// here, so it is always exactly what the operator sees.
struct ShownCard {
    enum class Kind { Resident, Foreigner, Permit };
    Kind kind = Kind::Resident;

    // The resident view's fields; a foreigner's card writes its name, sex, number, validity dates
    // and issuer into them too.
    QString name;
    QString sex;
    QString nation;
    QString birth;  // yyyy年mm月dd日
    QString address;
    QString newAddress;
    QString number;
    QString issuer;
    QString begin;
    QString end;  // yyyy-mm-dd or "长期"
    QString cardIIN;
    QString cardSN;
    QString cardDN;
    QString region;  // region and number check, under the number
    // The residence permit's own two fields, shown in the resident view; empty for other cards.
    QString passNumber;  // 通行证号码
    QString issueCount;  // 签发次数

    // The foreigner's view.
    QString englishName;
    QString chineseName;
    QString foreignerSex;    // 男/M
    QString foreignerBirth;  // yyyy.mm.dd
    QString nationality;     // 加拿大/CAN
    QString validity;        // yyyy.mm.dd-yyyy.mm.dd
    QString foreignerIssuer;
    QString foreignerNumber;

    /// The birth date as yyyy-mm-dd, in the card's GBK bytes (not shown, but stored and filled).
    QByteArray birthDate;

    bool foreigner() const { return kind == Kind::Foreigner; }
    bool permit() const { return kind == Kind::Permit; }
    /// The kind as the store and the card service name it: "" resident, "I" foreigner, "J" permit.
    QString kindCode() const;

    /// A decoded resident card with its display texts and its region line.
    static ShownCard ofResident(const StrInfo& info, const ResidentCard::Texts& texts, const QByteArray& region);
    /// A decoded residence permit: the resident view's fields, its two own, its region line.
    static ShownCard ofPermit(const StrInfo& info, const ResidentCard::Texts& texts, const QByteArray& region);
    /// A decoded foreigner's card with its display texts.
    static ShownCard ofForeigner(const ForeignerInfo& info, const ForeignerCard::Texts& texts);

    /// Empties the resident fields and the region line; with foreignerToo the foreigner's view as
    /// well. The kind stays: the view keeps showing.
    void clear(bool foreignerToo);

    bool operator==(const ShownCard&) const = default;
};
