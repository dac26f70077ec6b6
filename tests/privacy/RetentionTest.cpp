// Retention: the day boundary, holders kept while a check remains, photos and Data files going
// with them, one transaction, and the daily purge with its audit row.
#include "Retention.h"
#include "AuditTrail.h"
#include "CardStore.h"
#include "Clock.h"
#include "DirectSettings.h"
#include "ProgramFolder.h"
#include "RetentionSchedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The fixed day every age is measured against; init sets the clock to 9:00 on it, so the schedule
// also sees this as today.
const QDate Today(2026, 12, 13);
// With Today this puts the cutoff at 2026-11-13: checks on or after that date stay, older ones go.
constexpr int KeepDays = 30;
}  // namespace

class RetentionTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void boundaryDays_data();
    void boundaryDays();
    void holdersStayWhileAnyCheckRemains();
    void keepForeverRemovesNothing();
    void failedPurgeLeavesTheOldState();
    void countersFollowThePurge();
    void freedPagesLeaveTheFile();
    void oldDataFilesGo();
    void scheduleLogsAndRunsOncePerDay();
    void scheduleGivesPagesBackInSteps();

private:
    // Stores one holder with one check through the store's normal path; the photo carries the
    // number, so each holder's photo differs, and the test fails unless both the row and its check
    // were stored.
    void store(const char* number, const char* checkTime, int fp1 = -1, int fp2 = -1)
    {
        CardRecordInput in;
        in.fp1 = fp1;
        in.fp2 = fp2;
        in.idCardNum = number;
        in.name = "ZHANG";
        in.checkTime = QString::fromLatin1(checkTime);
        in.photo = QByteArray("\xFF\xD8 photo of ") + number;
        in.maxRecord = 100000;
        const StoreOutcome out = m_store->StoreCardRecord(in);
        QVERIFY2(out.ok && out.checkStored, qPrintable(out.error));
    }
    // The schedule's purge runs on its worker: started, then waited for to the end.
    static void purgeAndWait(RetentionSchedule& schedule)
    {
        // Only starts the purge, which runs on the schedule's worker.
        schedule.purgeIfDue();
        // busy() stays true until the worker has finished everything, including giving pages back,
        // so later checks see the final file.
        QTRY_VERIFY_WITH_TIMEOUT(!schedule.busy(), 20000);
    }
    // Runs the query on the store's own connection and returns its first column as strings; a
    // failing query gives an empty list, so a comparison against expected values fails instead of
    // crashing.
    QStringList column(const char* sql) const
    {
        QStringList values;
        QSqlQuery q(m_store->records().database());
        if (q.exec(QString::fromLatin1(sql)))
            while (q.next())
                values.append(q.value(0).toString());
        return values;
    }

    // Made afresh in init for each test and released in cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CardStore> m_store;
    std::unique_ptr<FixedClock> m_clock;
};

void RetentionTest::init()
{
    // Nine o'clock lets the "today" row at 08:00 lie earlier on the same day.
    m_clock = std::make_unique<FixedClock>(QDateTime(Today, QTime(9, 0)));
    Clock::install(m_clock.get());
    m_dir = std::make_unique<QTemporaryDir>();
    const QString file = m_dir->filePath(QStringLiteral("qlid.mdb"));
    // Each test starts from its own copy of the shipped database, so rows and triggers added by
    // one test never reach another.
    QVERIFY(QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file));
    // The copy may keep a read-only mode from the shipped file; the store must be able to write
    // it.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    m_store = std::make_unique<CardStore>();
    QString error;
    QVERIFY2(m_store->openFile(file, &error), qPrintable(error));
    // Brings the copy's schema up to date before any store or purge touches it.
    m_store->EnsureSchema();
}

void RetentionTest::cleanup()
{
    // The store goes first, so its connection is closed before the temporary directory holding the
    // file is deleted.
    m_store.reset();
    m_dir.reset();
    // The clock, audit sink and program folder are process-wide, so they are reset to keep one
    // test's state out of the next.
    Clock::install(nullptr);
    AuditTrail::install({});
    ProgramFolder::setPath(QString());
}

void RetentionTest::boundaryDays_data()
{
    QTest::addColumn<QByteArray>("checkTime");
    QTest::addColumn<bool>("kept");
    // 30 days before 2026-12-13 is 2026-11-13.
    QTest::newRow("exactly 30 days old, first second") << QByteArray("2026-11-13 00:00:00") << true;
    QTest::newRow("exactly 30 days old, last second") << QByteArray("2026-11-13 23:59:59") << true;
    QTest::newRow("31 days old, last second") << QByteArray("2026-11-12 23:59:59") << false;
    QTest::newRow("a year old") << QByteArray("2025-12-13 09:00:00") << false;
    // A check from earlier today must survive too.
    QTest::newRow("today") << QByteArray("2026-12-13 08:00:00") << true;
}

