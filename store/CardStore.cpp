#include "CardStore.h"

#include "AuditLog.h"
#include "Clock.h"
#include "Gbk.h"
#include "NameOrder.h"
#include "ProgramFolder.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Every value is bound, never pasted between quotes: an apostrophe in an English name stores as it is.
const char* const PresenceSql =
    "SELECT IDCardNum, Name,englishName, sex, Folk, BirthDay, Address, NewAddress, IssueOrgan, AvailabilityBegin, "
    "AvailabilityEnd,nation FROM citizen WHERE IDCardNum=:IDCardNum";
const char* const DeleteHolderSql = "DELETE FROM citizen WHERE IDCardNum=:IDCardNum";
const char* const InsertHolderSql =
    "INSERT INTO citizen (IDCardNum, Name, sex, Folk, BirthDay, Address, NewAddress, IssueOrgan, AvailabilityBegin, "
    "AvailabilityEnd,ControlNum,englishName,nation,CardType,PassNum,IssueCount) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// The row just inserted, by its row number: the same row the photo data set would edit.
const char* const StorePhotoSql = "UPDATE citizen SET Photo=:Photo WHERE rowid=:rowid";
const char* const CountHoldersSql = "SELECT idcount FROM CitizenCount LIMIT 1";
const char* const CountHoldersSlowSql = "SELECT COUNT(IDCardNum) AS idcount FROM citizen";
const char* const InsertCheckSql = "INSERT INTO CardTime (IDCardNum,CardTime,Fp1,Fp2) VALUES(?,?,?,?)";
const char* const SelectRegionsSql = "select * from  AllID";
// Checks still to send to the central database, by their row number in CardTime.
const char* const CreateOutboxSql = "CREATE TABLE IF NOT EXISTS CentralOutbox (LocalId INTEGER PRIMARY KEY)";
const char* const InsertOutboxSql = "INSERT INTO CentralOutbox (LocalId) VALUES (?)";

const char* const CreateCheckOneSql =
    "CREATE VIEW CheckOne AS SELECT IDCardNum, MAX(CardTime) AS CheckTime FROM CardTime GROUP BY IDCardNum";
// The latest check of each holder as a correlated lookup rather than a join with CheckOne: the same
// rows, but SQLite reads them in card-number order straight from the indexes instead of first
// grouping every check of the store (1.5 s before the first row with a million holders).
const char* const CreateSeekOutSql =
    "CREATE VIEW SeekOut AS SELECT citizen.IDCardNum, Name,englishName, sex, Folk, BirthDay, Address, NewAddress, "
    "IssueOrgan, AvailabilityBegin, AvailabilityEnd, (SELECT MAX(CardTime) FROM CardTime WHERE "
    "CardTime.IDCardNum=citizen.IDCardNum) AS CheckTime, Photo,nation  FROM citizen ORDER BY citizen.IDCardNum";
const char* const AddFp1Sql = "alter table CardTime add COLUMN fp1 INTEGER";
const char* const AddFp2Sql = "alter table CardTime add COLUMN fp2 INTEGER";
// The card's kind ("" resident, "I" foreigner, "J" residence permit) and the permit's two fields;
// files written before them get them empty (NULL) for every older row.
const char* const CardKindColumns[] = {"CardType", "PassNum", "IssueCount"};
const char* const AddHolderColumnSql = "ALTER TABLE citizen ADD COLUMN %1 TEXT";

