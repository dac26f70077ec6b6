/*
 * Connects to a PostgreSQL central database and brings its schema up to this program's version.
 * open checks the driver and the connection string, adds a connect timeout and opens a connection
 * registered under the given name. ensureSchema then works in one transaction held under an
 * advisory lock: it reads the stored version, creates the base tables for a fresh database, runs
 * the step-2 statements, gives every unkeyed name its key, indexes the keys and records the
 * version. reasonOf turns server and driver texts into the Chinese reasons that every failure
 * message carries. test does all of this on a throwaway connection and then unregisters it.
 */
#include "CentralDatabase.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlQuery>

#include "NameOrder.h"

namespace {
// Seconds a connection attempt waits for the server: an outage must not hold the forwarder long.
const char* const ConnectTimeout = "connect_timeout=5";

// One transaction under an advisory lock: every statement creates only what is missing.
const char* const QuietSql = "SET LOCAL client_min_messages = warning";
// The lock is scoped to the transaction, so commit or rollback frees it. A second process running
// ensureSchema with the same key waits here instead of creating the same objects at the same time.
const char* const LockSql = "SELECT pg_advisory_xact_lock(240240)";
const char* const VersionTableSql = "CREATE TABLE IF NOT EXISTS IdveraSchema (version INTEGER NOT NULL)";
// MAX over an empty or freshly made table gives NULL. ensureSchema treats that as a database whose
// base tables are still to be made.
const char* const VersionSql = "SELECT MAX(version) FROM IdveraSchema";
// Used only when no version was stored. A database that already has a version row gets
// SetVersionStepSql instead, so the table keeps a single row.
const char* const SetVersionSql = "INSERT INTO IdveraSchema (version) VALUES (?)";
// The same names as qlid.mdb. citizen carries the time of the check whose data it holds, so that
// the latest check wins whichever counter sends first; CardTime names each check's counter and
// its row there, which makes every resend a no-op.
const char* const SchemaSql[] = {
    "CREATE TABLE IF NOT EXISTS citizen (IDCardNum TEXT PRIMARY KEY, Name TEXT, sex TEXT, Folk TEXT, BirthDay "
    "TEXT, Address TEXT, NewAddress TEXT, IssueOrgan TEXT, AvailabilityBegin TEXT, AvailabilityEnd TEXT, ControlNum "
    "TEXT, englishName TEXT, nation TEXT, Photo BYTEA, DataTime TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS CardTime (IDCardNum TEXT, CardTime TEXT, fp1 INTEGER, fp2 INTEGER, Station TEXT NOT "
    "NULL, LocalId BIGINT NOT NULL, CONSTRAINT CardTime_StationLocalId UNIQUE (Station, LocalId))",
    "CREATE TABLE IF NOT EXISTS AllID (BM TEXT, DQ TEXT)",
    "CREATE INDEX IF NOT EXISTS CardTime_Holder ON CardTime (IDCardNum, CardTime)",
    "CREATE INDEX IF NOT EXISTS CardTime_Time ON CardTime (CardTime)",
    "CREATE INDEX IF NOT EXISTS citizen_Name ON citizen (Name)",
    "CREATE INDEX IF NOT EXISTS CardTime_Compared ON CardTime (IDCardNum) WHERE ((fp1>=0) OR (fp2>=0))",
    "CREATE INDEX IF NOT EXISTS CardTime_Passed ON CardTime (IDCardNum) WHERE ((fp1>40) OR (fp2>40))",
    "CREATE OR REPLACE VIEW CheckOne AS SELECT IDCardNum, MAX(CardTime) AS CheckTime FROM CardTime GROUP BY "
    "IDCardNum",
    "CREATE OR REPLACE VIEW SeekOut AS SELECT citizen.IDCardNum, Name, englishName, sex, Folk, BirthDay, Address, "
    "NewAddress, IssueOrgan, AvailabilityBegin, AvailabilityEnd, (SELECT MAX(CardTime) FROM CardTime WHERE "
    "CardTime.IDCardNum=citizen.IDCardNum) AS CheckTime, Photo, nation FROM citizen",
};

// Version 2, for the query window: the card's kind and the permit's fields as in qlid.mdb, the
// names' pinyin keys (bytes, compared as bytes), the export in card-number order, and the
// status line's and the statistics' figures kept in one-row tables the triggers move, as
// qlid.mdb keeps them, so that no count scans ten million checks.
const char* const SchemaStep2Sql[] = {
    "ALTER TABLE citizen ADD COLUMN IF NOT EXISTS CardType TEXT",
    "ALTER TABLE citizen ADD COLUMN IF NOT EXISTS PassNum TEXT",
    "ALTER TABLE citizen ADD COLUMN IF NOT EXISTS IssueCount TEXT",
    "ALTER TABLE citizen ADD COLUMN IF NOT EXISTS NameKey BYTEA",
    "CREATE OR REPLACE VIEW SeekOut AS SELECT citizen.IDCardNum, Name, englishName, sex, Folk, BirthDay, Address, "
    "NewAddress, IssueOrgan, AvailabilityBegin, AvailabilityEnd, (SELECT MAX(CardTime) FROM CardTime WHERE "
    "CardTime.IDCardNum=citizen.IDCardNum) AS CheckTime, Photo, nation FROM citizen ORDER BY citizen.IDCardNum "
    "COLLATE \"C\"",
    // The holder grid sorts by each of its columns in code order, the first rows at once from an index.
    "CREATE INDEX IF NOT EXISTS citizen_Number ON citizen (IDCardNum COLLATE \"C\")",
    "CREATE INDEX IF NOT EXISTS citizen_BySex ON citizen (sex COLLATE \"C\")",
    "CREATE INDEX IF NOT EXISTS citizen_ByFolk ON citizen (Folk COLLATE \"C\")",
    "CREATE INDEX IF NOT EXISTS citizen_ByBirthDay ON citizen (BirthDay COLLATE \"C\")",
    "CREATE INDEX IF NOT EXISTS citizen_ByAddress ON citizen (Address COLLATE \"C\")",
    "CREATE INDEX IF NOT EXISTS citizen_ByNewAddress ON citizen (NewAddress COLLATE \"C\")",
    "CREATE INDEX IF NOT EXISTS citizen_ByIssueOrgan ON citizen (IssueOrgan COLLATE \"C\")",
    "CREATE INDEX IF NOT EXISTS citizen_ByBegin ON citizen (AvailabilityBegin COLLATE \"C\")",
    "CREATE INDEX IF NOT EXISTS citizen_ByEnd ON citizen (AvailabilityEnd COLLATE \"C\")",
    "CREATE INDEX IF NOT EXISTS citizen_ByControlNum ON citizen (ControlNum COLLATE \"C\")",
    "CREATE INDEX IF NOT EXISTS citizen_ByEnglishName ON citizen (englishName COLLATE \"C\")",
    "CREATE INDEX IF NOT EXISTS citizen_ByNation ON citizen (nation COLLATE \"C\")",
    "CREATE TABLE IF NOT EXISTS CitizenCount (idcount BIGINT NOT NULL)",
    "DELETE FROM CitizenCount",
    "INSERT INTO CitizenCount (idcount) SELECT COUNT(IDCardNum) FROM citizen",
    "CREATE OR REPLACE FUNCTION idvera_citizen_count() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF TG_OP = "
    "'INSERT' THEN UPDATE CitizenCount SET idcount = idcount + 1; ELSE UPDATE CitizenCount SET idcount = idcount - "
    "1; END IF; RETURN NULL; END $$",
    "DROP TRIGGER IF EXISTS CitizenCountChange ON citizen",
    "CREATE TRIGGER CitizenCountChange AFTER INSERT OR DELETE ON citizen FOR EACH ROW EXECUTE FUNCTION "
    "idvera_citizen_count()",
    "CREATE TABLE IF NOT EXISTS CardTimeCount (tcount BIGINT NOT NULL, fp1c BIGINT NOT NULL, fp2c BIGINT NOT NULL, "
    "fp1p BIGINT NOT NULL, fp2p BIGINT NOT NULL)",
    "DELETE FROM CardTimeCount",
    "INSERT INTO CardTimeCount SELECT COUNT(IDCardNum), COALESCE(SUM(CASE WHEN IDCardNum IS NOT NULL AND fp1>=0 "
    "THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN IDCardNum IS NOT NULL AND fp2>=0 THEN 1 ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN IDCardNum IS NOT NULL AND fp1>40 THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN "
    "IDCardNum IS NOT NULL AND fp2>40 THEN 1 ELSE 0 END), 0) FROM CardTime",
    "CREATE OR REPLACE FUNCTION idvera_check_count() RETURNS trigger LANGUAGE plpgsql AS $$ DECLARE r CardTime; s "
    "INTEGER; BEGIN IF TG_OP = 'INSERT' THEN r := NEW; s := 1; ELSE r := OLD; s := -1; END IF; IF r.IDCardNum IS "
    "NULL THEN RETURN NULL; END IF; UPDATE CardTimeCount SET tcount = tcount + s, fp1c = fp1c + (CASE WHEN "
    "r.fp1>=0 THEN s ELSE 0 END), fp2c = fp2c + (CASE WHEN r.fp2>=0 THEN s ELSE 0 END), fp1p = fp1p + (CASE WHEN "
    "r.fp1>40 THEN s ELSE 0 END), fp2p = fp2p + (CASE WHEN r.fp2>40 THEN s ELSE 0 END); RETURN NULL; END $$",
    "DROP TRIGGER IF EXISTS CardTimeCountChange ON CardTime",
    "CREATE TRIGGER CardTimeCountChange AFTER INSERT OR DELETE ON CardTime FOR EACH ROW EXECUTE FUNCTION "
    "idvera_check_count()",
};
// The names stored before their keys: keyed in batches here, then indexed once.
const char* const UnkeyedSql = "SELECT IDCardNum, Name FROM citizen WHERE NameKey IS NULL LIMIT 20000";
const char* const StoreKeySql = "UPDATE citizen SET NameKey = ? WHERE IDCardNum = ?";
const char* const NameKeyIndexSql =
    "CREATE INDEX IF NOT EXISTS citizen_NameKey ON citizen (NameKey, Name COLLATE \"C\")";
const char* const SetVersionStepSql = "UPDATE IdveraSchema SET version = ?";

// The schema could not be made or completed, with the server's reason.
QString schemaFailure(const QSqlError& e)
{
    return QStringLiteral("中心库的结构无法建立：%1").arg(CentralDatabase::reasonOf(e));
}

// For failures outside the schema statements, such as starting or committing the transaction or
// reading the version.
QString databaseFailure(const QSqlError& e)
{
    return QStringLiteral("中心库出错：%1").arg(CentralDatabase::reasonOf(e));
}

// Inside the schema's transaction: every name without its key gets one.
bool keyNames(QSqlDatabase& db, QSqlError* failure)
{
    // Each round reads at most 20000 rows whose NameKey is still NULL and collects them. It
    // finishes that select before the updates run on the same connection, then stores one key per
    // row. The loop ends only when a select finds no unkeyed row, and the first failing statement
    // ends it with its error.
    QSqlQuery q(db);
    QSqlQuery store(db);
    if (!store.prepare(QString::fromLatin1(StoreKeySql))) {
        *failure = store.lastError();
        return false;
    }
    for (;;) {
        QList<std::pair<QVariant, QString>> rows;
        if (!q.exec(QString::fromLatin1(UnkeyedSql))) {
            *failure = q.lastError();
            return false;
        }
        while (q.next())
            rows.append({q.value(0), q.value(1).toString()});
        q.finish();
        if (rows.isEmpty())
            return true;
        for (const auto& [number, name] : rows) {
            store.bindValue(0, NameOrder::sortKey(name));
            store.bindValue(1, number);
            if (!store.exec()) {
                *failure = store.lastError();
                return false;
            }
        }
    }
}

// Gives each test connection a fresh name, so it never collides with another connection in Qt's
// registry. The counter is atomic so that concurrent calls still get distinct numbers; relaxed
// ordering is enough because only uniqueness matters.
QString nextName()
{
    static QAtomicInt counter;
    return QStringLiteral("idvera-central-test-%1").arg(counter.fetchAndAddRelaxed(1));
}
}  // namespace

