/*
 * Fills an existing SQLite file with benchmark rows: one citizen row per holder and one CardTime
 * row per check time, all in one transaction on a connection named "bulk". Two prepared statements
 * are reused for every row, with only the varying columns bound. Callbacks that are not set fall
 * back to the default person, a NULL photo and no checks. The first failing step stops all further
 * work, and the three error texts are joined.
 */
#include "BulkStore.h"

#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

QString BulkStore::cardNumber(qint64 i)
{
    // The fixed base plus i, so i = 0 and i = 1 differ only in the last digit; each i gives a
    // distinct number that grows with i.
    return QString::number(110105000000000000LL + i);
}

bool BulkStore::fill(const QString& file, QString* error) const
{
    const QString connection = QStringLiteral("bulk");
    bool ok = true;
    {
        // The inner scope is needed: the database and query objects must be gone before
        // removeDatabase runs, or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        // Bulk filling only: no journal, no syncs.
        ok =
            ok && q.exec(QStringLiteral("PRAGMA journal_mode=OFF")) && q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        ok = ok && db.transaction();
        QSqlQuery holder(db), check(db);
        ok = ok && holder.prepare(QStringLiteral(
                       "INSERT INTO citizen (IDCardNum, Name, sex, Folk, BirthDay, Address, NewAddress, IssueOrgan, "
                       "AvailabilityBegin, AvailabilityEnd, ControlNum, englishName, nation, Photo) "
                       "VALUES (?, ?, ?, '汉族', ?, '北京市东城区景山前街4号', '', '北京市公安局东城分局', "
                       "'2010-01-01', '2030-01-01', '1-2', '', '', ?)"));
        ok = ok && check.prepare(
                       QStringLiteral("INSERT INTO CardTime (IDCardNum, CardTime, fp1, fp2) VALUES (?, ?, -1, -1)"));
        // A null QVariant of byte-array type, so a holder without a photo stores NULL in Photo.
        const QVariant noPhoto(QMetaType(QMetaType::QByteArray));
        for (qint64 i = 0; ok && i < holders; ++i) {
            const QString number = cardNumber(i);
            const BulkPerson who = person ? person(i) : BulkPerson();
            const QByteArray picture = photo ? photo(i) : QByteArray();
            holder.bindValue(0, number);
            holder.bindValue(1, who.name);
            holder.bindValue(2, who.sex);
            holder.bindValue(3, who.birthDay);
            holder.bindValue(4, picture.isEmpty() ? noPhoto : QVariant(picture));
            // This assignment replaces ok, but the loop condition has already stopped at an
            // earlier failure, so no failure is lost.
            ok = holder.exec();
            const QStringList times = checkTimes ? checkTimes(i) : QStringList();
            for (const QString& time : times) {
                check.bindValue(0, number);
                check.bindValue(1, time);
                ok = ok && check.exec();
            }
        }
        ok = ok && db.commit();
        if (!ok && error)
            *error = db.lastError().text() + holder.lastError().text() + check.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}
