#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// The ticked criteria of the criteria dialog and the filter texts made from them. Widget-free,
// so the texts can be checked (and fuzzed) without a window.
struct QueryCriteria {
    bool byName = false;
    QString name;
    bool bySex = false;
    QString sex;
    bool byFolk = false;
    QString folk;
    bool byBirthday = false;
    QDate birthday;
    bool byAddress = false;
    QString address;
    bool byID = false;
    QString id;
    bool byCheckTime = false;
    QDateTime checkFrom;
    QDateTime checkTo;

    // The holder list's filter: the ticked holder criteria in the order name, sex, ethnic
    // group, birth date, address, card number; empty when none is ticked. Apostrophes in the
    // typed texts are doubled so the expression stays well-formed.
    QString holderFilter() const;
    // The check list's filter; empty unless the check time is ticked.
    QString checkTimeFilter() const;
};
