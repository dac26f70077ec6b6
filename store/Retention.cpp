#include "Retention.h"

#include "CardStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// The holders whose checks go: only they can be left without one. CardTime is
// "yyyy-mm-dd hh:nn:ss" text, so every check of a day sorts at or after the bare date.
const char* const CollectHoldersSql[] = {
    "CREATE TEMP TABLE IF NOT EXISTS PurgeHolders (IDCardNum TEXT PRIMARY KEY COLLATE NOCASE) WITHOUT ROWID",
    "DELETE FROM temp.PurgeHolders",
};
const char* const CollectOldHoldersSql =
    "INSERT OR IGNORE INTO temp.PurgeHolders SELECT IDCardNum FROM CardTime WHERE CardTime < ? AND IDCardNum IS NOT NULL";
const char* const DeleteOldChecksSql = "DELETE FROM CardTime WHERE CardTime < ?";
// Through the (IDCardNum, CardTime) index, one look-up per holder that lost checks.
const char* const DeleteLoneHoldersSql =
    "DELETE FROM citizen WHERE IDCardNum IN (SELECT IDCardNum FROM temp.PurgeHolders) AND NOT EXISTS "
    "(SELECT 1 FROM CardTime WHERE CardTime.IDCardNum = citizen.IDCardNum)";
const char* const ForgetHoldersSql = "DELETE FROM temp.PurgeHolders";
const char* const PurgeCacheSql = "PRAGMA cache_size=-262144";  // 256 MiB
const char* const TempInMemorySql = "PRAGMA temp_store=MEMORY";
const char* const TempDefaultSql = "PRAGMA temp_store=DEFAULT";

// Files made with incremental auto-vacuum give freed pages back in place; others are rewritten
// once (VACUUM) and made incremental on the way, so that later purges never rewrite them again.
const char* const AutoVacuumModeSql = "PRAGMA auto_vacuum";
const char* const MakeIncrementalSql = "PRAGMA auto_vacuum=INCREMENTAL";
const char* const FullVacuumSql = "VACUUM";
const char* const FreeListSql = "PRAGMA freelist_count";
const char* const IncrementalVacuumSql = "PRAGMA incremental_vacuum";
constexpr int IncrementalMode = 2;

qint64 freeListPages(QSqlQuery& q)
{
    const qint64 pages = q.exec(QString::fromLatin1(FreeListSql)) && q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return pages;
}

// Each step of the pragma moves one page and Qt steps a statement without result columns once
// per exec: one exec per free page. Returns the free pages left, -1 on failure.
qint64 giveBack(QSqlDatabase& db, qint64 maxPages)
{
    QSqlQuery q(db);
    const qint64 freeNow = freeListPages(q);
    const qint64 step = qMin(freeNow, maxPages);
    if (step <= 0)
        return freeNow;
    if (!q.prepare(QString::fromLatin1(IncrementalVacuumSql)) || !db.transaction())
        return -1;
    bool ok = true;
    for (qint64 i = 0; ok && i < step; ++i)
        ok = q.exec();
    q.finish();
    if (!ok || !db.commit()) {
        db.rollback();
        return -1;
    }
    return freeNow - step;
}

bool incrementalFile(QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec(QString::fromLatin1(AutoVacuumModeSql)) && q.next() && q.value(0).toInt() == IncrementalMode;
}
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
    // The indexes of a large store in memory while rows go, and the holders collected there too;
    // the connection's own sizes come back afterwards.
    QSqlQuery setup(db);
    setup.exec(QString::fromLatin1(PurgeCacheSql));
    setup.exec(QString::fromLatin1(TempInMemorySql));
    auto restore = qScopeGuard([&] {
        QSqlQuery after(db);
        after.exec(source.dialect().cacheSize());
        after.exec(QString::fromLatin1(TempDefaultSql));
    });
    // The write lock from the start: another connection storing a check meanwhile waits or is
    // told busy, instead of this one failing half-way.
    QSqlQuery begin(db);
    if (!begin.exec(source.dialect().beginWrite())) {
        out.error = begin.lastError().text();
        return out;
    }
    // One transaction: a purge cut short (an error, a kill, a power cut) leaves the file as it was.
    // The counters' triggers are dropped for the deletes and the counts taken once at the end.
    const QString firstKept = firstKeptDay(today, keepDays).toString(Qt::ISODate);
    QSqlQuery q(db);
    bool ok = true;
    for (const char* sql : CollectHoldersSql)
        ok = ok && q.exec(QString::fromLatin1(sql));
    ok = ok && q.prepare(QString::fromLatin1(CollectOldHoldersSql));
    if (ok) {
        q.addBindValue(firstKept);
        ok = q.exec();
    }
    ok = ok && CardStore::SuspendCounters(db);
    ok = ok && q.prepare(QString::fromLatin1(DeleteOldChecksSql));
    if (ok) {
        q.addBindValue(firstKept);
        ok = q.exec();
        out.checksRemoved = q.numRowsAffected();
    }
    if (ok) {
        ok = q.exec(QString::fromLatin1(DeleteLoneHoldersSql));
        out.holdersRemoved = q.numRowsAffected();
    }
    ok = ok && CardStore::RecountCounters(db) && q.exec(QString::fromLatin1(ForgetHoldersSql));
    if (!ok)
        out.error = q.lastError().text().isEmpty() ? db.lastError().text() : q.lastError().text();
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
    QSqlDatabase db = source.database();
    if (incrementalFile(db)) {
        qint64 left = 0;
        do
            left = giveBack(db, Retention::PagesPerStep);
        while (left > 0);
        if (left < 0)
            return false;
    } else {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(MakeIncrementalSql)) || !q.exec(QString::fromLatin1(FullVacuumSql)))
            return false;
    }
    // The pages leave the file when the log is written back into it.
    QSqlQuery q(db);
    return q.exec(source.dialect().checkpoint());
}

bool freesInPlace(const RecordSource& source)
{
    QSqlDatabase db = source.database();
    return incrementalFile(db);
}

qint64 givePagesBack(const RecordSource& source, qint64 maxPages)
{
    QSqlDatabase db = source.database();
    const qint64 left = giveBack(db, maxPages);
    if (left == 0) {
        QSqlQuery q(db);
        q.exec(source.dialect().checkpoint());
    }
    return left;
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