// COUNT over a growing table costs a scan at every store and at every showing of the query window;
// the file keeps each figure in a one-row table that triggers move with every insert, delete and
// change of a card number.
struct Counter {
    const char* table;
    const char* statements[5];
};
const Counter Counters[] = {
    {"CitizenCount",
     {"CREATE TABLE CitizenCount (idcount INTEGER NOT NULL)",
      "INSERT INTO CitizenCount (idcount) SELECT COUNT(IDCardNum) FROM citizen",
      "CREATE TRIGGER CitizenCountInsert AFTER INSERT ON citizen WHEN NEW.IDCardNum IS NOT NULL "
      "BEGIN UPDATE CitizenCount SET idcount = idcount + 1; END",
      "CREATE TRIGGER CitizenCountDelete AFTER DELETE ON citizen WHEN OLD.IDCardNum IS NOT NULL "
      "BEGIN UPDATE CitizenCount SET idcount = idcount - 1; END",
      "CREATE TRIGGER CitizenCountUpdate AFTER UPDATE OF IDCardNum ON citizen "
      "BEGIN UPDATE CitizenCount SET idcount = idcount + (NEW.IDCardNum IS NOT NULL) - (OLD.IDCardNum IS NOT NULL); END"}},
    // Checks, and of them those whose first or second finger was compared (score 0 or more) or
    // passed (above 40, as the fingerprint window shows a pass), as the statistics report counts them.
    {"CardTimeCount",
     {"CREATE TABLE CardTimeCount (tcount INTEGER NOT NULL, fp1c INTEGER NOT NULL, fp2c INTEGER NOT "
      "NULL, fp1p INTEGER NOT NULL, fp2p INTEGER NOT NULL)",
      "INSERT INTO CardTimeCount SELECT COUNT(IDCardNum), COALESCE(SUM(CASE WHEN IDCardNum IS NOT NULL "
      "AND fp1>=0 THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN IDCardNum IS NOT NULL AND fp2>=0 THEN "
      "1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN IDCardNum IS NOT NULL AND fp1>40 THEN 1 ELSE 0 END), "
      "0), COALESCE(SUM(CASE WHEN IDCardNum IS NOT NULL AND fp2>40 THEN 1 ELSE 0 END), 0) FROM "
      "CardTime",
      "CREATE TRIGGER CardTimeCountInsert AFTER INSERT ON CardTime BEGIN UPDATE CardTimeCount SET "
      "tcount = tcount + (NEW.IDCardNum IS NOT NULL), fp1c = fp1c + (CASE WHEN NEW.IDCardNum IS NOT "
      "NULL AND NEW.fp1>=0 THEN 1 ELSE 0 END), fp2c = fp2c + (CASE WHEN NEW.IDCardNum IS NOT NULL AND "
      "NEW.fp2>=0 THEN 1 ELSE 0 END), fp1p = fp1p + (CASE WHEN NEW.IDCardNum IS NOT NULL AND "
      "NEW.fp1>40 THEN 1 ELSE 0 END), fp2p = fp2p + (CASE WHEN NEW.IDCardNum IS NOT NULL AND "
      "NEW.fp2>40 THEN 1 ELSE 0 END); END",
      "CREATE TRIGGER CardTimeCountDelete AFTER DELETE ON CardTime BEGIN UPDATE CardTimeCount SET "
      "tcount = tcount - (OLD.IDCardNum IS NOT NULL), fp1c = fp1c - (CASE WHEN OLD.IDCardNum IS NOT "
      "NULL AND OLD.fp1>=0 THEN 1 ELSE 0 END), fp2c = fp2c - (CASE WHEN OLD.IDCardNum IS NOT NULL AND "
      "OLD.fp2>=0 THEN 1 ELSE 0 END), fp1p = fp1p - (CASE WHEN OLD.IDCardNum IS NOT NULL AND "
      "OLD.fp1>40 THEN 1 ELSE 0 END), fp2p = fp2p - (CASE WHEN OLD.IDCardNum IS NOT NULL AND "
      "OLD.fp2>40 THEN 1 ELSE 0 END); END",
      "CREATE TRIGGER CardTimeCountUpdate AFTER UPDATE OF IDCardNum, fp1, fp2 ON CardTime BEGIN UPDATE "
      "CardTimeCount SET tcount = tcount + (NEW.IDCardNum IS NOT NULL) - (OLD.IDCardNum IS NOT NULL), "
      "fp1c = fp1c + (CASE WHEN NEW.IDCardNum IS NOT NULL AND NEW.fp1>=0 THEN 1 ELSE 0 END), fp2c = "
      "fp2c + (CASE WHEN NEW.IDCardNum IS NOT NULL AND NEW.fp2>=0 THEN 1 ELSE 0 END), fp1p = fp1p + "
      "(CASE WHEN NEW.IDCardNum IS NOT NULL AND NEW.fp1>40 THEN 1 ELSE 0 END), fp2p = fp2p + (CASE "
      "WHEN NEW.IDCardNum IS NOT NULL AND NEW.fp2>40 THEN 1 ELSE 0 END); UPDATE CardTimeCount SET "
      "fp1c = fp1c - (CASE WHEN OLD.IDCardNum IS NOT NULL AND OLD.fp1>=0 THEN 1 ELSE 0 END), fp2c = "
      "fp2c - (CASE WHEN OLD.IDCardNum IS NOT NULL AND OLD.fp2>=0 THEN 1 ELSE 0 END), fp1p = fp1p - "
      "(CASE WHEN OLD.IDCardNum IS NOT NULL AND OLD.fp1>40 THEN 1 ELSE 0 END), fp2p = fp2p - (CASE "
      "WHEN OLD.IDCardNum IS NOT NULL AND OLD.fp2>40 THEN 1 ELSE 0 END); END"}},
};