void RetentionTest::boundaryDays()
{
    QFETCH(QByteArray, checkTime);
    QFETCH(bool, kept);
    // One holder with one check, so every count below is either 0 or 1.
    store("110101199001011234", checkTime.constData());
    const PurgeOutcome out = Retention::purge(m_store->records(), KeepDays, Today);
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(out.checksRemoved, kept ? 0 : 1);
    QCOMPARE(out.holdersRemoved, kept ? 0 : 1);
    // A kept check keeps its time text exactly as it was stored.
    QCOMPARE(column("SELECT CardTime FROM CardTime"),
             kept ? QStringList{QString::fromLatin1(checkTime)} : QStringList{});
    QCOMPARE(column("SELECT IDCardNum FROM citizen").size(), kept ? 1 : 0);
}

void RetentionTest::holdersStayWhileAnyCheckRemains()
{
    // Checks of 01-05, 02-01 and 03-01 are older than 11-13, so three go; only holder 2201… has no
    // check left, so one holder goes.
    store("110101199001011234", "2026-01-05 10:00:00");  // old and recent: stays with its recent check
    store("110101199001011234", "2026-12-10 10:00:00");
    store("220101198502023456", "2026-02-01 10:00:00");  // only old checks: goes with its photo
    store("220101198502023456", "2026-03-01 10:00:00");
    store("330101197003035678", "2026-12-01 10:00:00");
    const PurgeOutcome out = Retention::purge(m_store->records(), KeepDays, Today);
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(out.checksRemoved, 3);
    QCOMPARE(out.holdersRemoved, 1);
    QCOMPARE(column("SELECT IDCardNum FROM citizen ORDER BY IDCardNum"),
             (QStringList{"110101199001011234", "330101197003035678"}));
    QCOMPARE(column("SELECT CardTime FROM CardTime ORDER BY CardTime"),
             (QStringList{"2026-12-01 10:00:00", "2026-12-10 10:00:00"}));
    // Both remaining holders still have their photos.
    QVERIFY(column("SELECT IDCardNum FROM citizen WHERE Photo IS NOT NULL").size() == 2);
    // The kept counts follow the rows.
    qint64 holders = 0;
    // The count comes from the kept counters, not from counting rows, so this checks that the
    // counters were updated.
    QVERIFY(m_store->records().count(RecordCount::Holders, &holders));
    QCOMPARE(holders, 2);
}

void RetentionTest::keepForeverRemovesNothing()
{
    store("110101199001011234", "2000-01-01 10:00:00");
    // Zero keep days means keep forever: even a check from 2000 stays.
    const PurgeOutcome out = Retention::purge(m_store->records(), 0, Today);
    QVERIFY(out.ok);
    QCOMPARE(out.checksRemoved, 0);
    QCOMPARE(column("SELECT IDCardNum FROM citizen").size(), 1);
}

void RetentionTest::failedPurgeLeavesTheOldState()
{
    // The holders' step fails after the checks' step deleted rows: neither step may stay.
    store("110101199001011234", "2026-01-05 10:00:00");
    store("220101198502023456", "2026-12-05 10:00:00");
    QSqlQuery q(m_store->records().database());
    // The trigger aborts any delete from citizen, which is the holders' step; the checks' step has
    // already deleted the 01-05 row by then.
    QVERIFY(q.exec(QStringLiteral(
        "CREATE TRIGGER StopPurge BEFORE DELETE ON citizen BEGIN SELECT RAISE(ABORT, 'disk gone'); END")));
    const PurgeOutcome out = Retention::purge(m_store->records(), KeepDays, Today);
    QVERIFY(!out.ok);
    QVERIFY2(out.error.contains(QLatin1String("disk gone")), qPrintable(out.error));
    // After the rollback the outcome reports no checks removed, matching the file.
    QCOMPARE(out.checksRemoved, 0);
    QCOMPARE(column("SELECT CardTime FROM CardTime ORDER BY CardTime"),
             (QStringList{"2026-01-05 10:00:00", "2026-12-05 10:00:00"}));
    QCOMPARE(column("SELECT IDCardNum FROM citizen").size(), 2);
}

