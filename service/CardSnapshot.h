#pragma once
#include <QByteArray>
#include <QString>

/// One card as the main window shows it, taken when the read ends. Texts are the screen's own
/// (already converted from GBK); the photo is the JPEG working file's bytes.
struct CardSnapshot {
    bool foreigner = false;
    bool permit = false;  // the Hong Kong, Macao and Taiwan residents' residence permit
    // Both layouts
    QString name;  // resident name; foreigner's Chinese name
    QString sex;
    QString birth;      // as shown: yyyy年mm月dd日 or yyyy.mm.dd
    QString birthDate;  // yyyy-mm-dd
    QString cardNumber;
    QString issuer;
    QString validFrom;
    QString validTo;  // may be "长期"
    // Resident card
    QString nation;
    QString address;
    QString newAddress;
    QString region;  // card-number check text and region, as shown under the number
    // Residence permit (the resident card's fields besides)
    QString passNumber;
    QString issueCount;
    // Foreigner's card
    QString englishName;
    QString nationality;
    QString validity;  // the combined validity line
    // Both
    QString fingerprints;  // fingers and quality, empty when the card holds none
    QByteArray photoJpeg;
};

/// The follow-up of a read: when the check was stored and the two fingerprint results
/// (-1 no comparison, -2 broken off, 0..100 a score).
struct CheckSnapshot {
    QString checkTime;  // yyyy-mm-dd HH:mm:ss; empty when no check was stored
    bool stored = false;
    int fp1 = -1;
    int fp2 = -1;
    QString station;  // this counter's name in the central database; empty while that is off
};
