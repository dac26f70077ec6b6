/*
 * Loads the whole AllID table once through a temporary read-only SQLite connection, then answers
 * lookups from memory. open fills a hash of lower-cased codes to names and removes its connection
 * before returning. find lower-cases the code the same way, so case is ignored.
 */
#include "AllIdLookup.h"

#include "Gbk.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

bool AllIdLookup::open(const QString& databaseFile, QString* error)
{
    // Cleared first, so a failed open leaves an empty table and a reopen never mixes in rows from
    // an earlier file.
    m_rows.clear();
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // SQLite would quietly create a missing file; a lookup in nothing is a mistake of the caller
    if (!QFileInfo(databaseFile).isFile())
        return fail(QStringLiteral("no database file %1").arg(databaseFile));

    // A unique connection name keeps lookups from colliding with each other or with other
    // connections.
    const QString name = QStringLiteral("allid-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    QString why;
    {
        // Scoped so the handle is gone before removeDatabase, which needs no live QSqlDatabase on
        // the name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            why = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT BM, DQ FROM AllID"))) {
                why = q.lastError().text();
            } else {
                ok = true;
                while (q.next()) {
                    // Keys are lower-cased GBK bytes, so "AB12" and "ab12" are the same code and
                    // only the first row read is kept.
                    const QByteArray bm = Gbk::fromUnicode(q.value(0).toString()).toLower();
                    if (!m_rows.contains(bm))
                        m_rows.insert(bm, Gbk::fromUnicode(q.value(1).toString()));
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // The message carries the driver's own error text.
    return ok ? true : fail(QStringLiteral("cannot read AllID from %1: %2").arg(databaseFile, why));
}

std::optional<QByteArray> AllIdLookup::find(const QByteArray& code) const
{
    // Lower-cased like the keys, so a code matches in any case; absence is nullopt rather than
    // empty bytes.
    auto it = m_rows.constFind(code.toLower());
    if (it == m_rows.constEnd())
        return std::nullopt;
    return *it;
}
