// The purge on its worker: the counter goes on storing checks meanwhile (a check told busy is kept
// and lands once, after the purge), the UI thread is never held for the purge's time, and a purge
// cancelled at exit rolls back; audit rows written meanwhile wait for the lock instead of being lost.
#include "AuditLog.h"
#include "AuditRows.h"
#include "AuditTrail.h"
#include "CardStore.h"
#include "Clock.h"
#include "DirectSettings.h"
#include "PendingChecks.h"
#include "ProgramFolder.h"
#include "RetentionSchedule.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
const QDate Today(2026, 12, 13);
constexpr int KeepDays = 30;
// Enough rows for a purge of a second or more here; half the holders have only old checks.
constexpr int Holders = 60000;
}  // namespace

class RetentionWorkerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void checksStoredDuringThePurgeArriveOnce();
    void stopCancelsAndRollsBack();
    void auditRowsWaitForTheLock();
    void failureIsReportedAndTriedAgain();

private:
    QStringList column(const QString& sql) const
    {
        QStringList values;
        QSqlQuery q(m_store->records().database());
        if (q.exec(sql))
            while (q.next())
                values.append(q.value(0).toString());
        return values;
    }
    QString state() const
    {
        return column(QStringLiteral("SELECT (SELECT COUNT(*) FROM citizen) || ',' || (SELECT COUNT(*) FROM CardTime)"
                                     " || ',' || (SELECT idcount FROM CitizenCount) || ',' ||"
                                     " (SELECT tcount FROM CardTimeCount)"))
            .value(0);
    }

    QTemporaryDir m_template;  // the sizeable store, made once and copied for each test
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CardStore> m_store;
    std::unique_ptr<FixedClock> m_clock;
    QStringList m_log;
};

