/*
 * Builds the JSON messages of the card service. Each one starts from head, which stamps the schema
 * version, the type and a sequence number. card flattens a snapshot into common fields plus
 * kind-specific ones, adding a normalised birth date, an expiry verdict and the photo. check
 * reports the result, while clear and status drop the sequence.
 */
#include "CardMessage.h"

#include <QJsonValue>

namespace {
// The formats are tried in order on the trimmed text, and the first valid parse wins. An invalid
// QDate means none matched.
QDate dateOf(const QString& text)
{
    // Resident cards write yyyymmdd or yyyy-mm-dd, a foreigner's card yyyy.mm.dd.
    for (const char* format : {"yyyy-MM-dd", "yyyyMMdd", "yyyy.MM.dd"}) {
        const QDate d = QDate::fromString(text.trimmed(), QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return {};
}

QJsonObject head(const char* type, qint64 sequence)
{
    return {{QStringLiteral("version"), CardMessage::SchemaVersion},
            {QStringLiteral("type"), QLatin1String(type)},
            {QStringLiteral("sequence"), sequence}};
}
}  // namespace

namespace CardMessage {
// A missing or unreadable date gives null, not false. The last day of validity still counts as
// valid, and "长期" has no end.
QJsonValue expired(const QString& validFrom, const QString& validTo, const QDate& today)
{
    const QDate begin = dateOf(validFrom);
    const bool longTerm = validTo.trimmed() == QStringLiteral("长期");
    const QDate end = longTerm ? QDate() : dateOf(validTo);
    if (!begin.isValid() || (!longTerm && !end.isValid()))
        return QJsonValue::Null;
    return today < begin || (!longTerm && today > end);
}

QJsonObject card(const CardSnapshot& c, const QDate& today, qint64 sequence)
{
    QJsonObject fields{{QStringLiteral("name"), c.name},      {QStringLiteral("sex"), c.sex},
                       {QStringLiteral("birth"), c.birth},    {QStringLiteral("cardNumber"), c.cardNumber},
                       {QStringLiteral("issuer"), c.issuer},  {QStringLiteral("validFrom"), c.validFrom},
                       {QStringLiteral("validTo"), c.validTo}};
    // Foreigners get English name, nationality and validity; everyone else gets nation and
    // addresses. Permit fields are added on top of either set, but kind names a foreigner first.
    if (c.foreigner) {
        fields.insert(QStringLiteral("englishName"), c.englishName);
        fields.insert(QStringLiteral("nationality"), c.nationality);
        fields.insert(QStringLiteral("validity"), c.validity);
    } else {
        fields.insert(QStringLiteral("nation"), c.nation);
        fields.insert(QStringLiteral("address"), c.address);
        fields.insert(QStringLiteral("newAddress"), c.newAddress);
    }
    if (c.permit) {
        fields.insert(QStringLiteral("passNumber"), c.passNumber);
        fields.insert(QStringLiteral("issueCount"), c.issueCount);
    }
    QJsonObject m = head("card", sequence);
    m.insert(QStringLiteral("kind"), c.foreigner ? QStringLiteral("foreigner")
                                     : c.permit  ? QStringLiteral("permit")
                                                 : QStringLiteral("resident"));
    m.insert(QStringLiteral("fields"), fields);
    const QDate birth = dateOf(c.birthDate);
    // The birth date goes out as ISO yyyy-MM-dd, or null when it cannot be read; the raw birth
    // field is sent unchanged as well.
    m.insert(QStringLiteral("birthDate"), birth.isValid() ? QJsonValue(birth.toString(Qt::ISODate)) : QJsonValue());
    m.insert(QStringLiteral("regionAndCheck"), c.region);
    m.insert(QStringLiteral("expired"), expired(c.validFrom, c.validTo, today));
    m.insert(QStringLiteral("fingerprints"), c.fingerprints);
    // The JPEG bytes travel as a Base64 string, with null when there is no photo.
    m.insert(QStringLiteral("photoJpeg"),
             c.photoJpeg.isEmpty() ? QJsonValue() : QJsonValue(QString::fromLatin1(c.photoJpeg.toBase64())));
    return m;
}

QJsonObject check(const CheckSnapshot& c, qint64 sequence)
{
    QJsonObject m = head("check", sequence);
    m.insert(QStringLiteral("stored"), c.stored);
    // checkTime is null unless the check was stored.
    m.insert(QStringLiteral("checkTime"), c.stored ? QJsonValue(c.checkTime) : QJsonValue());
    m.insert(QStringLiteral("fp1"), c.fp1);
    m.insert(QStringLiteral("fp2"), c.fp2);
    if (!c.station.isEmpty())
        m.insert(QStringLiteral("station"), c.station);
    return m;
}

QJsonObject clear()
{
    // Clear and status messages are not tied to a card, so the sequence key is removed.
    QJsonObject m = head("clear", 0);
    m.remove(QStringLiteral("sequence"));
    return m;
}

QJsonObject status(bool readingActive, const QString& statusText, int clients, bool cardShown)
{
    QJsonObject m = head("status", 0);
    m.remove(QStringLiteral("sequence"));
    m.insert(QStringLiteral("reading"), readingActive);
    m.insert(QStringLiteral("statusText"), statusText);
    m.insert(QStringLiteral("clients"), clients);
    m.insert(QStringLiteral("cardShown"), cardShown);
    return m;
}
}  // namespace CardMessage