// Files of earlier versions counted a score of 40 as passed in the check counter and the index
// of passed checks; those are dropped and made anew with the mark the window uses.
const char* const OldPassMarkSql =
    "SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%>=40%' AND (name = 'CardTime_Passed' OR name LIKE "
    "'CardTimeCount%')";
const char* const DropOldPassMarkSql[] = {
    "DROP INDEX IF EXISTS CardTime_Passed",       "DROP TRIGGER IF EXISTS CardTimeCountInsert",
    "DROP TRIGGER IF EXISTS CardTimeCountDelete", "DROP TRIGGER IF EXISTS CardTimeCountUpdate",
    "DROP TABLE IF EXISTS CardTimeCount",
};

const char* const FingerIndexSql[] = {
    "CREATE INDEX IF NOT EXISTS CardTime_Compared ON CardTime (IDCardNum) WHERE ((Fp1>=0) OR (Fp2>=0))",
    "CREATE INDEX IF NOT EXISTS CardTime_Passed ON CardTime (IDCardNum) WHERE ((Fp1>40) OR (Fp2>40))",
};

// Names sort in pinyin order through a key column: the collation's key bytes, which SQLite
// compares as bytes, so the file needs no collation of its own. The store writes the key with the
// holder; rows written otherwise, and rows of a file from before the column or from another
// collation version, are keyed when the file is opened, in batches.
const char* const AddNameKeySql = "ALTER TABLE citizen ADD COLUMN NameKey BLOB";
const char* const NameKeyIndexSql = "CREATE INDEX IF NOT EXISTS citizen_NameKey ON citizen (NameKey, Name)";
const char* const NameOrderTableSql = "CREATE TABLE IF NOT EXISTS NameOrder (version TEXT)";
const char* const NameOrderVersionSql = "SELECT version FROM NameOrder LIMIT 1";
const char* const NameOrderClearSql = "DELETE FROM NameOrder";
const char* const NameOrderSetSql = "INSERT INTO NameOrder (version) VALUES (?)";
const char* const NameKeysResetSql = "UPDATE citizen SET NameKey=NULL";
const char* const NameKeysMissingCountSql = "SELECT COUNT(*) FROM citizen WHERE NameKey IS NULL";
const char* const NameKeysMissingSql =
    "SELECT rowid, Name FROM citizen WHERE rowid > :rowid AND NameKey IS NULL ORDER BY rowid LIMIT 20000";
const char* const DropNameKeyIndexSql = "DROP INDEX IF EXISTS citizen_NameKey";
const char* const StoreNameKeySql = "UPDATE citizen SET NameKey=:NameKey WHERE rowid=:rowid";

void fillNameKeys(QSqlDatabase& db);

// Every error is ignored: without keys the name column sorts as far as keys exist.
void ensureNameKeys(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (db.record(QStringLiteral("citizen")).indexOf(QStringLiteral("NameKey")) < 0 &&
        !q.exec(QString::fromLatin1(AddNameKeySql)))
        return;
    if (!q.exec(QString::fromLatin1(NameOrderTableSql)))
        return;
    const QString version = NameOrder::version();
    QString stored;
    if (q.exec(QString::fromLatin1(NameOrderVersionSql)) && q.next())
        stored = q.value(0).toString();
    q.finish();
    if (stored != version) {
        if (!db.transaction())
            return;
        QSqlQuery set(db);
        set.prepare(QString::fromLatin1(NameOrderSetSql));
        set.bindValue(0, version);
        const bool ok = q.exec(QString::fromLatin1(NameKeysResetSql)) &&
                        q.exec(QString::fromLatin1(NameOrderClearSql)) && set.exec();
        if (!ok || !db.commit()) {
            db.rollback();
            return;
        }
    }
    // Many rows to key (a file of an older version): the index is built once afterwards, which
    // costs a fraction of keeping it up to date row by row.
    const bool many =
        !q.exec(QString::fromLatin1(NameKeysMissingCountSql)) || !q.next() || q.value(0).toLongLong() > 10000;
    q.finish();
    if (many)
        q.exec(QString::fromLatin1(DropNameKeyIndexSql));
    fillNameKeys(db);
    q.exec(QString::fromLatin1(NameKeyIndexSql));
}