void RetentionWorkerTest::initTestCase()
{
    const QString file = m_template.filePath(QStringLiteral("qlid.mdb"));
    QVERIFY(QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    CardStore store;
    QString error;
    QVERIFY2(store.openFile(file, &error), qPrintable(error));
    store.EnsureSchema();
    QSqlDatabase db = store.database();
    QVERIFY(db.transaction());
    QSqlQuery holder(db), check(db);
    QVERIFY(holder.prepare(QStringLiteral("INSERT INTO citizen (IDCardNum, Name, Address, Photo) "
                                          "VALUES (?, '张三', '北京市东城区景山前街4号', ?)")));
    QVERIFY(check.prepare(QStringLiteral("INSERT INTO CardTime (IDCardNum, CardTime, fp1, fp2) VALUES (?, ?, 60, -1)")));
    for (int i = 0; i < Holders; ++i) {
        const QString number = QString::number(110105000000000000LL + i);
        holder.addBindValue(number);
        holder.addBindValue(QByteArray(2000, char('a' + i % 26)));
        QVERIFY2(holder.exec(), qPrintable(holder.lastError().text()));
        const QString day = i % 2 ? QStringLiteral("2024-12-0") : QStringLiteral("2026-12-0");
        for (int k = 1; k <= 2; ++k) {
            check.addBindValue(number);
            check.addBindValue(day + QString::number(k) + QStringLiteral(" 10:00:00"));
            QVERIFY2(check.exec(), qPrintable(check.lastError().text()));
        }
    }
    holder.finish();
    check.finish();
    QVERIFY(db.commit());
    QString checkpointError;
    QVERIFY2(store.checkpointForCopy(&checkpointError), qPrintable(checkpointError));
}

void RetentionWorkerTest::init()
{
    m_clock = std::make_unique<FixedClock>(QDateTime(Today, QTime(9, 0)));
    Clock::install(m_clock.get());
    m_dir = std::make_unique<QTemporaryDir>();
    const QString file = m_dir->filePath(QStringLiteral("qlid.mdb"));
    QVERIFY(QFile::copy(m_template.filePath(QStringLiteral("qlid.mdb")), file));
    m_store = std::make_unique<CardStore>();
    QString error;
    QVERIFY2(m_store->openFile(file, &error), qPrintable(error));
    ProgramFolder::setPath(m_dir->path());
    QVERIFY(DirectSettings::setKeepDays(KeepDays));
    m_log.clear();
    AuditTrail::install([this](const QString& action, const QString& detail) { m_log.append(action + u':' + detail); });
}

void RetentionWorkerTest::cleanup()
{
    AuditTrail::install({});
    m_store.reset();
    m_dir.reset();
    Clock::install(nullptr);
    ProgramFolder::setPath(QString());
}

void RetentionWorkerTest::checksStoredDuringThePurgeArriveOnce()
{
    PendingChecks pending(*m_store, PendingChecks::fileBeside(m_store->filePath()));
    RetentionSchedule schedule(m_store->records(), m_dir->filePath(QStringLiteral("Data")));
    QSignalSpy ended(&schedule, &RetentionSchedule::purgeEnded);

    // The UI thread's pulse: the longest time between two ticks of a 10 ms timer.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer pulse;
    pulse.setInterval(10);
    connect(&pulse, &QTimer::timeout, this, [&] {
        longestGap = qMax(longestGap, sinceTick.restart());
    });
    // A card read every 50 ms while the purge runs, each a new holder, stored as the counter stores.
    QStringList stored;
    int keptBusy = 0;
    QTimer reads;
    reads.setInterval(50);
    connect(&reads, &QTimer::timeout, this, [&] {
        CardRecordInput in;
        in.idCardNum = QByteArray::number(220101199001010000LL + stored.size());
        in.name = "LI";
        in.photo = QByteArray("\xFF\xD8 photo");
        in.maxRecord = 1000000;
        const StoreOutcome out = pending.store(in);
        if (out.fault == StoreOutcome::Fault::Busy)
            ++keptBusy;
        else
            QVERIFY2(out.ok && out.checkStored, qPrintable(out.error));
        stored.append(QString::fromLatin1(in.idCardNum));
    });

    QElapsedTimer purgeTime;
    purgeTime.start();
    sinceTick.start();
    pulse.start();
    reads.start();
    schedule.purgeIfDue();
    QVERIFY(schedule.busy());
    QVERIFY(ended.wait(120000));
    const qint64 purgeMs = purgeTime.elapsed();
    reads.stop();
    pulse.stop();
    QCOMPARE(ended.first().first().toBool(), true);
    qInfo("purge %lld ms, longest UI gap %lld ms, %lld checks stored meanwhile, %d kept while busy", purgeMs,
          longestGap, qint64(stored.size()), keptBusy);
    QVERIFY2(keptBusy > 0, "no store met the purge's lock: the store is too small to show anything");
    QVERIFY2(longestGap < purgeMs / 4, qPrintable(QStringLiteral("the UI thread stood %1 ms of a %2 ms purge")
                                                      .arg(longestGap)
                                                      .arg(purgeMs)));

    // The kept checks land once the lock is free, each exactly once, in the file itself.
    QTRY_VERIFY_WITH_TIMEOUT(pending.count() == 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!schedule.busy(), 60000);
    QVERIFY(!QFile::exists(pending.filePath()));
    const QStringList landed =
        column(QStringLiteral("SELECT IDCardNum FROM CardTime WHERE IDCardNum LIKE '220101%' ORDER BY IDCardNum"));
    QCOMPARE(landed, stored);
    QCOMPARE(m_log, QStringList{QStringLiteral("清理过期记录:保留30天：删除%1次验证、%2人、0个文件").arg(Holders).arg(Holders / 2)});
    // Old checks all gone, the kept counters right, the file sound.
    QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM CardTime WHERE CardTime < '2026-11-13'")), QStringList{"0"});
    const QString holders = QString::number(Holders / 2 + stored.size());
    const QString checks = QString::number(Holders + stored.size());
    QCOMPARE(state(), QStringList({holders, checks, holders, checks}).join(u','));
    QCOMPARE(column(QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
}

void RetentionWorkerTest::stopCancelsAndRollsBack()
{
    // At exit the running purge is cut short: the file keeps its old state and the wait is short.
    const QString before = state();
    QElapsedTimer full;
    full.start();
    {
        RetentionSchedule schedule(m_store->records(), m_dir->filePath(QStringLiteral("Data")));
        QSignalSpy ended(&schedule, &RetentionSchedule::purgeEnded);
        schedule.purgeIfDue();
        QTest::qWait(300);  // well inside the purge's transaction
        QVERIFY(ended.isEmpty());
        QElapsedTimer stopping;
        stopping.start();
        schedule.stop();
        qInfo("stopped in %lld ms", stopping.elapsed());
        QVERIFY(!schedule.busy());
        QVERIFY2(stopping.elapsed() < 2000, "the stop waited for the purge");
        QCoreApplication::processEvents();
        QVERIFY(ended.isEmpty());  // nothing is reported after the stop
    }
    QCOMPARE(state(), before);
    QVERIFY(m_log.isEmpty());
    QCOMPARE(column(QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
    // The counters' triggers, dropped inside the cut transaction, are still there.
    QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%Count%'")),
             QStringList{"6"});
    // The schedule of the next run purges as usual.
    RetentionSchedule next(m_store->records(), m_dir->filePath(QStringLiteral("Data")));
    QSignalSpy ended(&next, &RetentionSchedule::purgeEnded);
    next.purgeIfDue();
    QVERIFY(ended.wait(120000));
    QCOMPARE(ended.first().first().toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(!next.busy(), 60000);
    QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM citizen")), QStringList{QString::number(Holders / 2)});
}

void RetentionWorkerTest::auditRowsWaitForTheLock()
{
    // Another connection holds the write lock, as the purge does: the rows wait, in order, with
    // the time they happened, and go in once it is free.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
    other.setDatabaseName(m_store->filePath());
    QVERIFY(other.open());
    QSqlQuery lock(other);
    QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
    {
        AuditRows rows(m_store->records());
        rows.record(QStringLiteral("打开数据查询"), QString());
        m_clock->set(QDateTime(Today, QTime(9, 0, 5)));
        rows.record(QStringLiteral("数据导出"), QStringLiteral("XML /tmp/a.xml，1行"));
        QCOMPARE(rows.waiting(), 2);
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        m_clock->set(QDateTime(Today, QTime(9, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(rows.waiting(), 0, 10000);
    }
    lock.finish();
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    QList<AuditEntry> entries;
    QVERIFY(AuditLog(m_store->records()).entries({}, &entries));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[1].time + u' ' + entries[1].action, QStringLiteral("2026-12-13 09:00:00 打开数据查询"));
    QCOMPARE(entries[0].time + u' ' + entries[0].action + u' ' + entries[0].detail,
             QStringLiteral("2026-12-13 09:00:05 数据导出 XML /tmp/a.xml，1行"));
}

void RetentionWorkerTest::failureIsReportedAndTriedAgain()
{
    // A purge that fails half-way rolls back; the failure comes as a signal for the status line
    // (no message box while cards are read) with its audit row, and the next look tries again.
    QSqlQuery q(m_store->records().database());
    QVERIFY(q.exec(QStringLiteral(
        "CREATE TRIGGER StopPurge BEFORE DELETE ON citizen BEGIN SELECT RAISE(ABORT, 'disk gone'); END")));
    const QString before = state();
    RetentionSchedule schedule(m_store->records(), m_dir->filePath(QStringLiteral("Data")));
    QSignalSpy failed(&schedule, &RetentionSchedule::failed);
    QSignalSpy ended(&schedule, &RetentionSchedule::purgeEnded);
    schedule.purgeIfDue();
    QVERIFY(ended.wait(120000));
    QCOMPARE(ended.first().first().toBool(), false);
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.first().first().toString().startsWith(QStringLiteral("过期记录没有清理：")) &&
                 failed.first().first().toString().contains(QLatin1String("disk gone")),
             qPrintable(failed.first().first().toString()));
    QCOMPARE(m_log.size(), 1);
    QVERIFY2(m_log.first().startsWith(QStringLiteral("清理过期记录:失败：")), qPrintable(m_log.first()));
    QTRY_VERIFY(!schedule.busy());
    QCOMPARE(state(), before);

    QVERIFY(q.exec(QStringLiteral("DROP TRIGGER StopPurge")));
    schedule.purgeIfDue();  // the same day: tried again after a failure
    QVERIFY(ended.wait(120000));
    QCOMPARE(ended.last().first().toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(!schedule.busy(), 60000);
    QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM citizen")), QStringList{QString::number(Holders / 2)});
}

QTEST_MAIN(RetentionWorkerTest)
#include "RetentionWorkerTest.moc"
