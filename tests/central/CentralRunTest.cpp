// The real program on the virtual reader feeding a PostgreSQL server the test starts: the checks
// and holders arrive equal to the program's own rows, an outage while cards are read loses and
// repeats nothing, and SIGKILL at random moments while it forwards neither.
#include "PostgresServer.h"
#include "ProgramUnderTest.h"
#include "TestCards.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

namespace {
// "number|time|fp1|fp2|localId" of every check row, in row order.
QStringList localChecks(const ProgramUnderTest& h)
{
    QStringList rows;
    {
        QSqlDatabase db = h.openDatabase(QStringLiteral("look"));
        QSqlQuery q(db);
        if (db.isOpen() &&
            q.exec(QStringLiteral("SELECT IDCardNum, CardTime, fp1, fp2, rowid FROM CardTime ORDER BY rowid"))) {
            while (q.next())
                rows << QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                 q.value(3).toString(), q.value(4).toString());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return rows;
}

// The number of the counter's checks once no read has been stored for a few deck periods.
int settledCount(const ProgramUnderTest& h)
{
    int count = localChecks(h).size();
    for (int look = 0; look < 60; ++look) {
        QTest::qWait(1500);
        const int now = localChecks(h).size();
        if (now == count)
            break;
        count = now;
    }
    return count;
}

QStringList localHolders(const ProgramUnderTest& h)
{
    QStringList rows;
    {
        QSqlDatabase db = h.openDatabase(QStringLiteral("look"));
        QSqlQuery q(db);
        if (db.isOpen() &&
            q.exec(QStringLiteral("SELECT IDCardNum, Name, Address, lower(hex(Photo)) FROM citizen "
                                  "WHERE IDCardNum IN (SELECT IDCardNum FROM CardTime) ORDER BY IDCardNum"))) {
            while (q.next())
                rows << QStringLiteral("%1|%2|%3|%4")
                            .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                 q.value(3).toString());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return rows;
}
}  // namespace

class CentralRunTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void feedsTheServerThroughAnOutage();
    void killedWhileForwardingNeitherLosesNorRepeats();
    void twoCountersFeedOneServer();

private:
    void prepare(ProgramUnderTest& h, const QString& station, int cards, int onMs);
    QStringList centralChecks(const QString& station);
    QStringList centralHolders();
    void start(const ProgramUnderTest& h, QProcess* program);

    PostgresServer m_server;
    QString m_passFile;
};

void CentralRunTest::initTestCase()
{
    if (const QString why = PostgresServer::missing(); !why.isEmpty())
        QSKIP(qPrintable(why + QStringLiteral("; the test command installs it")));
    QString error;
    QVERIFY2(m_server.create(&error), qPrintable(error));
    m_passFile = m_server.passwordFile();
}

void CentralRunTest::init()
{
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void CentralRunTest::prepare(ProgramUnderTest& h, const QString& station, int cards, int onMs)
{
    QVERIFY(h.install());
    CardFile::Contents base;
    QVERIFY(TestCards::load(QStringLiteral("resident-zhang-wei.id2"), &base));
    QVERIFY(QDir(h.sim()).mkpath(QStringLiteral("deck")));
    for (int n = 0; n < cards; ++n) {
        QFile f(h.sim(QStringLiteral("deck/%1.id2").arg(n, 3, 10, QLatin1Char('0'))));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(TestCards::card(base, n));
    }
    QFile reader(h.sim(QStringLiteral("reader.ini")));
    QVERIFY(reader.open(QIODevice::WriteOnly));
    reader.write(QStringLiteral("[reader]\ndeck_on_ms=%1\ndeck_off_ms=100\n").arg(onMs).toLatin1());
    QFile ini(h.home(QStringLiteral("FillInfo.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Central]\r\nbEnabled=1\r\nConnection=%1\r\nStation=%2\r\n")
                  .arg(m_server.connection(), station)
                  .toLatin1());
}

void CentralRunTest::start(const ProgramUnderTest& h, QProcess* program)
{
    QProcessEnvironment env = h.environment();
    env.insert(QStringLiteral("PGPASSFILE"), m_passFile);
    h.start(program, env);
    QVERIFY2(program->waitForStarted(), qPrintable(program->errorString()));
}

QStringList CentralRunTest::centralChecks(const QString& station)
{
    // Before the program's first connection the server has no tables: no checks yet.
    QString out;
    if (!m_server.psql(QStringLiteral("SELECT IDCardNum||'|'||CardTime||'|'||fp1||'|'||fp2||'|'||LocalId FROM CardTime "
                                      "WHERE Station='%1' ORDER BY LocalId")
                           .arg(station),
                       &out))
        return {};
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

QStringList CentralRunTest::centralHolders()
{
    QString out;
    m_server.psql(QStringLiteral("SELECT IDCardNum||'|'||Name||'|'||Address||'|'||encode(Photo,'hex') FROM citizen "
                                 "ORDER BY IDCardNum"),
                  &out);
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

void CentralRunTest::feedsTheServerThroughAnOutage()
{
    ProgramUnderTest h;
    prepare(h, QStringLiteral("hall-1"), 20, 300);
    QProcess program;
    start(h, &program);
    // Reads arrive at the server as they are stored.
    QTRY_VERIFY_WITH_TIMEOUT(localChecks(h).size() >= 3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(centralChecks(QStringLiteral("hall-1")).size() >= 3, 15000);

    // The server goes away while 20 more cards are read; the counter reads on.
    QVERIFY(m_server.stop());
    const int before = localChecks(h).size();
    QTRY_VERIFY_WITH_TIMEOUT(localChecks(h).size() >= before + 20, 60000);
    QCOMPARE(program.state(), QProcess::Running);
    const int afterOutage = localChecks(h).size();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));

    // The backlog drains while the counter reads on. Then the cards are taken off the reader, so
    // that the counter's rows stop growing and the two sides can be compared as they stand.
    QTRY_VERIFY_WITH_TIMEOUT(centralChecks(QStringLiteral("hall-1")).size() >= afterOutage, 90000);
    QVERIFY(QDir(h.sim(QStringLiteral("deck"))).removeRecursively());
    const int settled = settledCount(h);

    // Each check exactly once, the holders with their photos equal to the program's own.
    QTRY_COMPARE_WITH_TIMEOUT(centralChecks(QStringLiteral("hall-1")).size(), settled, 30000);
    program.kill();
    program.waitForFinished(10000);
    const QStringList local = localChecks(h);
    QTRY_COMPARE_WITH_TIMEOUT(centralChecks(QStringLiteral("hall-1")), local, 5000);
    QCOMPARE(centralHolders(), localHolders(h));
}

void CentralRunTest::killedWhileForwardingNeitherLosesNorRepeats()
{
    constexpr int Rounds = 20;
    ProgramUnderTest h;
    prepare(h, QStringLiteral("hall-2"), 12, 250);
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("seed %u", seed);
    for (int round = 0; round < Rounds; ++round) {
        QProcess program;
        start(h, &program);
        QTest::qWait(int(random.bounded(300, 2500)));
        program.kill();
        program.waitForFinished(10000);
        // Never a check twice, never one the counter does not have.
        const QStringList central = centralChecks(QStringLiteral("hall-2"));
        QCOMPARE(QSet<QString>(central.cbegin(), central.cend()).size(), central.size());
        const QStringList local = localChecks(h);
        for (const QString& row : central)
            QVERIFY2(local.contains(row),
                     qPrintable(QStringLiteral("round %1: %2 not in the counter").arg(round).arg(row)));
    }
    // A last run without reading sends the rest.
    QFile::remove(h.sim(QStringLiteral("reader.ini")));
    QDir(h.sim(QStringLiteral("deck"))).removeRecursively();
    QProcess program;
    start(h, &program);
    const QStringList local = localChecks(h);
    QVERIFY(local.size() >= Rounds);
    QTRY_COMPARE_WITH_TIMEOUT(centralChecks(QStringLiteral("hall-2")), local, 30000);
    program.kill();
    program.waitForFinished(10000);
}

void CentralRunTest::twoCountersFeedOneServer()
{
    // Two program folders, two stations, reading at the same time: each one's checks arrive as
    // its own, the same card numbers from both counters side by side.
    ProgramUnderTest first, second;
    prepare(first, QStringLiteral("hall-3"), 6, 300);
    prepare(second, QStringLiteral("hall-4"), 6, 350);
    QProcess a, b;
    start(first, &a);
    start(second, &b);
    QTRY_VERIFY_WITH_TIMEOUT(localChecks(first).size() >= 8 && localChecks(second).size() >= 8, 60000);
    a.kill();
    b.kill();
    a.waitForFinished(10000);
    b.waitForFinished(10000);
    // What the two sent before the kill is each one's own rows, once; a restart sends the rest.
    QFile::remove(first.sim(QStringLiteral("reader.ini")));
    QDir(first.sim(QStringLiteral("deck"))).removeRecursively();
    QFile::remove(second.sim(QStringLiteral("reader.ini")));
    QDir(second.sim(QStringLiteral("deck"))).removeRecursively();
    start(first, &a);
    start(second, &b);
    QTRY_COMPARE_WITH_TIMEOUT(centralChecks(QStringLiteral("hall-3")), localChecks(first), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(centralChecks(QStringLiteral("hall-4")), localChecks(second), 30000);
    a.kill();
    b.kill();
    a.waitForFinished(10000);
    b.waitForFinished(10000);
}

QTEST_MAIN(CentralRunTest)
#include "CentralRunTest.moc"