// In rowid order, a batch per transaction.
void fillNameKeys(QSqlDatabase& db)
{
    QSqlQuery q(db);
    QVariant last = 0;
    for (;;) {
        QList<std::pair<QVariant, QString>> rows;
        q.prepare(QString::fromLatin1(NameKeysMissingSql));
        q.bindValue(0, last);
        if (!q.exec())
            return;
        while (q.next())
            rows.append({q.value(0), q.value(1).toString()});
        q.finish();
        if (rows.isEmpty() || !db.transaction())
            return;
        last = rows.last().first;
        QSqlQuery update(db);
        bool ok = update.prepare(QString::fromLatin1(StoreNameKeySql));
        for (const auto& [rowId, name] : rows) {
            update.bindValue(0, NameOrder::sortKey(name));
            update.bindValue(1, rowId);
            ok = ok && update.exec();
        }
        if (!ok || !db.commit()) {
            db.rollback();
            return;
        }
    }
}

// Durability: write-ahead log. Each statement commits by itself; the holder statements commit
// with synchronous=NORMAL (appended to the log, no sync), the check row with synchronous=FULL,
// whose sync of the log also makes the holder statements before it durable. A crash of the
// program or a power loss at any moment leaves a sound file (the log is replayed or ignored
// frame by frame) that holds every check reported stored. One sync per store instead of the
// three per statement of a rollback journal, which cost 100 ms and more per card on a slow disk.
// The log lives beside the file while it is open: a copy of the file alone misses the rows still
// in it, so copies go through copyFileTo() (or checkpointForCopy() first), and close() turns the
// file back into a self-contained rollback-journal file.
// The statements for the log, the syncs, the cache, the checkpoint and the copy are the engine's
// own: SqlDialect.

// Texts go to the database as Unicode; an empty field is stored as '' like the quoted statement
// did, never as NULL.
QString dbText(const QByteArray& gbk)
{
    QString s = Gbk::toUnicode(gbk);
    if (s.isNull())
        s = QStringLiteral("");
    return s;
}

bool containsName(const QStringList& names, const char* name)
{
    return std::any_of(names.cbegin(), names.cend(),
                       [name](const QString& n) { return n.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; });
}

// Runs step on each counter whose table the file has, until one fails.
template <typename Step> bool eachKeptCounter(QSqlDatabase& db, Step step)
{
    const QStringList names = db.tables(QSql::Tables);
    for (const Counter& counter : Counters)
        if (containsName(names, counter.table) && !step(counter))
            return false;
    return true;
}

// The tables and columns the program reads and writes; fingerprint columns are added when missing.
struct RequiredTable {
    const char* name;
    QStringList columns;
};
const RequiredTable RequiredTables[] = {
    {"citizen",
     {"IDCardNum", "Name", "sex", "Folk", "BirthDay", "Address", "NewAddress", "IssueOrgan", "AvailabilityBegin",
      "AvailabilityEnd", "ControlNum", "englishName", "nation", "Photo"}},
    {"CardTime", {"IDCardNum", "CardTime"}},
    {"AllID", {"BM", "DQ"}},
};

// Reads the schema only. Empty when the file is ours; otherwise why not. An engine error (not a
// database at all, locked) comes back as it is.
QString schemaMismatch(QSqlDatabase& db)
{
    QSqlQuery q(db);
    for (const RequiredTable& table : RequiredTables) {
        if (!q.exec(SqlDialect::sqlite().tableColumns(QLatin1String(table.name))))
            return q.lastError().text();
        QStringList present;
        while (q.next())
            present << q.value(1).toString();
        if (present.isEmpty())
            return QStringLiteral("不是本程序的数据库，缺少表 %1").arg(QLatin1String(table.name));
        for (const QString& column : table.columns) {
            if (!present.contains(column, Qt::CaseInsensitive))
                return QStringLiteral("不是本程序的数据库，表 %1 缺少列 %2").arg(QLatin1String(table.name), column);
        }
    }
    return {};
}