void RetentionTest::countersFollowThePurge()
{
    // The counters are taken afresh after the deletes, and move with later stores again.
    store("110101199001011234", "2026-01-05 10:00:00", 60, 30);
    store("110101199001011234", "2026-12-10 10:00:00", 45, -1);
    store("220101198502023456", "2026-02-01 10:00:00", 80, 90);
    store("330101197003035678", "2026-12-01 10:00:00", -1, 20);
    const char* counted = "SELECT (SELECT COUNT(*) FROM CardTime) || ',' || "
                          "(SELECT COUNT(*) FROM CardTime WHERE fp1>=0) || ',' || "
                          "(SELECT COUNT(*) FROM CardTime WHERE fp2>=0) || ',' || "
                          "(SELECT COUNT(*) FROM CardTime WHERE fp1>40) || ',' || "
                          "(SELECT COUNT(*) FROM CardTime WHERE fp2>40) || ',' || (SELECT COUNT(*) FROM citizen)";
    const char* kept = "SELECT tcount || ',' || fp1c || ',' || fp2c || ',' || fp1p || ',' || fp2p || ',' || "
                       "(SELECT idcount FROM CitizenCount) FROM CardTimeCount";
    const PurgeOutcome out = Retention::purge(m_store->records(), KeepDays, Today);
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(column(kept), QStringList{"2,1,1,1,0,2"});
    QCOMPARE(column(kept), column(counted));
    // Adding (70, 70) raises each counter by one except fp2 > 40, which goes from 0 to 1 because
    // 70 > 40.
    store("440101196004047890", "2026-12-13 08:00:00", 70, 70);
    QCOMPARE(column(kept), QStringList{"3,2,2,2,1,3"});
    QCOMPARE(column(kept), column(counted));
    // The six counter triggers must survive the purge, or later stores would stop moving the
    // counters.
    QCOMPARE(column("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%Count%'"),
             QStringList{"6"});
}

void RetentionTest::freedPagesLeaveTheFile()
{
    // A file of an older version (no incremental auto-vacuum) is rewritten once and made
    // incremental; the next purge gives its pages back in place.
    QSqlQuery q(m_store->records().database());
    // In SQLite a change from no auto-vacuum takes effect only through VACUUM, so both statements
    // are needed to get the older file layout.
    QVERIFY(q.exec(QStringLiteral("PRAGMA auto_vacuum=NONE")) && q.exec(QStringLiteral("VACUUM")));
    q.finish();
    QCOMPARE(column("PRAGMA auto_vacuum"), QStringList{"0"});
    const QString file = m_dir->filePath(QStringLiteral("qlid.mdb"));
    auto fill = [this](int from, const char* time) {
        // 150 holders of 20 kB photos, all with a check older than the kept days
        for (int i = from; i < from + 150; ++i) {
            CardRecordInput in;
            in.idCardNum = QByteArray::number(110101199001010000LL + i);
            in.name = "ZHANG";
            in.checkTime = QString::fromLatin1(time);
            in.photo = QByteArray("\xFF\xD8") + QByteArray(20000, char('a' + i % 26));
            in.maxRecord = 100000;
            QVERIFY(m_store->StoreCardRecord(in).ok);
        }
    };
    for (int round = 0; round < 2; ++round) {
        fill(round * 1000, "2026-01-05 10:00:00");
        // Truncating the WAL puts every page into the main file, so its size includes all rows.
        QVERIFY(q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));  // the size with every row in it
        q.finish();
        const qint64 before = QFileInfo(file).size();
        const PurgeOutcome out = Retention::purge(m_store->records(), KeepDays, Today);
        QVERIFY2(out.ok, qPrintable(out.error));
        QCOMPARE(out.holdersRemoved, 150);
        QVERIFY(Retention::freePages(m_store->records()));
        const qint64 after = QFileInfo(file).size();
        // At least 150 photos of 20000 bytes, that is 3,000,000 bytes, must have left the file.
        QVERIFY2(before - after > 150 * 20000, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        // 2 means incremental auto-vacuum; a free list of 0 means every freed page went back. The
        // second round tests the file after it has become incremental.
        QCOMPARE(column("PRAGMA auto_vacuum"), QStringList{"2"});
        QCOMPARE(column("PRAGMA freelist_count"), QStringList{"0"});
    }
}

