#include "Retention.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// CardTime is "yyyy-mm-dd hh:nn:ss" text: every check of a day sorts at or after the bare date.
const char* const DeleteOldChecksSql = "DELETE FROM CardTime WHERE CardTime < ?";
// Through the (IDCardNum, CardTime) index, one look-up per holder.
const char* const DeleteLoneHoldersSql =
    "DELETE FROM citizen WHERE NOT EXISTS (SELECT 1 FROM CardTime WHERE CardTime.IDCardNum = citizen.IDCardNum)";
const char* const FreePagesSql = "VACUUM";
}  // namespace

namespace Retention {
QDate firstKeptDay(const QDate& today, int keepDays)
{
    return today.addDays(-keepDays);
}

PurgeOutcome purge(const RecordSource& source, int keepDays, const QDate& today)
{
    PurgeOutcome out;
    if (keepDays <= 0) {
        out.ok = true;
        return out;
    }
    QSqlDatabase db = source.database();
    if (!db.transaction()) {
        out.error = db.lastError().text();
        return out;
    }
    QSqlQuery q(db);
    bool ok = q.prepare(QString::fromLatin1(DeleteOldChecksSql));
    q.addBindValue(firstKeptDay(today, keepDays).toString(Qt::ISODate));
    ok = ok && q.exec();
    if (ok) {
        out.checksRemoved = q.numRowsAffected();
        ok = q.exec(QString::fromLatin1(DeleteLoneHoldersSql));
        if (ok)
            out.holdersRemoved = q.numRowsAffected();
    }
    if (!ok)
        out.error = q.lastError().text();
    q.finish();
    if (!ok || !db.commit()) {
        if (out.error.isEmpty())
            out.error = db.lastError().text();
        db.rollback();
        out.checksRemoved = out.holdersRemoved = 0;
        return out;
    }
    out.ok = true;
    return out;
}

bool freePages(const RecordSource& source)
{
    // Outside the transaction: the file shrinks by what was freed. A failure (another program
    // reading) leaves the pages free inside the file, nothing lost.
    QSqlQuery q(source.database());
    return q.exec(QString::fromLatin1(FreePagesSql));
}

int removeOldFiles(const QString& folder, int keepDays, const QDate& today)
{
    if (keepDays <= 0)
        return 0;
    const QDate firstKept = firstKeptDay(today, keepDays);
    int removed = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files)
        if (file.lastModified().date() < firstKept && QFile::remove(file.absoluteFilePath()))
            ++removed;
    return removed;
}
}  // namespace Retention
