// The store against a copy of the shipped qlid.mdb in a temporary program folder.
#include "CardNumber.h"
#include "CardStore.h"
#include "Clock.h"
#include "Gbk.h"
#include "ProgramFolder.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A Qt Test suite that runs CardStore against a fresh copy of the shipped database in a temporary
// folder for each test function. init copies the file, points ProgramFolder at the folder and
// installs a FixedClock, and cleanup undoes these, so no test sees another's rows. Helpers build
// card inputs and photo files, change the file through a connection of their own, and read it back
// through the store's connection. The tests cover opening and refusing files, the schema repair of
// EnsureSchema, the trigger-kept counters, storing and rewriting holders, failures, and backup
// copies. main can also run as one of two child processes, picked by environment variable, which
// the kill tests start and then kill part way through a store.
const char* const CrashChildEnv = "IDVERA_STORE_CRASH_CHILD";
// Each variable carries the temporary folder to a child process; main checks both before running
// the suite, so a child never runs the test functions.
const char* const HangChildEnv = "IDVERA_STORE_HANG_CHILD";

// Shorthand for Gbk::fromUnicode, since CardRecordInput's text fields hold GBK bytes rather than
// QString.
QByteArray gbk(const QString& s)
{
    return Gbk::fromUnicode(s);
}

// A complete resident card for the given number with every text field GBK-encoded. maxRecord 5000
// keeps the record limit out of reach unless a test lowers it; photoFile and the scores stay at
// their defaults.
CardRecordInput residentCard(const QByteArray& number, const QString& name)
{
    CardRecordInput in;
    in.idCardNum = number;
    in.name = gbk(name);
    in.sex = gbk(QStringLiteral("男"));
    in.folk = gbk(QStringLiteral("汉族"));
    in.birthDay = "1949-12-31";
    in.address = gbk(QStringLiteral("北京市东城区景山前街4号"));
    in.issueOrgan = gbk(QStringLiteral("北京市公安局东城分局"));
    in.availabilityBegin = "2010-01-01";
    // The end of validity is text here, not a date, so it goes through GBK like the other text
    // fields.
    in.availabilityEnd = gbk(QStringLiteral("长期"));
    in.samPart1 = 1;
    in.samPart2 = 2;
    in.maxRecord = 5000;
    return in;
}

// A photo file as the read cycle leaves it: a JFIF header and some bytes, NUL included.
QByteArray jpegBytes(char fill)
{
    QByteArray b("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    // The 3000 fill bytes make each photo tell its fill character, so a test can tell which of two
    // photos a holder kept.
    b += QByteArray(3000, fill);
    b += QByteArray("\xFF\xD9", 2);
    return b;
}

}  // namespace

// Each private slot is a test function that QTest runs between init and cleanup; a slot ending in
// _data supplies the rows its namesake runs once per row.
class StoreTest : public QObject {
    Q_OBJECT

private:
    // Owns the temporary folder; it is reset last in cleanup, after the store has let go of the
    // file.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Replaced by openStore; tests that change the file from outside reset it first so it is
    // closed before the change.
    std::unique_ptr<CardStore> m_store;
    // The clock the store reads; installed globally in init and uninstalled in cleanup before a
    // later init replaces it.
    std::unique_ptr<FixedClock> m_clock;
    // Every warning the store passes to the handler openStore installs, cleared in init.
    QList<RecordLimitWarning> m_warnings;
    // Every number passed to the refresh hook, in call order; cleared in init.
    QStringList m_refreshed;

    // The file CardStore::open finds in the program folder, which init points at the temporary
    // folder; the error checks expect this path in the messages.
    QString dbFile() const { return m_dir->filePath(QStringLiteral("qlid.mdb")); }

    // Always writes work.jpg, so a second call overwrites the first. qFatal stops the whole run
    // because QVERIFY returns without a value and cannot be used in a function that returns a
    // QString.
    QString writePhoto(const QByteArray& bytes)
    {
        const QString path = m_dir->filePath(QStringLiteral("work.jpg"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the photo file");
        return path;
    }

    // Statements run on a connection of their own, as another program would change the file.
    void alterFile(const QStringList& statements)
    {
        {
            // A named connection, so the store's own connection is left in place; the inner block
            // destroys db and q before removeDatabase, which Qt otherwise reports as a connection
            // still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(dbFile());
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (const QString& s : statements)
                QVERIFY2(q.exec(s), qPrintable(s + QStringLiteral(": ") + q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    }

    // Runs on the store's own connection so it sees exactly what the store sees. On failure it
    // returns text beginning with "<failed:" instead of aborting, so a comparison fails with the
    // engine's message shown; ensureSchema relies on that leading '<'.
    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(m_store->database());
        if (!q.exec(sql) || !q.next())
            return QVariant(QStringLiteral("<failed: %1>").arg(q.lastError().text()));
        return q.value(0);
    }

    // Returns the first column of every row as text; on failure a one-element list carrying the
    // error, which then fails the comparison visibly.
    QStringList column(const QString& sql)
    {
        QStringList out;
        QSqlQuery q(m_store->database());
        if (!q.exec(sql))
            return {QStringLiteral("<failed: %1>").arg(q.lastError().text())};
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    // make_unique builds the new store before the assignment destroys any old one, so a test that
    // needs the file closed first resets m_store itself.
    void openStore()
    {
        m_store = std::make_unique<CardStore>();
        QString error;
        QVERIFY2(m_store->open(&error), qPrintable(error));
        // The handlers are installed only after a successful open and feed the fixture's lists,
        // which the tests read after storing.
        m_store->setRecordLimitHandler([this](const RecordLimitWarning& w) { m_warnings << w; });
        m_store->setRefreshHook([this](const QString& n) { m_refreshed << n; });
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // IDVERA_SHIPPED_DB is the path of the shipped file; the copy in the temporary folder is
        // the one the store opens.
        QVERIFY(QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), dbFile()));
        // Owner read and write, so the copy is writable whatever permissions came along with the
        // copy.
        QFile::setPermissions(dbFile(), QFile::ReadOwner | QFile::WriteOwner);
        ProgramFolder::setPath(m_dir->path());
        // Fixed at 2013-08-29 14:22:33; sameCardTwice's expected check times are this moment and
        // this moment plus 65 seconds.
        m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2013, 8, 29), QTime(14, 22, 33)));
        Clock::install(m_clock.get());
        m_warnings.clear();
        m_refreshed.clear();
    }

    // The store goes first so the file is closed before the folder is deleted, and the clock is
    // uninstalled before a later init replaces the FixedClock it points to.
    void cleanup()
    {
        m_store.reset();
        Clock::install(nullptr);
        ProgramFolder::setPath(QString());
        m_dir.reset();
    }

