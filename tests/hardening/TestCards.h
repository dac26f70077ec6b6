#pragma once
// Distinct resident cards made from a demo card: number n gets its own sound card number.
#include "CardFile.h"
#include "CardNumber.h"
#include "ResidentCard.h"

#include <QDate>

namespace TestCards {
inline bool load(const QString& demo, CardFile::Contents* base)
{
    return CardFile::read(QStringLiteral(IDVERA_BIN_DIR "/demo/") + demo, base);
}

// The 18-character number of card n (n < 1000 * 3650).
inline QByteArray numberOf(int n)
{
    const QDate birth = QDate(1970, 1, 1).addDays(n / 1000);
    const QByteArray first17 = "110101" + birth.toString(QStringLiteral("yyyyMMdd")).toLatin1()
                               + QByteArray::number(n % 1000).rightJustified(3, '0');
    return CardNumber::ComputeCardNumber(first17);
}

inline QByteArray card(const CardFile::Contents& base, int n)
{
    CardFile::Contents c = base;
    const QByteArray number = numberOf(n);
    const QDate birth = QDate::fromString(QString::fromLatin1(number.mid(6, 8)), QStringLiteral("yyyyMMdd"));
    CardText::encodeField(&c.text, ResidentCard::Number.offset, ResidentCard::Number.chars, QString::fromLatin1(number));
    CardText::encodeField(&c.text, ResidentCard::Birth.offset, ResidentCard::Birth.chars,
                          birth.toString(QStringLiteral("yyyyMMdd")));
    return CardFile::compose(c);
}
}  // namespace TestCards