StoreOutcome::Fault faultOf(const QSqlError& error)
{
    switch (SqlDialect::sqlite().failureOf(error)) {
    case SqlDialect::Failure::Busy:
        return StoreOutcome::Fault::Busy;
    case SqlDialect::Failure::DiskFull:
        return StoreOutcome::Fault::DiskFull;
    default:
        return StoreOutcome::Fault::None;
    }
}

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("idvera-store-%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

CardStore::CardStore() : m_connection(nextConnectionName()) {}

CardStore::~CardStore()
{
    close();
}

bool CardStore::open(QString* error)
{
    return openFile(ProgramFolder::file(QString::fromLatin1(FileName)), error);
}

bool CardStore::openFile(const QString& path, QString* error)
{
    close();
    m_path = QFileInfo(path).absoluteFilePath();
    QString engineError;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect.driverName(), m_connection);
        // A missing file is refused instead of created empty.
        db.setDatabaseName(m_dialect.databaseName(path, true));
        db.setConnectOptions(m_dialect.connectOptions(false, CardStore::BusyTimeoutMs));
        if (!db.open()) {
            engineError = db.lastError().text();
        } else if (const QString mismatch = schemaMismatch(db); !mismatch.isEmpty()) {
            // Another program's database is left exactly as it was.
            engineError = mismatch;
        } else {
            // Any file opens; the first statement tells whether it is a database.
            QSqlQuery q(db);
            if (!q.exec(m_dialect.logMode()) || !q.next()) {
                engineError = q.lastError().text();
            } else {
                // Where the log cannot be used (no shared memory), the rollback journal with a
                // sync at every commit keeps the same guarantees, slower.
                m_wal = m_dialect.logInUse(q.value(0).toString());
                q.finish();
                if (!q.exec(m_dialect.syncMode(!m_wal)) || !q.exec(m_dialect.cacheSize()))
                    engineError = q.lastError().text();
            }
        }
    }
    if (!engineError.isEmpty()) {
        close();
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), engineError.trimmed());
        return false;
    }
    loadRegions();
    return true;
}

bool CardStore::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

void CardStore::close()
{
    m_regions.clear();
    m_regionsLoaded = false;
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (m_wal && db.isOpen()) {
            // Leaves one self-contained file; refused (and harmless) while another connection reads it.
            QSqlQuery q(db);
            q.exec(m_dialect.withoutLog());
        }
        db.close();
    }
    m_wal = false;
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase CardStore::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

void CardStore::EnsureSchema()
{
    QSqlDatabase db = database();
    EnsureSchema(db);
}

void CardStore::EnsureSchema(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (q.exec(QString::fromLatin1(OldPassMarkSql)) && q.next() && q.value(0).toInt() > 0 && db.transaction()) {
        q.finish();
        bool ok = true;
        for (const char* sql : DropOldPassMarkSql)
            ok = ok && q.exec(QString::fromLatin1(sql));
        if (!ok || !db.commit())
            db.rollback();
    }
    q.finish();
    const QStringList names = db.tables(QSql::Tables) + db.tables(QSql::Views);
    // Each error is ignored: the program runs on without the view or column concerned.
    // CheckOne first, SeekOut second, as files of older versions were completed.
    if (!containsName(names, "CheckOne"))
        q.exec(QString::fromLatin1(CreateCheckOneSql));
    if (!containsName(names, "SeekOut"))
        q.exec(QString::fromLatin1(CreateSeekOutSql));

    const QSqlRecord columns = db.record(QStringLiteral("CardTime"));
    bool hasFp1 = false;
    for (int i = 0; i < columns.count(); ++i)
        hasFp1 = hasFp1 || columns.fieldName(i).compare(QLatin1String("fp1"), Qt::CaseInsensitive) == 0;
    // A file that has fp1 is not tested for fp2.
    if (!hasFp1) {
        q.exec(QString::fromLatin1(AddFp1Sql));
        q.exec(QString::fromLatin1(AddFp2Sql));
    }

    // The holders compared and passed are distinct counts over the few checks with fingerprint
    // scores: partial indexes hold just those rows. Statements that count them must state the
    // same conditions for SQLite to use the indexes.
    for (const char* sql : FingerIndexSql)
        q.exec(QString::fromLatin1(sql));

    // Without a counter its count falls back to COUNT; a failure here is ignored too.
    for (const Counter& counter : Counters) {
        if (containsName(names, counter.table) || !db.transaction())
            continue;
        bool ok = true;
        for (const char* sql : counter.statements)
            ok = ok && q.exec(QString::fromLatin1(sql));
        if (!ok || !db.commit())
            db.rollback();
    }

    ensureNameKeys(db);

    const QSqlRecord holderColumns = db.record(QStringLiteral("citizen"));
    for (const char* column : CardKindColumns) {
        if (!holderColumns.contains(QLatin1String(column)))
            q.exec(QString::fromLatin1(AddHolderColumnSql).arg(QLatin1String(column)));
    }
    q.exec(QString::fromLatin1(CreateOutboxSql));
    // The audit log, added to files of older versions; without it the program runs on unlogged.
    AuditLog::ensureTable(db);
}