    void openRefusesMissingOrForeignFile_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: no file at all
        QTest::addColumn<QString>("engineText");
        // "missing" leaves no file at all; the other row writes 4096 bytes of 'x'. engineText is
        // what the engine's message must contain.
        QTest::newRow("missing") << QByteArray() << QStringLiteral("unable to open");
        QTest::newRow("not a database") << QByteArray(4096, 'x') << QStringLiteral("not a database");
    }

    void openRefusesMissingOrForeignFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, engineText);
        // Removed in every row; only a non-empty content writes a file back in its place.
        QFile::remove(dbFile());
        if (!content.isEmpty()) {
            QFile f(dbFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        CardStore store;
        QString error;
        QVERIFY(!store.open(&error));
        // The message names the file in native separators, as the user would see its path.
        QVERIFY2(error.contains(QDir::toNativeSeparators(dbFile())), qPrintable(error));
        QVERIFY2(error.contains(engineText), qPrintable(error));
        // For the missing row the failed open must not have created an empty file; the foreign
        // file must still be there.
        QCOMPARE(QFile::exists(dbFile()), !content.isEmpty());  // never created
        QVERIFY(!store.isOpen());
    }

    // Another program's SQLite file in place of ours: refused, naming the file and what is
    // missing, before a single byte of it changes.
    void openRefusesAnotherProgramsDatabase_data()
    {
        QTest::addColumn<QStringList>("statements");  // applied to the shipped file
        QTest::addColumn<QString>("missing");
        QTest::newRow("no tables of ours")
            << QStringList({QStringLiteral("DROP VIEW SeekOut"), QStringLiteral("DROP VIEW CheckOne"),
                            QStringLiteral("DROP TABLE citizen"), QStringLiteral("DROP TABLE CardTime"),
                            QStringLiteral("DROP TABLE AllID"), QStringLiteral("CREATE TABLE notes (t TEXT)")})
            << QStringLiteral("citizen");
        QTest::newRow("holders without photo")
            << QStringList({QStringLiteral("DROP VIEW SeekOut"), QStringLiteral("ALTER TABLE citizen DROP COLUMN Photo")})
            << QStringLiteral("Photo");
        QTest::newRow("no check time")
            << QStringList({QStringLiteral("DROP VIEW SeekOut"), QStringLiteral("DROP VIEW CheckOne"),
                            QStringLiteral("DROP INDEX CardTime_IDCardNum"),
                            QStringLiteral("ALTER TABLE CardTime RENAME COLUMN CardTime TO Stamp")})
            << QStringLiteral("CardTime");
        QTest::newRow("no region table") << QStringList({QStringLiteral("DROP TABLE AllID")}) << QStringLiteral("AllID");
    }

    void openRefusesAnotherProgramsDatabase()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, missing);
        // VACUUM rebuilds the file after the changes; its bytes are then the baseline that proves
        // the refused open wrote nothing.
        alterFile(statements + QStringList({QStringLiteral("VACUUM")}));
        QFile file(dbFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        CardStore store;
        QString error;
        QVERIFY(!store.open(&error));
        // The message must start with the file's path and say, in Chinese, that it is not this
        // program's database.
        QVERIFY2(error.startsWith(QDir::toNativeSeparators(dbFile())), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("不是本程序的数据库")) && error.contains(missing), qPrintable(error));
        QVERIFY(!store.isOpen());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == before);
        // No write-ahead log may be left beside the file, so the refused open left no side file
        // either.
        QVERIFY(!QFile::exists(dbFile() + QStringLiteral("-wal")));
    }

    void shippedFile()
    {
        openStore();
        // The shipped region table holds more than 6500 codes, each exactly six characters long.
        QVERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM AllID")).toInt() > 6500);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM AllID WHERE length(BM) <> 6")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM citizen")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM CardTime")).toInt(), 0);
        // rowid order of sqlite_master follows creation order, so CheckOne must come before
        // SeekOut.
        QCOMPARE(column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='view' ORDER BY rowid")),
                 QStringList({QStringLiteral("CheckOne"), QStringLiteral("SeekOut")}));
        QCOMPARE(m_store->holderCount(), qint64(0));
        // Every name survives the scramble: decoded, it is GBK that converts back without loss.
        QSqlQuery q(m_store->database());
        QVERIFY(q.exec(QStringLiteral("SELECT BM, DQ FROM AllID")));
        while (q.next()) {
            // Codes and DQ values are read as Latin-1 text; each DQ is decoded with its own row's
            // code, and a failure names that code.
            const QByteArray code = q.value(0).toString().toLatin1();
            const QByteArray name = CardNumber::DecodeRegionName(code, q.value(1).toString().toLatin1());
            QVERIFY2(!name.isEmpty() && Gbk::fromUnicode(Gbk::toUnicode(name)) == name, code.constData());
        }
    }

    void regionOfFirstRegistration_data()
    {
        // The region comes from the number's leading six digits; e.g. 110105 gives the district in
        // Beijing, 110000 the province alone, and 990101 matches nothing.
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<QString>("region");
        QTest::newRow("current district, municipality's 市辖区 dropped")
            << QByteArray("11010519491231002X") << QStringLiteral("北京市朝阳区");
        QTest::newRow("province alone") << QByteArray("110000194912310021") << QStringLiteral("北京市");
        QTest::newRow("prefecture 市辖区 kept when asked for")
            << QByteArray("110100194912310021") << QStringLiteral("北京市市辖区");
        QTest::newRow("three levels") << QByteArray("420111198001010011") << QStringLiteral("湖北省武汉市洪山区");
        QTest::newRow("retired county under the municipality's 县")
            << QByteArray("110229195001010011") << QStringLiteral("北京市延庆县");
        QTest::newRow("retired 1999 code, Hainan") << QByteArray("460001196001010011")
                                                   << QStringLiteral("海南省通什市");
        QTest::newRow("retired 1999 code, Ili") << QByteArray("654122196001010011")
                                                << QStringLiteral("新疆维吾尔自治区伊犁地区察布查尔锡伯自治县");
        QTest::newRow("county-level city skips the city") << QByteArray("130181198001010011")
                                                          << QStringLiteral("河北省辛集市");
        // An unknown code gives an empty region, not an error.
        QTest::newRow("unknown code") << QByteArray("990101198001010011") << QString();
        // The residence permits' regions.
        QTest::newRow("Hong Kong permit") << QByteArray("810000199003070023") << QStringLiteral("香港特别行政区");
        QTest::newRow("Macao permit") << QByteArray("820000198506120034") << QStringLiteral("澳门特别行政区");
        QTest::newRow("Taiwan permit") << QByteArray("830000197801010046") << QStringLiteral("台湾省");
    }

    void regionOfFirstRegistration()
    {
        QFETCH(QByteArray, number);
        QFETCH(QString, region);
        openStore();
        // The store's lookup is handed to CardNumber, and the GBK result is decoded before
        // comparing with the expected text.
        QCOMPARE(Gbk::toUnicode(CardNumber::RegionOfFirstRegistration(number, m_store->regionLookup())), region);
    }

    void regionLookupIgnoresLetterCase()
    {
        // Two codes that differ only in letter case, with different DQ values, added behind the
        // store's back before it opens.
        alterFile({QStringLiteral("INSERT INTO AllID (BM, DQ) VALUES ('12345a', '41')"),
                   QStringLiteral("INSERT INTO AllID (BM, DQ) VALUES ('12345A', '42')")});
        openStore();
        QVERIFY(m_store->regionDq("12345A") == QByteArray("41"));  // the first row wins
        QVERIFY(m_store->regionDq("12345a") == QByteArray("41"));
        // A code with no row gives a null result, which the negation tests.
        QVERIFY(!m_store->regionDq("999999"));
    }

    void ensureSchema_data()
    {
        QTest::addColumn<QStringList>("fixture");
        // Views are listed by rowid, which follows the order in which EnsureSchema created them.
        QTest::addColumn<QStringList>("views");       // in creation order after EnsureSchema
        QTest::addColumn<QStringList>("fpColumns");   // fingerprint columns of CardTime after it
        // true when EnsureSchema must leave every schema object exactly as it found it.
        QTest::addColumn<bool>("unchanged");

        const QStringList both = {QStringLiteral("CheckOne"), QStringLiteral("SeekOut")};
        const QStringList fp = {QStringLiteral("fp1"), QStringLiteral("fp2")};
        QTest::newRow("complete file") << QStringList() << both << fp << true;
        QTest::newRow("views missing")
            << QStringList({QStringLiteral("DROP VIEW SeekOut"), QStringLiteral("DROP VIEW CheckOne")}) << both
            << fp << false;
        // Views present under other letter case count as present: none is added, and the schema is
        // unchanged.
        QTest::newRow("views present in other letter case")
            << QStringList({QStringLiteral("DROP VIEW SeekOut"), QStringLiteral("DROP VIEW CheckOne"),
                            QStringLiteral("CREATE VIEW checkone AS SELECT IDCardNum, MAX(CardTime) AS CheckTime "
                                           "FROM CardTime GROUP BY IDCardNum"),
                            QStringLiteral("CREATE VIEW SEEKOUT AS SELECT * FROM citizen")})
            << QStringList({QStringLiteral("checkone"), QStringLiteral("SEEKOUT")}) << fp << true;
        // An older file has neither the columns nor the indexes and counter over them.
        const QStringList noFingerIndexes = {QStringLiteral("DROP INDEX IF EXISTS CardTime_Compared"),
                                             QStringLiteral("DROP INDEX IF EXISTS CardTime_Passed"),
                                             QStringLiteral("DROP TRIGGER IF EXISTS CardTimeCountInsert"),
                                             QStringLiteral("DROP TRIGGER IF EXISTS CardTimeCountDelete"),
                                             QStringLiteral("DROP TRIGGER IF EXISTS CardTimeCountUpdate"),
                                             QStringLiteral("DROP TABLE IF EXISTS CardTimeCount")};
        // With fp1 present nothing is added, not fp2 nor the dropped indexes and counter, so the
        // schema stays as the fixture left it.
        QTest::newRow("fp1 without fp2") << noFingerIndexes + QStringList({QStringLiteral("ALTER TABLE CardTime DROP COLUMN fp2")})
                                         << both << QStringList({QStringLiteral("fp1")}) << true;
        QTest::newRow("older file without fingerprint columns")
            << noFingerIndexes + QStringList({QStringLiteral("ALTER TABLE CardTime DROP COLUMN fp2"),
                            QStringLiteral("ALTER TABLE CardTime DROP COLUMN FP1")})
            << both << fp << false;
    }

    void ensureSchema()
    {
        QFETCH(QStringList, fixture);
        QFETCH(QStringList, views);
        QFETCH(QStringList, fpColumns);
        QFETCH(bool, unchanged);
        alterFile(fixture);
        openStore();
        // Type, name and SQL of every object, so any object added, dropped or redefined changes
        // the list.
        const QString schemaSql = QStringLiteral("SELECT type || ' ' || name || ' ' || sql FROM sqlite_master");
        const QStringList before = column(schemaSql);
        m_store->EnsureSchema();
        QCOMPARE(column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='view' ORDER BY rowid")), views);
        QCOMPARE(column(QStringLiteral("SELECT name FROM pragma_table_info('CardTime') WHERE name LIKE 'fp%'")),
                 fpColumns);
        // An unchanged file must give the identical list, order included; a changed one must
        // differ.
        QCOMPARE(column(schemaSql) == before, unchanged);
        // The views work on the file they were made for.
        QVERIFY(!scalar(QStringLiteral("SELECT COUNT(*) FROM SeekOut")).toString().startsWith(QLatin1Char('<')));
    }

    void ensureSchemaAddsTheCounters()
    {
        // Both counter tables and their triggers go, then rows are added with a NULL number: three
        // holders of which two have numbers, three checks of which two have numbers.
        alterFile({QStringLiteral("DROP TRIGGER CitizenCountInsert"), QStringLiteral("DROP TRIGGER CitizenCountDelete"),
                   QStringLiteral("DROP TRIGGER CitizenCountUpdate"), QStringLiteral("DROP TABLE CitizenCount"),
                   QStringLiteral("DROP TRIGGER IF EXISTS CardTimeCountInsert"),
                   QStringLiteral("DROP TRIGGER IF EXISTS CardTimeCountDelete"),
                   QStringLiteral("DROP TRIGGER IF EXISTS CardTimeCountUpdate"),
                   QStringLiteral("DROP TABLE IF EXISTS CardTimeCount"),
                   QStringLiteral("INSERT INTO citizen (IDCardNum) VALUES ('1'), ('2'), (NULL)"),
                   QStringLiteral("INSERT INTO CardTime (IDCardNum, CardTime) VALUES ('1', 'a'), ('1', 'b'), (NULL, 'c')")});
        openStore();
        // With no counter table the store counts COUNT(IDCardNum), which skips the NULL row and
        // gives 2.
        QCOMPARE(m_store->holderCount(), qint64(2));  // COUNT(IDCardNum) without the counter
        m_store->EnsureSchema();
        // EnsureSchema seeds each counter from the rows already there: 2 holders and 2 checks,
        // NULL numbers left out.
        QCOMPARE(scalar(QStringLiteral("SELECT idcount FROM CitizenCount")).toInt(), 2);
        QCOMPARE(scalar(QStringLiteral("SELECT tcount FROM CardTimeCount")).toInt(), 2);
        QCOMPARE(m_store->holderCount(), qint64(2));

        // The counters follow stores, changed numbers and clearing.
        QVERIFY(m_store->StoreCardRecord(residentCard("11010519491231002X", QStringLiteral("张三"))).checkStored);
        // One new check makes 3; the new number makes a third holder.
        QCOMPARE(scalar(QStringLiteral("SELECT tcount FROM CardTimeCount")).toInt(), 3);
        QCOMPARE(m_store->holderCount(), qint64(3));
        QSqlQuery q(m_store->database());
        // Setting a number to NULL takes the row out of the count, 3 to 2, just as deleting it
        // would.
        QVERIFY(q.exec(QStringLiteral("UPDATE CardTime SET IDCardNum = NULL WHERE CardTime = 'a'")));
        QCOMPARE(scalar(QStringLiteral("SELECT tcount FROM CardTimeCount")).toInt(), 2);
        QVERIFY(q.exec(QStringLiteral("DELETE FROM CardTime")));
        QCOMPARE(scalar(QStringLiteral("SELECT tcount FROM CardTimeCount")).toInt(), 0);

        // The finger figures follow inserts, score changes, number changes and deletes as a recount has them.
        const QString counter = QStringLiteral("SELECT tcount || ' ' || fp1c || ' ' || fp2c || ' ' || fp1p || ' ' || fp2p "
                                               "FROM CardTimeCount");
        // The recount states what each figure means: rows with a number, and among them scores of
        // at least 0 and scores above 40, for each finger.
        const QString recount = QStringLiteral(
            "SELECT COUNT(IDCardNum) || ' ' || COUNT(CASE WHEN IDCardNum IS NOT NULL AND fp1>=0 THEN 1 END) || ' ' || "
            "COUNT(CASE WHEN IDCardNum IS NOT NULL AND fp2>=0 THEN 1 END) || ' ' || "
            "COUNT(CASE WHEN IDCardNum IS NOT NULL AND fp1>40 THEN 1 END) || ' ' || "
            "COUNT(CASE WHEN IDCardNum IS NOT NULL AND fp2>40 THEN 1 END) FROM CardTime");
        // After the last statement the rows with a number are a (54, 41), b (-1, -1) and d (90,
        // 90): 3 rows, 2 with scores of at least 0 per finger, 2 above 40 per finger, giving "3 2
        // 2 2 2".
        for (const char* sql :
             {"INSERT INTO CardTime (IDCardNum, CardTime, fp1, fp2) VALUES ('1', 'a', 54, 22), ('1', 'b', -1, -1), "
              "('2', 'c', 40, -2), (NULL, 'd', 90, 90), ('3', 'e', NULL, 0)",
              "UPDATE CardTime SET fp2 = 41 WHERE CardTime = 'a'", "UPDATE CardTime SET IDCardNum = NULL WHERE CardTime = 'c'",
              "UPDATE CardTime SET IDCardNum = '4' WHERE CardTime = 'd'", "DELETE FROM CardTime WHERE CardTime = 'e'"}) {
            QVERIFY2(q.exec(QString::fromLatin1(sql)), sql);
            // After every statement the trigger-kept figures must equal a recount of the rows.
            QCOMPARE(scalar(counter).toString(), scalar(recount).toString());
        }
        QCOMPARE(scalar(counter).toString(), QStringLiteral("3 2 2 2 2"));
    }

    // A finger passes above 40, as the fingerprint window shows it; a file whose counter and
    // index still counted 40 as passed is brought in line.
    void passMarkOfAnEarlierFileRaised()
    {
        openStore();
        m_store->EnsureSchema();
        QStringList objects;
        QSqlQuery q(m_store->database());
        // In LIKE the underscore matches any single character, so CardTimeCount_% matches the
        // three CardTimeCount triggers but not the CardTimeCount table; with CardTime_Passed that
        // makes the 4 objects.
        QVERIFY(q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name LIKE 'CardTimeCount_%' "
                                      "OR name = 'CardTime_Passed'")));
        while (q.next())
            objects << q.value(0).toString().replace(QStringLiteral(">40"), QStringLiteral(">=40"));
        // The read statement is finished before the store is reset, so the connection closes with
        // nothing left running.
        q.finish();
        QCOMPARE(objects.size(), 4);
        m_store.reset();
        QStringList earlier = {QStringLiteral("DROP INDEX CardTime_Passed"), QStringLiteral("DROP TRIGGER CardTimeCountInsert"),
                               QStringLiteral("DROP TRIGGER CardTimeCountDelete"), QStringLiteral("DROP TRIGGER CardTimeCountUpdate"),
                               QStringLiteral("DROP TABLE CardTimeCount"),
                               QStringLiteral("CREATE TABLE CardTimeCount (tcount INTEGER NOT NULL, fp1c INTEGER NOT "
                                              "NULL, fp2c INTEGER NOT NULL, fp1p INTEGER NOT NULL, fp2p INTEGER NOT NULL)"),
                               QStringLiteral("INSERT INTO CardTimeCount VALUES (0, 0, 0, 0, 0)")};
        earlier += objects;
        // Under the old mark fp1 = 40 counts as passed, so the rebuilt counter starts at fp1p 1
        // and fp2p 1.
        earlier << QStringLiteral("INSERT INTO CardTime (IDCardNum, CardTime, fp1, fp2) VALUES ('1', 'a', 40, 41)");
        alterFile(earlier);
        openStore();
        QCOMPARE(scalar(QStringLiteral("SELECT fp1p || ' ' || fp2p FROM CardTimeCount")).toString(), QStringLiteral("1 1"));
        m_store->EnsureSchema();
        // EnsureSchema recounts under the current mark: both scores are at least 0, but only 41 is
        // above 40, giving "1 1 0 1".
        QCOMPARE(scalar(QStringLiteral("SELECT fp1c || ' ' || fp2c || ' ' || fp1p || ' ' || fp2p FROM CardTimeCount"))
                     .toString(),
                 QStringLiteral("1 1 0 1"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%>=40%'")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'CardTime_Passed' AND "
                                       "sql LIKE '%Fp1>40%'")).toInt(), 1);
        // New checks count by the same mark.
        CardRecordInput in = residentCard("11010519491231002X", QStringLiteral("张三"));
        in.fp1 = 40;
        in.fp2 = 40;
        QVERIFY(m_store->StoreCardRecord(in).checkStored);
        // A score of 40 on both fingers adds to both compared counts but to neither passed count:
        // "1 1 0 1" becomes "2 2 0 1".
        QCOMPARE(scalar(QStringLiteral("SELECT fp1c || ' ' || fp2c || ' ' || fp1p || ' ' || fp2p FROM CardTimeCount"))
                     .toString(),
                 QStringLiteral("2 2 0 1"));
    }

    void cardKindColumns_data()
    {
        QTest::addColumn<bool>("olderFile");
        QTest::newRow("shipped file") << false;
        QTest::newRow("file from before the columns") << true;
    }

    // The card's kind and the permit's fields: on the shipped file, and added to an older file whose
    // rows keep them empty.
    void cardKindColumns()
    {
        QFETCH(bool, olderFile);
        if (olderFile) {
            // Drops the three card-kind columns and adds a row before them, to stand for a file
            // made without those columns.
            alterFile({QStringLiteral("ALTER TABLE citizen DROP COLUMN CardType"),
                       QStringLiteral("ALTER TABLE citizen DROP COLUMN PassNum"),
                       QStringLiteral("ALTER TABLE citizen DROP COLUMN IssueCount"),
                       QStringLiteral("INSERT INTO citizen (IDCardNum, Name) VALUES ('11010519491231002X', 'old')")});
        }
        openStore();
        m_store->EnsureSchema();  // as the program does after opening
        // Ordered by cid, so the columns must also be added in this order.
        QCOMPARE(column(QStringLiteral("SELECT name FROM pragma_table_info('citizen') WHERE name IN "
                                       "('CardType', 'PassNum', 'IssueCount') ORDER BY cid")),
                 QStringList({QStringLiteral("CardType"), QStringLiteral("PassNum"), QStringLiteral("IssueCount")}));
        if (olderFile) {
            // The added columns leave the existing row NULL in all three.
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM citizen WHERE CardType IS NULL AND PassNum IS NULL "
                                           "AND IssueCount IS NULL")).toInt(), 1);
        }

        CardRecordInput permit = residentCard("810000199003070023", QStringLiteral("陈家明"));
        permit.folk.clear();
        permit.cardType = "J";
        permit.passNum = "H12345678";
        permit.issueCount = "00";
        QVERIFY(m_store->StoreCardRecord(permit).holderStored);
        CardRecordInput resident = residentCard("110101199003070024", QStringLiteral("张伟"));
        QVERIFY(m_store->StoreCardRecord(resident).holderStored);
        // In SQLite || yields NULL if any operand is NULL, so the resident's row only shows as
        // text if its empty CardType, PassNum and IssueCount were stored as '' rather than NULL.
        QCOMPARE(column(QStringLiteral("SELECT IDCardNum || '|' || CardType || '|' || PassNum || '|' || IssueCount || "
                                       "'|' || Folk FROM citizen WHERE Name <> 'old' ORDER BY IDCardNum")),
                 QStringList({QStringLiteral("110101199003070024|||") + QStringLiteral("|汉族"),
                              QStringLiteral("810000199003070023|J|H12345678|00|")}));
    }

    void storedHoldersSortByNameInPinyinOrder()
    {
        openStore();
        m_store->EnsureSchema();
        // zhang, chen, feng as stored; in code point order 冯 and 张 come before 陈
        const std::pair<const char*, const char*> holders[] = {
            {"11010519491231002X", "张三"}, {"110105194912310037", "陈红"}, {"110105194912310045", "冯伟"}};
        for (const auto& [number, name] : holders)
            QVERIFY(m_store->StoreCardRecord(residentCard(number, QString::fromUtf8(name))).holderStored);
        QSqlQuery q(m_store->database());
        // holderOrder gives the ORDER BY text for a column; the expected result runs 陈, 冯, 张 in
        // pinyin order rather than code point order.
        QVERIFY(q.exec(QStringLiteral("SELECT Name FROM citizen ORDER BY ") + CardStore::holderOrder(QStringLiteral("Name"), false)));
        QStringList names;
        while (q.next())
            names.append(q.value(0).toString());
        QCOMPARE(names, (QStringList{QStringLiteral("陈红"), QStringLiteral("冯伟"), QStringLiteral("张三")}));
        // the sort streams from the index instead of sorting the whole table
        QVERIFY(q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT Name FROM citizen ORDER BY ") +
                       CardStore::holderOrder(QStringLiteral("Name"), true)));
        QString plan;
        while (q.next())
            plan += q.value(3).toString() + QLatin1Char('\n');
        QVERIFY2(plan.contains(QLatin1String("citizen_NameKey")) && !plan.contains(QLatin1String("TEMP B-TREE")), qPrintable(plan));
    }

    void sameCardTwice_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        // Both rows store two reads of one card; the second row differs only in the case of the
        // final check letter.
        QTest::newRow("same number") << QByteArray("11010519491231002X") << QByteArray("11010519491231002X");
        // The holder lookup ignores letter case, as the query window's match does.
        QTest::newRow("lower-case x") << QByteArray("11010519491231002X") << QByteArray("11010519491231002x");
    }

    void sameCardTwice()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        openStore();
        CardRecordInput in = residentCard(first, QStringLiteral("张三"));
        in.photoFile = writePhoto(jpegBytes('a'));
        StoreOutcome out = m_store->StoreCardRecord(in);
        QVERIFY(out.ok && out.holderStored && out.photoStored && out.checkStored);
        // The working photo file is gone once stored.
        QVERIFY(!QFile::exists(in.photoFile));

        // 65 seconds later, so the second check time reads 14:23:38.
        m_clock->advanceMs(65 * 1000);
        in = residentCard(second, QStringLiteral("张三丰"));
        in.address = gbk(QStringLiteral("新住址"));
        in.photoFile = writePhoto(jpegBytes('b'));
        out = m_store->StoreCardRecord(in);
        QVERIFY(out.ok && out.holderStored && out.photoStored && out.checkStored);
        QVERIFY(!QFile::exists(in.photoFile));

        // The second read replaced name, address and photo in the single holder row instead of
        // adding one.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM citizen")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT Name FROM citizen")).toString(), QStringLiteral("张三丰"));
        QCOMPARE(scalar(QStringLiteral("SELECT Address FROM citizen")).toString(), QStringLiteral("新住址"));
        QCOMPARE(scalar(QStringLiteral("SELECT Photo FROM citizen")).toByteArray(), jpegBytes('b'));
        // Each read adds its own check row, ordered by ID in the order stored.
        QCOMPARE(column(QStringLiteral("SELECT CardTime FROM CardTime ORDER BY ID")),
                 QStringList({QStringLiteral("2013-08-29 14:22:33"), QStringLiteral("2013-08-29 14:23:38")}));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM CheckOne")).toInt(), 1);
        // SeekOut shows the later of the two check times.
        QCOMPARE(scalar(QStringLiteral("SELECT CheckTime FROM SeekOut")).toString(),
                 QStringLiteral("2013-08-29 14:23:38"));
        QCOMPARE(m_store->holderCount(), qint64(1));
        // The refresh hook gets each number as it was read, the lower-case x included.
        QCOMPARE(m_refreshed, QStringList({QString::fromLatin1(first), QString::fromLatin1(second)}));
    }

    void recordLimitWarning()
    {
        openStore();
        // With the limit at 3, the third store is the first to warn; the fourth repeats the first
        // number and still warns.
        const QByteArray numbers[] = {"110105194912310021", "110105194912310048", "110105194912310064",
                                      "110105194912310021"};
        QList<bool> warned;
        for (const QByteArray& n : numbers) {
            CardRecordInput in = residentCard(n, QStringLiteral("李四"));
            in.maxRecord = 3;
            const StoreOutcome out = m_store->StoreCardRecord(in);
            QVERIFY(out.ok && out.checkStored);
            warned << out.limitReached;
        }
        // The count includes the row just stored; the fourth read of a known holder warns again.
        QCOMPARE(warned, QList<bool>({false, false, true, true}));
        // Only the two reads that reached the limit called the handler.
        QCOMPARE(m_warnings.size(), 2);
        QCOMPARE(m_warnings[0].message,
                 QStringLiteral("身份证数据已经超过3条,\n\r请备份数据然后清空数据表，以保证验证身份证的速度！"));
        QCOMPARE(m_warnings[0].status,
                 QStringLiteral("身份证数已经超过3条,请备份数据然后清空数据表，以保证验证速度！"));
        QCOMPARE(QString::fromUtf8(CardStore::RecordLimitCaption), QStringLiteral("警告信息"));
        // All four reads wrote a check row, the repeated number included.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM CardTime")).toInt(), 4);
    }

    void rowContents_data()
    {
        QTest::addColumn<bool>("foreigner");
        QTest::addColumn<bool>("withPhoto");
        QTest::addColumn<int>("fp1");
        QTest::addColumn<int>("fp2");
        // Scores: -1 and -2 as the row names say, 0 and 100 as the ends of the range; all must
        // come back as stored integers.
        QTest::newRow("resident, no photo file, no comparison") << false << false << -1 << -1;
        QTest::newRow("resident, comparison broken off and a score") << false << true << -2 << 73;
        QTest::newRow("foreigner, scores at both ends") << true << true << 0 << 100;
    }

    void rowContents()
    {
        QFETCH(bool, foreigner);
        QFETCH(bool, withPhoto);
        QFETCH(int, fp1);
        QFETCH(int, fp2);
        openStore();
        CardRecordInput in = residentCard("11010519491231002X", QStringLiteral("王五"));
        if (foreigner) {
            // A foreign number containing letters, with folk and address cleared.
            in.idCardNum = "CAN110073254018";
            in.sex = gbk(QStringLiteral("男/M"));
            in.folk.clear();
            in.address.clear();
            in.englishName = "O'BRIEN, JOHN";  // the apostrophe a pasted statement would choke on
            in.nation = gbk(QStringLiteral("加拿大/CAN"));
            in.issueOrgan = gbk(QStringLiteral("公安部/Ministry of Public Securty"));
        }
        // The largest 32-bit unsigned value; ControlNum must read "4294967295-7", so it is written
        // unsigned, not wrapped to a negative number.
        in.samPart1 = 4294967295u;
        in.samPart2 = 7;
        in.fp1 = fp1;
        in.fp2 = fp2;
        // The path is always set; without withPhoto no file exists there and the store must report
        // no photo stored and leave Photo NULL.
        in.photoFile = m_dir->filePath(QStringLiteral("work.jpg"));
        if (withPhoto)
            writePhoto(jpegBytes('c'));
        const StoreOutcome out = m_store->StoreCardRecord(in);
        QVERIFY(out.ok && out.holderStored && out.checkStored);
        QCOMPARE(out.photoStored, withPhoto);

        QSqlQuery q(m_store->database());
        QVERIFY(q.exec(QStringLiteral("SELECT IDCardNum, Name, sex, Folk, BirthDay, Address, NewAddress, IssueOrgan, "
                                      "AvailabilityBegin, AvailabilityEnd, ControlNum, englishName, nation, "
                                      "Photo IS NULL, typeof(Folk) FROM citizen")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString::fromLatin1(in.idCardNum));
        QCOMPARE(q.value(1).toString(), QStringLiteral("王五"));
        QCOMPARE(q.value(2).toString(), Gbk::toUnicode(in.sex));
        QCOMPARE(q.value(4).toString(), QStringLiteral("1949-12-31"));
        // NewAddress is not set by the input and comes back empty.
        QCOMPARE(q.value(6).toString(), QString());
        QCOMPARE(q.value(7).toString(), Gbk::toUnicode(in.issueOrgan));
        QCOMPARE(q.value(9).toString(), QStringLiteral("长期"));
        QCOMPARE(q.value(10).toString(), QStringLiteral("4294967295-7"));
        QCOMPARE(q.value(11).toString(), foreigner ? QStringLiteral("O'BRIEN, JOHN") : QString());
        QCOMPARE(q.value(12).toString(), foreigner ? QStringLiteral("加拿大/CAN") : QString());
        QCOMPARE(q.value(13).toBool(), !withPhoto);
        QCOMPARE(q.value(14).toString(), QStringLiteral("text"));  // an empty field is '', not NULL

        QVERIFY(q.exec(QStringLiteral("SELECT IDCardNum, fp1, fp2, typeof(fp1) FROM CardTime")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString::fromLatin1(in.idCardNum));
        QCOMPARE(q.value(1).toInt(), fp1);
        QCOMPARE(q.value(2).toInt(), fp2);
        // A score is stored as an integer, not text.
        QCOMPARE(q.value(3).toString(), QStringLiteral("integer"));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("fixture");
        // ok false means the error goes to the general error handler; warned means the record
        // count ran.
        QTest::addColumn<bool>("ok");  // false: the error goes to the general error handler
        QTest::addColumn<int>("holders");
        QTest::addColumn<int>("checks");
        QTest::addColumn<bool>("warned");  // the count ran
        // With SeekOut dropped and citizen renamed, the store cannot even check whether the holder
        // exists, so nothing is written.
        QTest::newRow("presence query fails")
            << QStringList({QStringLiteral("DROP VIEW SeekOut"), QStringLiteral("ALTER TABLE citizen RENAME TO c2")})
            << false << 0 << 0 << false;
        QTest::newRow("holder insert fails: check row still written")
            << QStringList({QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON citizen "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")})
            << true << 0 << 1 << false;
        // The photo update failing undoes the holder's insert; the check row is still written.
        QTest::newRow("photo update fails: holder rolled back, check row written")
            << QStringList({QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF Photo ON citizen "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")})
            << true << 0 << 1 << false;
        // The check's insert fails while ok stays true and the error empty; the holder is kept and
        // the count, limit 1, still warns.
        QTest::newRow("check insert fails silently")
            << QStringList({QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CardTime "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")})
            << true << 1 << 0 << true;
    }

    void failures()
    {
        QFETCH(QStringList, fixture);
        QFETCH(bool, ok);
        QFETCH(int, holders);
        QFETCH(int, checks);
        QFETCH(bool, warned);
        // Changed behind the open store: a file without its tables is not opened at all.
        openStore();
        // Applied through a second connection while the store is open, since a file already
        // lacking its tables would be refused at open.
        alterFile(fixture);
        CardRecordInput in = residentCard("11010519491231002X", QStringLiteral("赵六"));
        in.maxRecord = 1;
        in.photoFile = writePhoto(jpegBytes('d'));
        const StoreOutcome out = m_store->StoreCardRecord(in);
        QCOMPARE(out.ok, ok);
        // The error text is empty exactly when ok is true.
        QCOMPARE(out.error.isEmpty(), ok);
        QVERIFY(!QFile::exists(in.photoFile));  // the working file goes in every case
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM CardTime")).toInt(), checks);
        if (ok) {
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM citizen")).toInt(), holders);
            QCOMPARE(out.checkStored, checks == 1);
            QCOMPARE(m_warnings.size(), warned ? 1 : 0);
            // When the store got past the presence query, the refresh hook ran once whatever then
            // failed.
            QCOMPARE(m_refreshed.size(), 1);
        } else {
            QVERIFY(m_refreshed.isEmpty());
        }
    }

    // A rewrite of a holder that fails half way leaves the holder as it was, photo included.
    void failedRewriteKeepsTheHolder_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("insert refused") << QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON citizen BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QTest::newRow("photo refused") << QStringLiteral(
            "CREATE TRIGGER refuse BEFORE UPDATE OF Photo ON citizen BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    void failedRewriteKeepsTheHolder()
    {
        QFETCH(QString, fixture);
        const QByteArray number("11010519491231002X");
        openStore();
        CardRecordInput first = residentCard(number, QStringLiteral("赵六"));
        first.photoFile = writePhoto(jpegBytes('o'));
        QVERIFY(m_store->StoreCardRecord(first).photoStored);
        // Closed before the refusing trigger is added, then reopened so the store works on the
        // changed file.
        m_store.reset();
        alterFile({fixture});
        openStore();

        CardRecordInput again = residentCard(number, QStringLiteral("赵新"));
        again.photoFile = writePhoto(jpegBytes('n'));
        const StoreOutcome out = m_store->StoreCardRecord(again);
        QVERIFY(out.ok);
        // ok stays true though the rewrite failed, and the check row is still stored.
        QVERIFY(!out.holderStored);
        QVERIFY(out.checkStored);
        QCOMPARE(column(QStringLiteral("SELECT Name FROM citizen")), QStringList{QStringLiteral("赵六")});
        // The first photo, filled with 'o', survives the refused rewrite.
        QCOMPARE(scalar(QStringLiteral("SELECT Photo FROM citizen")).toByteArray(), jpegBytes('o'));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM CardTime")).toInt(), 2);
        QCOMPARE(m_store->holderCount(), qint64(1));
    }

    // Killed between the holder's delete and its insert: the holder is still there afterwards.
    void killDuringRewriteKeepsTheHolder()
    {
        const QByteArray number("11010519491231002X");
        openStore();
        // The first read stores the holder under the old name with no photo.
        QVERIFY(m_store->StoreCardRecord(residentCard(number, QStringLiteral("赵六"))).holderStored);
        m_store.reset();
        // The insert hangs (a join of the region table with itself three times) until the kill.
        alterFile({QStringLiteral("CREATE TRIGGER hang BEFORE INSERT ON citizen "
                                  "BEGIN SELECT COUNT(*) FROM AllID a, AllID b, AllID c; END")});
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(HangChildEnv), m_dir->path());
        child.setProcessEnvironment(env);
        // The test binary itself, which runs as runHangChild because HangChildEnv is set.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        // The child prints "storing" and flushes just before its store; output is collected across
        // polls, for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("storing"), 10000);
        QTest::qWait(500);  // the delete is done, the insert's trigger is running
        // Still running, so the kill lands while the rewrite is unfinished.
        QCOMPARE(child.state(), QProcess::Running);
        child.kill();
        QVERIFY(child.waitForFinished());

        // This is the first connection after the kill; SQLite discards the killed child's
        // unfinished transaction when the file is next opened.
        alterFile({QStringLiteral("DROP TRIGGER hang")});
        openStore();
        QCOMPARE(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(column(QStringLiteral("SELECT Name FROM citizen")), QStringList{QStringLiteral("赵六")});
        QCOMPARE(m_store->holderCount(), qint64(1));
    }

    void holderCountStaysExact()
    {
        openStore();
        // Three holders stored through the store, so the counter starts at 3.
        for (const QByteArray n : {"110105194912310021", "110105194912310048", "110105194912310064"})
            QVERIFY(m_store->StoreCardRecord(residentCard(n, QStringLiteral("钱七"))).ok);
        const QString exact = QStringLiteral("SELECT COUNT(IDCardNum) FROM citizen");
        // COUNT(IDCardNum) goes 3, 2, 4, 2, 0: the NULL row, then one number cleared, then both
        // NULL rows set to X, both deleted, and finally all rows gone.
        const QStringList changes = {
            QStringLiteral("INSERT INTO citizen (IDCardNum) VALUES (NULL)"),
            QStringLiteral("UPDATE citizen SET IDCardNum = NULL WHERE IDCardNum = '110105194912310021'"),
            QStringLiteral("UPDATE citizen SET IDCardNum = 'X' WHERE IDCardNum IS NULL"),
            QStringLiteral("DELETE FROM citizen WHERE IDCardNum = 'X'"),
            QStringLiteral("Delete From Citizen"),  // the clearing of the backup dialog
        };
        QSqlQuery q(m_store->database());
        for (const QString& change : changes) {
            QVERIFY2(q.exec(change), qPrintable(q.lastError().text()));
            QCOMPARE(m_store->holderCount(), scalar(exact).toLongLong());
        }
        QCOMPARE(m_store->holderCount(), qint64(0));
    }

    void loadFileIntoBlob()
    {
        QByteArray field("old");
        // A null device fails.
        QVERIFY(!LoadFileIntoBlob(nullptr, &field));
        QBuffer buffer;
        buffer.setData(jpegBytes('e'));
        QVERIFY(!LoadFileIntoBlob(&buffer, &field));  // not open
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // A null field fails.
        QVERIFY(!LoadFileIntoBlob(&buffer, nullptr));
        QVERIFY(buffer.seek(100));
        // Reading from position 100 would lose the header; the whole buffer must come back.
        QVERIFY(LoadFileIntoBlob(&buffer, &field));  // from the start, whatever the position
        QCOMPARE(field, jpegBytes('e'));
    }

    // The backup copies qlid.mdb alone: after the checkpoint while open, and after close, the
    // file by itself holds every stored row.
    void fileAloneHoldsStoredRows()
    {
        openStore();
        for (const QByteArray n : {"110105194912310021", "110105194912310048"})
            QVERIFY(m_store->StoreCardRecord(residentCard(n, QStringLiteral("周九"))).checkStored);
        QString error;
        // Checkpointing first puts every stored row into the main file, so copying qlid.mdb alone
        // is enough.
        QVERIFY2(m_store->checkpointForCopy(&error), qPrintable(error));
        const QString copy = m_dir->filePath(QStringLiteral("copy.mdb"));
        QVERIFY(QFile::copy(dbFile(), copy));
        m_store->close();
        // Closing leaves no write-ahead log beside the file.
        QVERIFY(!QFile::exists(dbFile() + QStringLiteral("-wal")));

        for (const QString& file : {copy, dbFile()}) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
                db.setDatabaseName(file);
                // Read-only, so opening the copy and the original for the check changes neither.
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY2(q.exec(QStringLiteral("SELECT COUNT(*) FROM CardTime")) && q.next(),
                         qPrintable(q.lastError().text()));
                QCOMPARE(q.value(0).toInt(), 2);
                if (file == dbFile()) {  // back to a self-contained rollback-journal file
                    QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
                    QCOMPARE(q.value(0).toString(), QStringLiteral("delete"));
                }
            }
            // The inner block has destroyed db and q, so the named connection can be removed
            // without a warning.
            QSqlDatabase::removeDatabase(QStringLiteral("copy"));
        }
    }

    void copyForBackup()
    {
        openStore();
        for (const QByteArray n : {"110105194912310021", "110105194912310048", "110105194912310064"})
            QVERIFY(m_store->StoreCardRecord(residentCard(n, QStringLiteral("吴十"))).checkStored);
        // A grid still reading the main connection does not hold the copy up.
        QSqlQuery grid(m_store->database());
        QVERIFY(grid.exec(QStringLiteral("SELECT * FROM SeekOut")) && grid.next());
        const QString copy = m_dir->filePath(QStringLiteral("backup.mdb"));
        QString error;
        QVERIFY2(m_store->copyFileTo(copy, &error), qPrintable(error));
        // A second copy to the same path is refused instead of overwriting it.
        QVERIFY(!m_store->copyFileTo(copy, &error));  // never over an existing file
        QVERIFY(QFile::exists(copy));
        // A target folder that does not exist fails, and the error names the target file.
        QVERIFY(!m_store->copyFileTo(m_dir->filePath(QStringLiteral("no/such/folder/b.mdb")), &error));
        QVERIFY(error.contains(QStringLiteral("b.mdb")));
        // The grid's statement is finished before the backup is opened.
        grid.finish();

        CardStore backup;
        // openFile opens a given path instead of the program folder's file.
        QVERIFY2(backup.openFile(copy, &error), qPrintable(error));
        QSqlQuery q(backup.database());
        QVERIFY(q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM CardTime), (SELECT COUNT(*) FROM SeekOut), "
                                      "(SELECT COUNT(*) FROM AllID)")) && q.next());
        QCOMPARE(q.value(0).toInt(), 3);
        QCOMPARE(q.value(1).toInt(), 3);
        QVERIFY(q.value(2).toInt() > 6500);
        // The holder count in the copy is 3, the same as in the main file.
        QCOMPARE(backup.holderCount(), qint64(3));
    }

    // A program killed in the middle of storing leaves a sound file that holds every check it
    // had reported stored. (Power loss is covered by the journal and sync settings, which a
    // test here cannot cut.)
    void survivesKillWhileStoring()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(CrashChildEnv), m_dir->path());
        child.setProcessEnvironment(env);
        // The test binary itself, which runs as runCrashChild because CrashChildEnv is set.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray reported;
        // Kill it at some moment after it has stored a few.
        QTRY_VERIFY_WITH_TIMEOUT((reported += child.readAllStandardOutput()).count('\n') >= 20, 20000);
        // A short pause so the kill falls at some point within the child's store loop.
        QTest::qWait(37);
        child.kill();  // SIGKILL; nothing when the child has ended already
        QVERIFY(child.waitForFinished());
        // Lines written before the kill may still be waiting in the pipe.
        reported += child.readAllStandardOutput();

        openStore();
        QCOMPARE(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const QStringList stored = column(QStringLiteral("SELECT IDCardNum FROM CardTime"));
        const QList<QByteArray> lines = reported.split('\n');
        for (const QByteArray& line : lines) {
            // Each reported number, including one reported just before the kill, must have its
            // check row in the file.
            if (!line.isEmpty())
                QVERIFY2(stored.contains(QString::fromLatin1(line)), line.constData());
        }
        // The trigger-kept count must agree with a recount of the holders with a number.
        QCOMPARE(m_store->holderCount(), scalar(QStringLiteral("SELECT COUNT(IDCardNum) FROM citizen")).toLongLong());
    }
};