namespace CentralDatabase {
// Joins the database text and the driver text, then tests the patterns in table order as
// case-insensitive regular expressions.
QString reasonOf(const QSqlError& error)
{
    const QString text = (error.databaseText() + QLatin1Char(' ') + error.driverText()).trimmed();
    struct Known {
        const char* pattern;
        const char* meaning;
    };
    static const Known known[] = {
        {"password authentication failed", "服务器拒绝了密码（请检查 .pgpass 中的密码）"},
        {"no password supplied", "服务器要求密码，但 .pgpass 中没有该服务器的密码"},
        {"no pg_hba.conf entry", "服务器不允许本机连接（pg_hba.conf 中没有本机的条目）"},
        {"role \"[^\"]*\" does not exist", "服务器上没有这个用户"},
        {"database \"[^\"]*\" does not exist", "服务器上没有这个数据库"},
        {"Connection refused", "服务器拒绝连接：地址或端口不对，或服务器没有运行"},
        {"could not translate host name", "找不到这个服务器名"},
        {"timeout expired", "连接服务器超时"},
        {"invalid connection option", "连接字符串中有不认识的项"},
        {"missing \"=\"", "连接字符串的格式不对（每项应写成 名称=值）"},
        {"invalid sslmode", "连接字符串中的 sslmode 不对"},
        {"invalid port", "连接字符串中的端口不对"},
        {"invalid integer value", "连接字符串中的数值不对"},
        {"SSL", "加密连接失败"},
        {"server closed the connection", "服务器断开了连接"},
        {"terminating connection", "服务器断开了连接"},
        {"no connection to the server", "与服务器的连接已断开"},
        {"permission denied", "该用户没有所需的权限"},
    };
    // The first match wins, so order matters. "SSL" would also match "invalid sslmode" ignoring
    // case, which is why the sslmode entry must stay above it.
    for (const Known& k : known) {
        if (text.contains(
                QRegularExpression(QString::fromLatin1(k.pattern), QRegularExpression::CaseInsensitiveOption)))
            return QStringLiteral("%1（%2）").arg(QString::fromUtf8(k.meaning), text.simplified());
    }
    // For a text that matches no pattern, the raw text is still given, with its whitespace
    // collapsed.
    return QStringLiteral("中心库出错（%1）").arg(text.simplified());
}

bool open(const QString& name, const QString& connection, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = QStringLiteral("中心库连接失败：%1").arg(why);
        return false;
    };
    // Checked before addDatabase, so a missing driver registers no connection.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return fail(QStringLiteral("本机缺少 PostgreSQL 驱动（Debian 软件包 libqt6sql6-psql）"));
    if (connection.trimmed().isEmpty())
        return fail(QStringLiteral("没有填写连接字符串"));
    // A password key is refused wherever it starts a word. For example "host=a password=x" is
    // refused, while "mypassword=x" passes because no whitespace or start of string comes before
    // "password".
    if (connection.contains(QRegularExpression(QStringLiteral("(^|\\s)password\\s*="))))
        return fail(QStringLiteral("连接字符串中不能写密码，请把密码写在 ~/.pgpass 中"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    // The driver passes the options to libpq as they are, after its own (none set here); ';' would
    // become a space.
    QString options = connection.simplified();
    // The timeout is added only when the caller gave none. For example "host=db port=5432" becomes
    // "host=db port=5432 connect_timeout=5". simplified() has already folded newlines and runs of
    // spaces into single spaces.
    if (!options.contains(QLatin1String("connect_timeout")))
        options += QLatin1Char(' ') + QLatin1String(ConnectTimeout);
    db.setConnectOptions(options);
    if (!db.open())
        return fail(reasonOf(db.lastError()));
    return true;
}

// Every failure rolls the transaction back through fail, which also frees the advisory lock and
// leaves no half-made schema behind.
bool ensureSchema(QSqlDatabase& db, QString* error)
{
    auto fail = [&](const QString& why) {
        db.rollback();
        if (error)
            *error = why;
        return false;
    };
    if (!db.transaction())
        return fail(databaseFailure(db.lastError()));
    QSqlQuery q(db);
    // "already exists, skipping" of every statement is no news.
    if (!q.exec(QString::fromLatin1(QuietSql)) || !q.exec(QString::fromLatin1(LockSql)) ||
        !q.exec(QString::fromLatin1(VersionTableSql)) || !q.exec(QString::fromLatin1(VersionSql)) || !q.next())
        return fail(schemaFailure(q.lastError()));
    const QVariant stored = q.value(0);
    q.finish();
    // A NULL version passes this check. A stored version above SchemaVersion, or below 1, is
    // refused before anything is written.
    if (!stored.isNull() && (stored.toInt() > SchemaVersion || stored.toInt() < 1))
        return fail(unknownVersion(stored.toInt()));
    // A database of this version is complete: no statement that would lock its tables against
    // another counter's sending.
    if (stored.toInt() == SchemaVersion)
        return db.commit() || fail(databaseFailure(db.lastError()));
    auto run = [&](const char* sql) { return q.exec(QString::fromLatin1(sql)) || fail(schemaFailure(q.lastError())); };
    // A fresh database first gets the base tables. A stored version between 1 and SchemaVersion
    // goes straight to step 2, whose statements are written to be rerun safely (IF NOT EXISTS, OR
    // REPLACE, DROP IF EXISTS), and whose counter tables are emptied and recounted each time.
    if (stored.isNull()) {
        for (const char* sql : SchemaSql) {
            if (!run(sql))
                return false;
        }
    }
    for (const char* sql : SchemaStep2Sql) {
        if (!run(sql))
            return false;
    }
    // Keying runs inside the same transaction, so a failure here also undoes the step-2 changes.
    if (QSqlError failure; !keyNames(db, &failure))
        return fail(schemaFailure(failure));
    // The index is made only after every name has its key, so it is built once instead of being
    // updated row by row.
    if (!run(NameKeyIndexSql))
        return false;
    // A fresh database inserts its first version row, while a stepped database updates its
    // existing one.
    q.prepare(QString::fromLatin1(stored.isNull() ? SetVersionSql : SetVersionStepSql));
    q.bindValue(0, SchemaVersion);
    if (!q.exec())
        return fail(schemaFailure(q.lastError()));
    if (!db.commit())
        return fail(schemaFailure(db.lastError()));
    return true;
}

// Names both the stored version and the one this program knows, so the user can see which program
// version matches the central database.
QString unknownVersion(int version)
{
    return QStringLiteral("中心库的结构版本为 %1，本程序只认识版本 %2：请使用与中心库相配的程序版本")
        .arg(version)
        .arg(SchemaVersion);
}

// Reads the version outside any transaction and without the advisory lock. An empty version table
// also yields 0.
bool storedVersion(QSqlDatabase& db, int* version, QString* error)
{
    QSqlQuery q(db);
    if (!q.exec(QString::fromLatin1(VersionSql)) || !q.next()) {
        // No version table: nobody has made the schema yet.
        if (q.lastError().nativeErrorCode() == QLatin1String("42P01")) {
            *version = 0;
            return true;
        }
        if (error)
            *error = databaseFailure(q.lastError());
        return false;
    }
    *version = q.value(0).isNull() ? 0 : q.value(0).toInt();
    return true;
}

// The inner block ensures that no QSqlDatabase handle for the name is still alive when
// removeDatabase runs, since Qt warns about a connection that is still in use.
bool test(const QString& connection, QString* message)
{
    const QString name = nextName();
    bool ok = false;
    {
        QString error;
        if (open(name, connection, &error)) {
            // The false argument looks up the connection that open registered without trying to
            // open it a second time.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            ok = ensureSchema(db, &error);
            db.close();
        }
        // The message is set in both cases: the success text, or the error from open or
        // ensureSchema.
        if (message)
            *message = ok ? QStringLiteral("中心库连接成功") : error;
    }
    // Runs whether or not the open succeeded, because addDatabase may already have registered the
    // name.
    QSqlDatabase::removeDatabase(name);
    return ok;
}
}  // namespace CentralDatabase