bool CardStore::EmptyRecords(QSqlDatabase db)
{
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    const bool emptied =
        q.exec(QStringLiteral("Delete From Citizen")) && q.exec(QStringLiteral("Delete From CardTime"));
    q.finish();
    if (emptied && db.commit())
        return true;
    db.rollback();
    return false;
}

bool CardStore::SuspendCounters(QSqlDatabase& db)
{
    QSqlQuery q(db);
    return eachKeptCounter(db, [&q](const Counter& counter) {
        bool ok = true;
        for (const char* change : {"Insert", "Delete", "Update"})
            ok = ok && q.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1%2")
                                  .arg(QLatin1String(counter.table), QLatin1String(change)));
        return ok;
    });
}

bool CardStore::RecountCounters(QSqlDatabase& db)
{
    QSqlQuery q(db);
    return eachKeptCounter(db, [&q](const Counter& counter) {
        // The table stays (its creation is the first statement); its row and the triggers are new.
        bool ok = q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(counter.table)));
        for (int i = 1; ok && i < int(std::size(counter.statements)); ++i)
            ok = q.exec(QString::fromLatin1(counter.statements[i]));
        return ok;
    });
}

QString CardStore::holderOrder(const QString& field, bool descending, const SqlDialect& dialect)
{
    const QString direction = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    // Rows not keyed yet come first, among themselves in the names' code order; the index holds
    // both columns, so the list streams from it.
    if (field.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("NameKey") + direction + QStringLiteral(", ") +
               dialect.orderTerm(QStringLiteral("Name")) + direction;
    return dialect.orderTerm(field) + direction;
}

StoreOutcome CardStore::StoreCardRecord(const CardRecordInput& in)
{
    StoreOutcome out;
    QSqlDatabase db = database();
    const QString number = dbText(in.idCardNum);

    // The holder's rewrite (delete, insert, photo) is one transaction: a failure or a kill in
    // between leaves the holder as it was, never gone while its checks remain.
    // Step 1 is not guarded: its error ends the store and goes to the general error handler,
    // without holder or check row.
    const bool began = db.transaction();
    if (!began) {
        out.ok = false;
        out.error = db.lastError().text();
    } else {
        QSqlQuery presence(db);
        presence.prepare(QString::fromLatin1(PresenceSql));
        presence.bindValue(0, number);
        if (!presence.exec()) {
            out.ok = false;
            out.error = presence.lastError().text();
            out.fault = faultOf(presence.lastError());
        } else if (presence.next()) {
            presence.finish();
            QSqlQuery remove(db);
            remove.prepare(QString::fromLatin1(DeleteHolderSql));
            remove.bindValue(0, number);
            if (!remove.exec()) {
                out.ok = false;
                out.error = remove.lastError().text();
                out.fault = faultOf(remove.lastError());
            }
        }
    }

    // The first guarded block: an error skips the rest of it and is not reported, and the holder
    // goes back to what it was.
    if (out.ok) {
        if (storeHolder(in, out) && db.commit()) {
            warnAtRecordLimit(in.maxRecord, out);
        } else {
            db.rollback();
            out.holderStored = false;
            out.photoStored = false;
        }
    } else if (began) {
        db.rollback();
    }

    // The working photo goes in every case, also after a failed first step; an error is ignored.
    if (!in.photoFile.isEmpty())
        QFile::remove(in.photoFile);
    // A holder the database could not take for now is stored again later, with its check.
    if (!out.ok || out.fault != StoreOutcome::Fault::None)
        return out;

    // The second guarded block: the check row, also when the holder insert failed; an error is
    // not reported.
    {
        QSqlQuery check(db);
        if (m_wal)
            check.exec(m_dialect.syncMode(true));
        check.prepare(QString::fromLatin1(InsertCheckSql));
        check.bindValue(0, number);
        out.checkTime = in.checkTime.isEmpty() ? Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                               : in.checkTime;
        check.bindValue(1, out.checkTime);
        check.bindValue(2, in.fp1);
        check.bindValue(3, in.fp2);
        // The check and its place in the outbox commit together, or neither does.
        const bool outbox = m_outbox && db.transaction();
        if (m_outbox && !outbox) {
            out.checkStored = false;
            out.fault = faultOf(db.lastError());
        } else {
            out.checkStored = check.exec();
            if (!out.checkStored)
                out.fault = faultOf(check.lastError());
        }
        if (outbox) {
            QSqlQuery queued(db);
            queued.prepare(QString::fromLatin1(InsertOutboxSql));
            queued.bindValue(0, check.lastInsertId());
            if (out.checkStored && queued.exec() && db.commit()) {
                out.checkStored = true;
            } else {
                if (out.checkStored)
                    out.fault = faultOf(queued.lastError().isValid() ? queued.lastError() : db.lastError());
                db.rollback();
                out.checkStored = false;
            }
        }
        if (m_wal)
            check.exec(m_dialect.syncMode(false));
    }

    if (m_refreshHook)
        m_refreshHook(number);
    return out;
}

bool CardStore::storeHolder(const CardRecordInput& in, StoreOutcome& out)
{
    QSqlDatabase db = database();
    QVariant rowId;
    {
        const QByteArray values[] = {in.idCardNum,         in.name,           in.sex,        in.folk,
                                     in.birthDay,          in.address,        in.newAddress, in.issueOrgan,
                                     in.availabilityBegin, in.availabilityEnd};
        QSqlQuery insert(db);
        insert.prepare(QString::fromLatin1(InsertHolderSql));
        int i = 0;
        for (const QByteArray& v : values)
            insert.bindValue(i++, dbText(v));
        insert.bindValue(i++, QStringLiteral("%1-%2").arg(in.samPart1).arg(in.samPart2));
        insert.bindValue(i++, dbText(in.englishName));
        insert.bindValue(i++, dbText(in.nation));
        insert.bindValue(i++, dbText(in.cardType));
        insert.bindValue(i++, dbText(in.passNum));
        insert.bindValue(i++, dbText(in.issueCount));
        if (!insert.exec()) {
            out.fault = faultOf(insert.lastError());
            return false;
        }
        out.holderStored = true;
        rowId = insert.lastInsertId();
    }
    {
        // A missing key is made when the file is next opened; an error here is ignored.
        QSqlQuery key(db);
        key.prepare(QString::fromLatin1(StoreNameKeySql));
        key.bindValue(0, NameOrder::sortKey(dbText(in.name)));
        key.bindValue(1, rowId);
        key.exec();
    }

    if ((!in.photoFile.isEmpty() && QFileInfo::exists(in.photoFile)) ||
        (in.photoFile.isEmpty() && !in.photo.isEmpty())) {
        QFile file(in.photoFile);
        if (!in.photoFile.isEmpty() && !file.open(QIODevice::ReadOnly))
            return false;
        QByteArray blob = in.photo;
        // A failed copy is swallowed: the row is posted unchanged and the count still runs.
        if (in.photoFile.isEmpty() || LoadFileIntoBlob(&file, &blob)) {
            file.close();
            QSqlQuery photo(db);
            photo.prepare(QString::fromLatin1(StorePhotoSql));
            photo.bindValue(0, blob);
            photo.bindValue(1, rowId);
            if (!photo.exec()) {
                out.fault = faultOf(photo.lastError());
                return false;
            }
            out.photoStored = true;
        }
    }

    return true;
}

void CardStore::warnAtRecordLimit(int maxRecord, StoreOutcome& out)
{
    // After the commit: the warning's message box waits for the operator, the file must not.
    bool counted = false;
    const qint64 holders = holderCount(&counted);
    if (!counted)
        return;
    // The count includes the row just inserted.
    if (holders >= maxRecord) {
        out.limitReached = true;
        if (m_limitHandler)
            m_limitHandler(recordLimitWarning(maxRecord));
    }
}

bool CardStore::checkpointForCopy(QString* error)
{
    if (!m_wal)
        return true;
    QSqlQuery q(database());
    // The result row: busy flag, log frames, frames written back. Busy means a reader held it up.
    if (q.exec(m_dialect.checkpoint()) && q.next() && q.value(0).toInt() == 0)
        return true;
    if (error)
        *error = q.lastError().isValid() ? q.lastError().text() : QStringLiteral("database busy");
    return false;
}

bool CardStore::copyFileTo(const QString& target, QString* error)
{
    auto fail = [&](const QString& why) {
        QFile::remove(target);
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target), why.trimmed());
        return false;
    };
    if (QFileInfo::exists(target)) {
        if (error)
            *error = QStringLiteral("%1: exists").arg(QDir::toNativeSeparators(target));
        return false;
    }
    // On a connection of its own: the grids' open statements on the main one would refuse it.
    QString copyError;
    const QString name = m_connection + QStringLiteral("-copy");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect.driverName(), name);
        db.setDatabaseName(database().databaseName());
        db.setConnectOptions(m_dialect.connectOptions(false, 5000));
        if (!db.open()) {
            copyError = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.prepare(m_dialect.copyInto());
            q.bindValue(0, QFileInfo(target).absoluteFilePath());
            if (!q.exec())
                copyError = q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!copyError.isEmpty())
        return fail(copyError);
    QFile copy(target);
    if (!copy.open(QIODevice::ReadWrite))
        return fail(copy.errorString());
