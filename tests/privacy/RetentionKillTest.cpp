// The retention purge killed (SIGKILL) at random moments in a child process, on a store of some
// size, several times: afterwards the file opens, passes integrity_check and holds exactly the
// state before the purge or the state after it, the kept counters agreeing with the rows.
//   tst_retention_kill                    the test
//   tst_retention_kill --purge FILE       the child: opens FILE, purges, gives the pages back
#include "CardStore.h"
#include "Retention.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {
// A fixed day makes the cutoff the same on every run: checks from December 2024 are older than 365
// days before it, and those from November 2026 are not.
const QDate Today(2026, 12, 13);
constexpr int KeepDays = 365;
// Holders below 15 000 get checks on 2024-12-01 and 2024-12-02, the rest on 2026-11-01 and
// 2026-11-02.
constexpr int Holders = 30000;  // two checks each; the first half old
constexpr int Rounds = 8;

// Runs in its own process so the test can kill it; exit code 2 means open failed, 3 purge failed,
// 4 freeing pages failed.
int purgeChild(const QString& file)
{
    CardStore store;
    QString error;
    if (!store.openFile(file, &error))
        return std::fprintf(stderr, "open: %s\n", qPrintable(error)), 2;
    const PurgeOutcome out = Retention::purge(store.records(), KeepDays, Today);
    if (!out.ok)
        return std::fprintf(stderr, "purge: %s\n", qPrintable(out.error)), 3;
    // Flushed at once so the line is not lost if the process is killed before exit.
    std::printf("purged\n");
    std::fflush(stdout);
    return Retention::freePages(store.records()) ? 0 : 4;
}

// Holders, checks, the kept counters and how many checks have no holder or holders no check.
struct State {
    // The -1 and empty defaults stay when the file cannot be opened, so such a state matches
    // neither before nor after.
    qint64 holders = -1;
    qint64 checks = -1;
    QString counters;  // "idcount tcount fp1c fp2c fp1p fp2p" as kept
    QString counted;   // the same figures counted from the rows
    qint64 orphans = -1;
    QString integrity;
    // The defaulted == compares every field, integrity text included.
    bool operator==(const State&) const = default;
};

State readState(const QString& file)
{
    State s;
    {
        // The connection is named and scoped so its handle is gone before removeDatabase, and no
        // default connection is touched.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            auto one = [&q](const char* sql) {
                // Gives "?" when the query fails or returns no row.
                return q.exec(QString::fromLatin1(sql)) && q.next() ? q.value(0).toString() : QStringLiteral("?");
            };
            s.integrity = one("PRAGMA integrity_check");
            s.holders = one("SELECT COUNT(*) FROM citizen").toLongLong();
            s.checks = one("SELECT COUNT(*) FROM CardTime").toLongLong();
            s.counters = one("SELECT (SELECT idcount FROM CitizenCount) || ' ' || tcount || ' ' || fp1c || ' ' || "
                             "fp2c || ' ' || fp1p || ' ' || fp2p FROM CardTimeCount");
            // fp1 and fp2 are -1 when absent, so >=0 counts readings present and >40 counts the
            // 60s; with fp2 only ever 30 or -1, the fp2>40 figure is 0.
            s.counted =
                one("SELECT (SELECT COUNT(*) FROM citizen) || ' ' || COUNT(*) || ' ' || "
                    "SUM(fp1>=0) || ' ' || SUM(fp2>=0) || ' ' || SUM(fp1>40) || ' ' || SUM(fp2>40) FROM CardTime");
            // Counts checks whose holder is gone plus holders with no check; each holder starts
            // with two checks.
            s.orphans = one("SELECT (SELECT COUNT(*) FROM CardTime WHERE IDCardNum NOT IN (SELECT IDCardNum FROM "
                            "citizen)) + (SELECT COUNT(*) FROM citizen WHERE IDCardNum NOT IN (SELECT IDCardNum "
                            "FROM CardTime))")
                            .toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return s;
}

QString describe(const State& s)
{
    return QStringLiteral("%1: %2 holders, %3 checks, kept %4, counted %5, %6 orphans")
        .arg(s.integrity)
        .arg(s.holders)
        .arg(s.checks)
        .arg(s.counters, s.counted)
        .arg(s.orphans);
}

// One transaction for 30 000 holders, each with a 3000-byte photo, and 60 000 checks; ok gates
// each step, so the first failure skips the rest and the commit.
bool fill(const QString& file, QString* error)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        ok = db.open() && db.transaction();
        QSqlQuery holder(db), check(db);
        ok = ok && holder.prepare(QStringLiteral("INSERT INTO citizen (IDCardNum, Name, Address, Photo) "
                                                 "VALUES (?, '张三', '北京市东城区景山前街4号', ?)"));
        ok = ok &&
             check.prepare(QStringLiteral("INSERT INTO CardTime (IDCardNum, CardTime, fp1, fp2) VALUES (?, ?, ?, ?)"));
        for (int i = 0; ok && i < Holders; ++i) {
            const QString number = QString::number(110105000000000000LL + i);
            holder.addBindValue(number);
            holder.addBindValue(QByteArray(3000, char('a' + i % 26)));
            ok = holder.exec();
            const QString day = i < Holders / 2 ? QStringLiteral("2024-12-0") : QStringLiteral("2026-11-0");
            for (int k = 1; ok && k <= 2; ++k) {
                check.addBindValue(number);
                check.addBindValue(day + QString::number(k) + QStringLiteral(" 10:00:00"));
                // Every third holder has fp1 60 and every fifth fp2 30; all others have -1.
                check.addBindValue(i % 3 == 0 ? 60 : -1);
                check.addBindValue(i % 5 == 0 ? 30 : -1);
                ok = check.exec();
            }
        }
        ok = ok && db.commit();
        if (!ok)
            *error = db.lastError().text() + holder.lastError().text() + check.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

