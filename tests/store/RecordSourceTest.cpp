// What the query window, the export and the reports read of the store, asked by name: rows,
// counts, figures, the latest check, emptying, and backups opened read-only. Against a copy of the
// shipped qlid.mdb holding three holders stored as the read cycle stores them.
#include "BackupFile.h"
#include "CardStore.h"
#include "Clock.h"
#include "Gbk.h"
#include "RecordSource.h"
#include "RowCursor.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct Stored {
    const char* number;
    const char16_t* name;
    const char* birth;
    const char* checkTime;
    int fp1;
    int fp2;
};

// In this order; 张伟 is checked twice, the later check with the first finger passed.
const Stored Checks[] = {
    {"110101198001010011", u"张伟", "1980-03-03", "2013-01-01 08:00:00", -1, -1},
    {"110101198001010011", u"张伟", "1980-03-03", "2013-02-02 08:00:00", 41, 40},
    {"110101199001010022", u"陈红", "1970-01-01", "2013-03-03 08:00:00", 0, -1},
    {"110101197001010033", u"冯伟", "1990-05-05", "2013-04-04 08:00:00", -1, 90},
};
// The card numbers sort Feng, Zhang, Chen, while the birthdays sort Chen (1970), Zhang (1980),
// Feng (1990), so a birthday sort and a card-number order give different expected lists.
const QString Zhang = QStringLiteral("110101198001010011");
const QString Chen = QStringLiteral("110101199001010022");
const QString Feng = QStringLiteral("110101197001010033");

// One stored check as the fixture describes it: the holder's card number, name in UTF-16,
// birthday, the check's time and the two finger scores. A score of -1 marks a finger that was not
// compared.
QByteArray photoOf(const QString& number)
{
    // The explicit lengths keep the embedded zero byte, which a plain char* constructor would stop
    // at. Each holder's photo is then distinct and carries bytes past a zero, so comparing a
    // returned photo to this value shows the blob came back whole.
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + number.toLatin1() + QByteArray("\0\xFF\xD9", 3);
}

}  // namespace

// Lets QTest::addColumn<RecordQuery> and QFETCH carry RecordQuery values through the data rows.
Q_DECLARE_METATYPE(RecordQuery)

class RecordSourceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Opened fresh on a copy in init. cleanup resets it before the temporary directory, so the
    // file is closed before the directory is removed.
    std::unique_ptr<CardStore> m_store;

    // Every file a test makes lives in its own temporary directory, which is removed after each
    // test.
    QString path(const char* name) const { return m_dir->filePath(QString::fromLatin1(name)); }

    // A copy of the shipped file (with statements of another program run on it).
    QString shippedCopy(const char* name, const QStringList& statements = {})
    {
        const QString file = path(name);
        // No test can run without the copy, so a failed copy aborts the whole run rather than one
        // test.
        if (!QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file))
            qFatal("cannot copy the shipped qlid.mdb");
        // QFile::copy carries the source's permissions over, so owner read and write are set to
        // let the store open the copy for writing.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        // An empty list leaves the copy exactly as shipped.
        alter(file, statements);
        return file;
    }

    // Runs statements through a separate connection named "other", standing in for another
    // program. Any failing statement aborts the run, because the fixture it sets up would be
    // wrong.
    static void alter(const QString& file, const QStringList& statements)
    {
        {
            // The inner block ends the QSqlDatabase and QSqlQuery handles before removeDatabase
            // below. Removing a connection that is still referenced makes Qt warn that it is in
            // use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(file);
            if (!db.open())
                qFatal("cannot open %s", qPrintable(file));
            QSqlQuery q(db);
            for (const QString& s : statements) {
                if (!q.exec(s))
                    qFatal("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    // One column of the rows a query gives.
    static QStringList column(const RecordSource& source, const RecordQuery& query, int maxRows, const char* field,
                              QString* error = nullptr)
    {
        RowCursor rows;
        // A refused query yields the single "<failed>" entry, which the data rows use as their
        // mark for a refusal.
        if (!source.open(query, maxRows, &rows, error))
            return {QStringLiteral("<failed>")};
        // The column is looked up by name in the cursor's fields, so the position a query gives it
        // does not matter.
        const int at = rows.fields().indexOf(QString::fromLatin1(field));
        QStringList values;
        while (rows.next())
            values << rows.value(at).toString();
        return values;
    }

private slots:
    // Every test starts from a fresh copy holding four checks of three holders, each stored
    // through StoreCardRecord as a read would store it. The name is converted to GBK before
    // storing.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<CardStore>();
        QString error;
        QVERIFY2(m_store->openFile(shippedCopy("qlid.mdb"), &error), qPrintable(error));
        m_store->EnsureSchema();
        for (const Stored& s : Checks) {
            CardRecordInput in;
            in.idCardNum = s.number;
            in.name = Gbk::fromUnicode(QString::fromUtf16(s.name));
            in.birthDay = s.birth;
            in.checkTime = QString::fromLatin1(s.checkTime);
            in.photo = photoOf(QString::fromLatin1(s.number));
            in.fp1 = s.fp1;
            in.fp2 = s.fp2;
            in.maxRecord = 5000;
            const StoreOutcome out = m_store->StoreCardRecord(in);
            // Zhang's second check must also report holderStored, so storing a holder that already
            // exists counts as stored.
            QVERIFY2(out.ok && out.holderStored && out.checkStored, qPrintable(out.error));
        }
    }

    void cleanup()
    {
        m_store.reset();
        m_dir.reset();
    }

    // Each row gives a query, a row cap, the field to read and the values expected in that field,
    // in order.
    void rowsOfEachQuery_data()
    {
        QTest::addColumn<RecordQuery>("query");
        QTest::addColumn<int>("maxRows");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("expected");  // {"<failed>"}: the query is refused
        // A cap of 0 returns all three holders in stored order. The next row's cap of 2 keeps only
        // the first two.
        QTest::newRow("holders as stored") << RecordQuery::holders() << 0 << "IDCardNum" << QStringList{Zhang, Chen, Feng};
        QTest::newRow("holders capped") << RecordQuery::holders() << 2 << "IDCardNum" << QStringList{Zhang, Chen};
        QTest::newRow("by birthday") << RecordQuery::holdersSorted(QStringLiteral("BirthDay"), false) << 0 << "IDCardNum"
                                     << QStringList{Chen, Zhang, Feng};
        // The field is given in lower case here and is still accepted. Descending by birthday
        // gives Feng (1990) and Zhang (1980), and the cap of 2 drops Chen.
        QTest::newRow("by birthday, descending, capped")
            << RecordQuery::holdersSorted(QStringLiteral("birthday"), true) << 2 << "IDCardNum" << QStringList{Feng, Zhang};
        // Pinyin order is chen < feng < zhang, so the names come back in that order, not in the
        // order they were stored.
        QTest::newRow("by name: pinyin") << RecordQuery::holdersSorted(QStringLiteral("Name"), false) << 0 << "Name"
                                         << QStringList{QStringLiteral("陈红"), QStringLiteral("冯伟"), QStringLiteral("张伟")};
        QTest::newRow("by name: pinyin, descending")
            << RecordQuery::holdersSorted(QStringLiteral("Name"), true) << 0 << "Name"
            << QStringList{QStringLiteral("张伟"), QStringLiteral("冯伟"), QStringLiteral("陈红")};
        // With the third argument false, the expected order is the order of the stored name bytes,
        // which differs from pinyin.
        QTest::newRow("by name without keys: code order")
            << RecordQuery::holdersSorted(QStringLiteral("Name"), false, false) << 0 << "Name"
            << QStringList{QStringLiteral("冯伟"), QStringLiteral("张伟"), QStringLiteral("陈红")};
        // The sort field is a name, never statement text.
        QTest::newRow("unknown sort field")
            << RecordQuery::holdersSorted(QStringLiteral("Name; DELETE FROM citizen"), false) << 0 << "Name"
            << QStringList{QStringLiteral("<failed>")};
        // Zhang has two checks. The February one comes first because the newest check leads.
        QTest::newRow("checks, latest first") << RecordQuery::checksOf(Zhang) << 0 << "CardTime"
                                              << QStringList{QStringLiteral("2013-02-02 08:00:00"),
                                                             QStringLiteral("2013-01-01 08:00:00")};
        // An empty number is not refused: the query runs and simply matches nothing.
        QTest::newRow("checks of nobody") << RecordQuery::checksOf(QString()) << 0 << "CardTime" << QStringList{};
        // The quote text is matched as a literal card number, so it finds no rows instead of
        // widening the condition.
        QTest::newRow("checks: the number is bound")
            << RecordQuery::checksOf(QStringLiteral("' OR ''='")) << 0 << "CardTime" << QStringList{};
        QTest::newRow("photo") << RecordQuery::photoOf(Chen) << 0 << "IDCardNum" << QStringList{Chen};
        // in card-number order: 冯伟, 张伟, 陈红
        QTest::newRow("export: latest check of each")
            << RecordQuery::holderExport() << 0 << "CheckTime"
            << QStringList{QStringLiteral("2013-04-04 08:00:00"), QStringLiteral("2013-02-02 08:00:00"),
                           QStringLiteral("2013-03-03 08:00:00")};
        // Only numbers below "110101199" are kept. "1101011970…" and "1101011980…" compare lower,
        // but Chen's "1101011990…" shares the whole prefix and is longer, so it compares higher
        // and is left out.
        QTest::newRow("export below a card number")
            << RecordQuery::holderExport(QStringLiteral("110101199")) << 0 << "IDCardNum" << QStringList{Feng, Zhang};
        // A default-constructed query asks for nothing and must be refused.
        QTest::newRow("nothing asked") << RecordQuery() << 0 << "IDCardNum" << QStringList{QStringLiteral("<failed>")};
    }
    void rowsOfEachQuery()
    {
        QFETCH(RecordQuery, query);
        QFETCH(int, maxRows);
        QFETCH(QString, field);
        QFETCH(QStringList, expected);
        QString error;
        QCOMPARE(column(m_store->records(), query, maxRows, qPrintable(field), &error), expected);
        // The error text is set exactly when the query is refused, and left empty on success,
        // including success with no rows.
        QCOMPARE(error.isEmpty(), expected != QStringList{QStringLiteral("<failed>")});
    }

    // Feng's photo must come back as exactly one row, byte for byte, including the zero byte in
    // the middle.
    void photoComesBackWhole()
    {
        RowCursor rows;
        QVERIFY(m_store->records().open(RecordQuery::photoOf(Feng), 0, &rows));
        QVERIFY(rows.next());
        QCOMPARE(rows.value(rows.fields().indexOf(QStringLiteral("Photo"))).toByteArray(), photoOf(Feng));
        QVERIFY(!rows.next());
    }

    // The status line's figures, from the counter tables the store keeps or, in a file without
    // them (a backup of an older version), counted: the same either way.
    void counts_data()
    {
        // keptFigures chooses between the counter tables and counting rows. dropCounters removes
        // the counter tables first, so the last row asks for kept figures from a file that has
        // none.
        QTest::addColumn<bool>("keptFigures");
        QTest::addColumn<bool>("dropCounters");
        QTest::newRow("kept figures") << true << false;
        QTest::newRow("counted") << false << false;
        QTest::newRow("file without counters") << true << true;
    }
    void counts()
    {
        QFETCH(bool, keptFigures);
        QFETCH(bool, dropCounters);
        RecordSource source = m_store->records();
        if (dropCounters) {
            // The store is closed before the tables are dropped, so its connection does not hold
            // the file while "other" alters it.
            m_store.reset();
            alter(path("qlid.mdb"), {QStringLiteral("DROP TABLE CitizenCount"), QStringLiteral("DROP TABLE CardTimeCount")});
            alter(path("qlid.mdb"), {});
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
            db.setDatabaseName(path("qlid.mdb"));
            QVERIFY(db.open());
            // The source now reads through a plain connection, not the store's own.
            source = RecordSource::ofConnection(QStringLiteral("plain"));
        }
        qint64 holders = -1, checks = -1;
        QString error;
        QVERIFY2(source.count(RecordCount::Holders, &holders, &error, keptFigures), qPrintable(error));
        QVERIFY2(source.count(RecordCount::Checks, &checks, &error, keptFigures), qPrintable(error));
        // Three holders, but four checks, because Zhang was checked twice.
        QCOMPARE(holders, 3);
        QCOMPARE(checks, 4);
        if (dropCounters) {
            QSqlDatabase::database(QStringLiteral("plain"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("plain"));
        }
    }

    void countOfAClosedSourceFails()
    {
        // The preset 7 is not a valid result, so a value left over from a failed count could not
        // pass for a real count.
        qint64 n = 7;
        QString error;
        // A default RecordSource has no connection: counting and opening rows must both fail, and
        // the count must give an error text.
        QVERIFY(!RecordSource().count(RecordCount::Holders, &n, &error));
        QVERIFY(!error.isEmpty());
        RowCursor rows;
        QVERIFY(!RecordSource().open(RecordQuery::holders(), 0, &rows, &error));
    }

    // A score of 0 or more is a compared finger, above 40 a passed one.
    void statisticsFigures()
    {
        CheckFigures f;
        QString error;
        QVERIFY2(m_store->records().checkFigures(&f, &error), qPrintable(error));
        QCOMPARE(f.holders, 3);
        QCOMPARE(f.checks, 4);
        QCOMPARE(f.fp1Compared, 2);  // 41 and 0
        QCOMPARE(f.fp2Compared, 2);  // 40 and 90
        QCOMPARE(f.fp1Passed, 1);    // 41
        QCOMPARE(f.fp2Passed, 1);    // 90; 40 is no pass
        // Every holder has a compared finger (Zhang 41/40, Chen 0, Feng 90). Only Zhang (41) and
        // Feng (90) passed, because Chen's 0 is compared but not above 40.
        QCOMPARE(f.holdersCompared, 3);
        QCOMPARE(f.holdersPassed, 2);
    }

    void latestCheck_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("time");  // empty: none stored
        QTest::newRow("checked twice") << Zhang << "2013-02-02 08:00:00";
        QTest::newRow("checked once") << Feng << "2013-04-04 08:00:00";
        QTest::newRow("not stored") << "110101200001010044" << "";
    }
    void latestCheck()
    {
        QFETCH(QString, number);
        QFETCH(QString, time);
        StoredCheck c;
        // The error is preset so the test shows latestCheck clears it, even when no check is
        // found.
        QString error = QStringLiteral("stale");
        QCOMPARE(m_store->records().latestCheck(number, &c, &error), !time.isEmpty());
        QVERIFY(error.isEmpty());  // none stored is no error
        if (time.isEmpty())
            return;
        // For a stored holder, the latest check comes back with its number, its time and the photo
        // stored with it.
        QCOMPARE(c.cardNum, number);
        QCOMPARE(c.cardTime, time);
        QCOMPARE(c.photo, photoOf(number));
        QCOMPARE(c.controlNum, QStringLiteral("0-0"));
    }

    // The cached counts of the query window are reused only while this marker stays.
    void changeStampMovesWithEveryWrite()
    {
        const RecordSource source = m_store->records();
        const QString before = source.changeStamp();
        QVERIFY(!before.isEmpty());
        QCOMPARE(source.changeStamp(), before);
        // The delete goes through another connection and removes Zhang's January check, since
        // "2013-01-01" sorts before "2013-02-01". The stamp must still change for a write made
        // outside the store.
        alter(path("qlid.mdb"), {QStringLiteral("DELETE FROM CardTime WHERE CardTime < '2013-02-01'")});
        const QString afterOther = source.changeStamp();
        QVERIFY(afterOther != before);
        CardRecordInput in;
        in.idCardNum = "110101200001010044";
        in.maxRecord = 5000;
        // An input with only a card number and maxRecord still stores a check, and that write
        // moves the stamp as well.
        QVERIFY(m_store->StoreCardRecord(in).checkStored);
        QVERIFY(source.changeStamp() != afterOther);
    }

    // Both tables or neither: a check table that refuses to be emptied keeps the holders too.
    void emptyingIsAllOrNothing_data()
    {
        QTest::addColumn<bool>("checksRefuse");
        QTest::newRow("emptied") << false;
        QTest::newRow("checks refuse") << true;
    }
    void emptyingIsAllOrNothing()
    {
        QFETCH(bool, checksRefuse);
        if (checksRefuse)
            alter(path("qlid.mdb"), {QStringLiteral("CREATE TRIGGER keepChecks BEFORE DELETE ON CardTime "
                                                    "BEGIN SELECT RAISE(ABORT, 'kept'); END")});
        const RecordSource source = m_store->records();
        // When the checks refuse, emptyRecords returns false and both counts stay at 3 and 4. The
        // holders' delete is therefore undone along with the failed one.
        QCOMPARE(source.emptyRecords(), !checksRefuse);
        qint64 holders = -1, checks = -1;
        // Passing false counts the rows directly instead of reading the counter tables.
        QVERIFY(source.count(RecordCount::Holders, &holders, nullptr, false));
        QVERIFY(source.count(RecordCount::Checks, &checks, nullptr, false));
        QCOMPARE(holders, checksRefuse ? 3 : 0);
        QCOMPARE(checks, checksRefuse ? 4 : 0);
    }

    void backupTrial_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("refusal");
        QTest::newRow("a copy of the store") << "copy" << int(BackupFile::Refusal::None);
        QTest::newRow("copy of an older version, no counters") << "old" << int(BackupFile::Refusal::None);
        QTest::newRow("not a database") << "text" << int(BackupFile::Refusal::NotADatabase);
        QTest::newRow("another program's database") << "other" << int(BackupFile::Refusal::NotOurData);
        QTest::newRow("sorted by a column the file lacks") << "nokeys" << int(BackupFile::Refusal::NotOurData);
    }
    void backupTrial()
    {
        QFETCH(QString, kind);
        QFETCH(int, refusal);
        QString file = path("backup.mdb");
        RecordQuery list = RecordQuery::holders();
        // The "copy", "old" and "nokeys" files start as copies of the store, and each is then
        // altered as its row describes.
        if (kind == QLatin1String("copy") || kind == QLatin1String("old") || kind == QLatin1String("nokeys")) {
            QVERIFY(m_store->copyFileTo(file));
            if (kind == QLatin1String("old"))
                alter(file, {QStringLiteral("DROP TABLE CitizenCount"), QStringLiteral("DROP TABLE CardTimeCount")});
            if (kind == QLatin1String("nokeys")) {
                alter(file, {QStringLiteral("DROP INDEX IF EXISTS citizen_NameKey"),
                             QStringLiteral("ALTER TABLE citizen DROP COLUMN NameKey")});
                // Sorting holders by Name needs the NameKey column that was just dropped. The
                // trial is asked with this query, so the file is refused as NotOurData.
                list = RecordQuery::holdersSorted(QStringLiteral("Name"), false);
            }
        } else if (kind == QLatin1String("text")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else {
            // Opening a file that does not exist creates an empty database. Giving it one
            // unrelated table makes a valid database that is not the store's.
            alter(file, {QStringLiteral("CREATE TABLE other (n INTEGER)")});
        }
        // The bytes are snapshotted before the trial. The check at the end shows that neither the
        // trial nor reading the backup changed the file, whether it was accepted or refused.
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        BackupFile backup;
        QCOMPARE(int(backup.trial(file, list, 30)), refusal);
        if (refusal == int(BackupFile::Refusal::None)) {
            QVERIFY(backup.open(file));
            // An accepted backup gives the same three holders and four checks as the store it was
            // copied from, with or without counter tables.
            QCOMPARE(column(backup.source(), RecordQuery::holders(), 0, "IDCardNum"), (QStringList{Zhang, Chen, Feng}));
            qint64 checks = 0;
            QVERIFY(backup.source().count(RecordCount::Checks, &checks));
            QCOMPARE(checks, 4);
            // read-only: nothing the viewer runs can change the backup
            QVERIFY(!QSqlQuery(backup.source().database()).exec(QStringLiteral("DELETE FROM citizen")));
            QVERIFY(!backup.source().emptyRecords());
            // The backup's source must not compare equal to the store's own source.
            QVERIFY(!(backup.source() == m_store->records()));
            backup.close();
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file must hold exactly the bytes it had before the trial.
        QCOMPARE(f.readAll(), before);
    }
};

QTEST_GUILESS_MAIN(RecordSourceTest)
#include "RecordSourceTest.moc"