void RetentionTest::oldDataFilesGo()
{
    const QString data = m_dir->filePath(QStringLiteral("Data"));
    QVERIFY(QDir().mkpath(data));
    // Modification times on both sides of the 11-13 cutoff: 11-12 23:59 goes, 11-13 00:01 stays.
    const struct {
        const char* name;
        QDateTime written;
        bool kept;
    } files[] = {{"110101199001011234.id2", QDateTime(QDate(2026, 11, 12), QTime(23, 59)), false},
                 {"110101199001011234_L.bmp", QDateTime(QDate(2026, 10, 1), QTime(9, 0)), false},
                 {"220101198502023456.id2", QDateTime(QDate(2026, 11, 13), QTime(0, 1)), true},
                 {"220101198502023456_R.bmp", QDateTime(QDate(2026, 12, 13), QTime(8, 0)), true}};
    for (const auto& f : files) {
        QFile file(QDir(data).filePath(QLatin1String(f.name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        QVERIFY(file.flush());  // a write left for the close would stamp the file anew
        QVERIFY(file.setFileTime(f.written, QFileDevice::FileModificationTime));
    }
    // Returns how many files it removed: the two older than the cutoff.
    QCOMPARE(Retention::removeOldFiles(data, KeepDays, Today), 2);
    for (const auto& f : files)
        QCOMPARE(QFile::exists(QDir(data).filePath(QLatin1String(f.name))), f.kept);
}

void RetentionTest::scheduleLogsAndRunsOncePerDay()
{
    // Settings are written under the temporary folder rather than the program's real one.
    ProgramFolder::setPath(m_dir->path());
    QVERIFY(DirectSettings::setKeepDays(KeepDays));
    QStringList log;
    // Collects each audit row as action:detail, so the test can compare the exact text.
    AuditTrail::install([&log](const QString& action, const QString& detail) { log.append(action + u':' + detail); });
    store("110101199001011234", "2026-01-05 10:00:00");
    store("220101198502023456", "2026-12-05 10:00:00");

    RetentionSchedule schedule(m_store->records(), m_dir->filePath(QStringLiteral("Data")));
    purgeAndWait(schedule);
    // One check and one holder went; no files, since the Data folder was never created.
    QCOMPARE(log, QStringList{QStringLiteral("清理过期记录:保留30天：删除1次验证、1人、0个文件")});
    purgeAndWait(schedule);  // the same day: nothing more
    QCOMPARE(log.size(), 1);

    // The next day the purge runs again; the check of 12-05 is still young.
    m_clock->set(QDateTime(Today.addDays(1), QTime(0, 30)));
    purgeAndWait(schedule);
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.last(), QStringLiteral("清理过期记录:保留30天：删除0次验证、0人、0个文件"));

    // Switched off: no purge, no row.
    QVERIFY(DirectSettings::setKeepDays(0));
    m_clock->set(QDateTime(Today.addDays(2), QTime(0, 30)));
    purgeAndWait(schedule);
    QCOMPARE(log.size(), 2);
}

void RetentionTest::scheduleGivesPagesBackInSteps()
{
    // The purge returns at once; the freed pages (more than one step's) go back on the timer.
    ProgramFolder::setPath(m_dir->path());
    QVERIFY(DirectSettings::setKeepDays(KeepDays));
    AuditTrail::install([](const QString&, const QString&) {});
    // 500 holders whose 20000-byte photos and checks are all too old, about 10 MB for the purge to
    // free.
    for (int i = 0; i < 500; ++i) {
        CardRecordInput in;
        in.idCardNum = QByteArray::number(110101199001010000LL + i);
        in.name = "ZHANG";
        in.checkTime = QStringLiteral("2026-01-05 10:00:00");
        in.photo = QByteArray("\xFF\xD8") + QByteArray(20000, char('a' + i % 26));
        in.maxRecord = 100000;
        QVERIFY(m_store->StoreCardRecord(in).ok);
    }
    RetentionSchedule schedule(m_store->records(), m_dir->filePath(QStringLiteral("Data")));
    // The purge ends first (its audit row), the pages go back after it in steps of the worker.
    QSignalSpy ended(&schedule, &RetentionSchedule::purgeEnded);
    schedule.purgeIfDue();
    // purgeEnded comes when the deletes are done, before the pages are given back, so busy() may
    // still be true here.
    QVERIFY(ended.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!schedule.busy(), 20000);
    QVERIFY(!schedule.givingPagesBack());
    QCOMPARE(column("PRAGMA freelist_count"), QStringList{"0"});
    // The file must end below 500 × 20000 = 10,000,000 bytes, so the photo pages really left it.
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("qlid.mdb"))).size() < 500 * 20000);
    AuditTrail::install({});
}

// The test main creates the application whose event loop the signal waits and QTRY waits spin.
QTEST_MAIN(RetentionTest)
#include "RetentionTest.moc"