// Leftover -wal, -shm or -journal files from an earlier round would otherwise be read with the
// fresh copy.
void removeStore(const QString& file)
{
    for (const char* end : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(end));
}
}  // namespace

class RetentionKillTest : public QObject {
    Q_OBJECT
private slots:
    void killedPurgeLeavesOldOrNewState();
};

void RetentionKillTest::killedPurgeLeavesOldOrNewState()
{
    QTemporaryDir dir;
    const QString pristine = dir.filePath(QStringLiteral("pristine.mdb"));
    const QString file = dir.filePath(QStringLiteral("qlid.mdb"));
    QVERIFY(QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), pristine));
    QFile::setPermissions(pristine, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The counters are created by EnsureSchema before filling, so the counts reflect the rows
        // as filled.
        CardStore store;  // the counters and the other schema steps, as the program makes them
        QString error;
        QVERIFY2(store.openFile(pristine, &error), qPrintable(error));
        store.EnsureSchema();
        store.close();
    }
    QString error;
    QVERIFY2(fill(pristine, &error), qPrintable(error));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fold"));
        db.setDatabaseName(pristine);
        QVERIFY(db.open());
        // Folds the write-ahead log into the main file, so copying the .mdb alone carries every
        // row.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fold"));
    const State before = readState(pristine);
    QCOMPARE(before.integrity, QStringLiteral("ok"));
    QCOMPARE(before.holders, qint64(Holders));
    QCOMPARE(before.counters, before.counted);

    // Runs this same program with --purge, which main sends to purgeChild; each run starts from a
    // fresh copy of the pristine file.
    auto startChild = [&](QProcess* child) {
        removeStore(file);
        QVERIFY(QFile::copy(pristine, file));
        child->setProgram(QCoreApplication::applicationFilePath());
        child->setArguments({QStringLiteral("--purge"), file});
        // The child's error output goes to the test's own.
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start();
        QVERIFY(child->waitForStarted());
    };

    // A purge left to finish: the state after, and how long the child takes.
    QElapsedTimer clock;
    QProcess whole;
    startChild(&whole);
    clock.start();
    QVERIFY(whole.waitForFinished(300000));
    const qint64 wholeMs = clock.elapsed();
    QCOMPARE(whole.exitCode(), 0);
    const State after = readState(file);
    QCOMPARE(after.integrity, QStringLiteral("ok"));
    // Purging removes the 15 000 old holders and their 30 000 checks, leaving 15 000 holders and
    // 30 000 checks, which equals Holders.
    QCOMPARE(after.holders, qint64(Holders / 2));
    QCOMPARE(after.checks, qint64(Holders));
    QCOMPARE(after.counters, after.counted);
    QCOMPARE(after.orphans, qint64(0));

    // The seed is logged so a failing round can be repeated.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("seed %u, a whole purge %lld ms", seed, wholeMs);
    int oldStates = 0;
    int newStates = 0;
    for (int round = 0; round < Rounds; ++round) {
        QProcess child;
        startChild(&child);
        // Anywhere from the opening of the file to the pages given back.
        const int killAt = int(random.bounded(qint64(20), qMax<qint64>(wholeMs, 40)));
        // It returns false on timeout; true means the child finished before the kill time, so no
        // kill is needed.
        const bool ended = child.waitForFinished(killAt);
        if (!ended) {
            child.kill();
            QVERIFY(child.waitForFinished(10000));
        }
        const State now = readState(file);
        const QString seen = QStringLiteral("round %1, killed after %2 ms%3: ")
                                 .arg(round)
                                 .arg(killAt)
                                 .arg(ended ? QStringLiteral(" (had ended)") : QString()) +
                             describe(now);
        // Any mixed state fails, along with a bad integrity check or counters out of step with the
        // rows.
        QVERIFY2(now == before || now == after, qPrintable(seen));
        qInfo("%s", qPrintable(seen));
        (now == before ? oldStates : newStates)++;
    }
    qInfo("%d rounds: %d old states, %d new", Rounds, oldStates, newStates);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The child mode is chosen before QTest sees the arguments, which it would not accept.
    if (argc == 3 && qstrcmp(argv[1], "--purge") == 0)
        return purgeChild(QString::fromLocal8Bit(argv[2]));
    RetentionKillTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RetentionKillTest.moc"