#ifdef Q_OS_UNIX
    // The copy is written without syncs; the backup is only recorded once it is on disk.
    if (::fsync(copy.handle()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
#endif
    return true;
}

qint64 CardStore::holderCount(bool* ok) const
{
    QSqlQuery q(database());
    bool found = q.exec(QString::fromLatin1(CountHoldersSql)) && q.next();
    if (!found)
        found = q.exec(QString::fromLatin1(CountHoldersSlowSql)) && q.next();
    if (ok)
        *ok = found;
    return found ? q.value(0).toLongLong() : 0;
}

std::optional<QByteArray> CardStore::regionDq(const QByteArray& code) const
{
    const auto it = m_regions.constFind(code.toUpper());
    if (it == m_regions.constEnd())
        return std::nullopt;
    return *it;
}

CardNumber::RegionLookup CardStore::regionLookup() const
{
    return [this](const QByteArray& code) { return regionDq(code); };
}

void CardStore::loadRegions()
{
    // The whole table is read once and kept for the run, like the start-up data set; a file
    // without it leaves every region name empty.
    m_regions.clear();
    QSqlQuery q(database());
    q.setForwardOnly(true);
    m_regionsLoaded = q.exec(QString::fromLatin1(SelectRegionsSql));
    if (!m_regionsLoaded)
        return;
    const int bm = q.record().indexOf(QStringLiteral("BM"));
    const int dq = q.record().indexOf(QStringLiteral("DQ"));
    while (q.next()) {
        const QByteArray code = Gbk::fromUnicode(q.value(bm).toString()).toUpper();
        if (!m_regions.contains(code))
            m_regions.insert(code, Gbk::fromUnicode(q.value(dq).toString()));
    }
}

RecordLimitWarning CardStore::recordLimitWarning(int maxRecord)
{
    const QString n = QString::number(maxRecord);
    return {QStringLiteral("身份证数据已经超过") + n + QStringLiteral("条,") + QStringLiteral("\n\r") +
                QStringLiteral("请备份数据然后清空数据表，以保证验证身份证的速度！"),
            QStringLiteral("身份证数已经超过") + n + QStringLiteral("条,") +
                QStringLiteral("请备份数据然后清空数据表，以保证验证速度！")};
}

void CardStore::setRecordLimitHandler(std::function<void(const RecordLimitWarning&)> handler)
{
    m_limitHandler = std::move(handler);
}

void CardStore::setRefreshHook(std::function<void(const QString&)> hook)
{
    m_refreshHook = std::move(hook);
}

bool LoadFileIntoBlob(QIODevice* stream, QByteArray* field)
{
    if (!stream || !field || !stream->isReadable())
        return false;
    if (!stream->isSequential() && !stream->seek(0))
        return false;
    QByteArray bytes = stream->readAll();
    if (!stream->isSequential() && bytes.size() != stream->size())
        return false;
    *field = std::move(bytes);
    return true;
}