// The child of survivesKillWhileStoring: stores cards until killed, printing each number once its
// check was reported stored.
static int runCrashChild(const QString& folder)
{
    // The child gets the folder from the environment and opens the same file the parent opens
    // later.
    ProgramFolder::setPath(folder);
    CardStore store;
    if (!store.open())
        return 1;
    for (int i = 0;; ++i) {
        // The numbers cycle through 50 values, e.g. i = 53 gives 100000000000000003, so after the
        // first 50 stores every read rewrites a known holder.
        CardRecordInput in = residentCard(QByteArray::number(100000000000000000LL + i % 50), QStringLiteral("孙八"));
        in.photoFile = folder + QStringLiteral("/child.jpg");
        // A fresh photo file each round, filled with 'a' plus i mod 26, because a store removes
        // the working file.
        QFile f(in.photoFile);
        if (f.open(QIODevice::WriteOnly))
            f.write(jpegBytes(char('a' + i % 26)));
        f.close();
        // Printed only when the check is reported stored, then flushed, so the parent sees each
        // line before the kill and can hold the file to it.
        if (store.StoreCardRecord(in).checkStored) {
            std::printf("%s\n", in.idCardNum.constData());
            std::fflush(stdout);
        }
    }
}

// The child of killDuringRewriteKeepsTheHolder: stores the holder again, says so, and hangs in
// the insert's trigger until killed.
static int runHangChild(const QString& folder)
{
    ProgramFolder::setPath(folder);
    CardStore store;
    if (!store.open())
        return 1;
    // Flushed before the store so the parent sees "storing" while the insert's trigger blocks.
    std::printf("storing\n");
    std::fflush(stdout);
    // Blocks in the hang trigger; in the test the process is killed here.
    store.StoreCardRecord(residentCard("11010519491231002X", QStringLiteral("赵新")));
    return 0;
}

int main(int argc, char** argv)
{
    // The application object comes first; QProcess, QTest and the Qt SQL plugins used in the tests
    // run under it.
    QCoreApplication app(argc, argv);
    // The child modes are checked before the suite, so a child runs only its loop.
    const QString crashFolder = qEnvironmentVariable(CrashChildEnv);
    if (!crashFolder.isEmpty())
        return runCrashChild(crashFolder);
    const QString hangFolder = qEnvironmentVariable(HangChildEnv);
    if (!hangFolder.isEmpty())
        return runHangChild(hangFolder);
    StoreTest test;
    // Runs the private slots with the command-line arguments and returns the number of failures.
    return QTest::qExec(&test, argc, argv);
}

#include "StoreTest.moc"
