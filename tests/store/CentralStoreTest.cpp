// The central database every counter feeds, against a real PostgreSQL server the test starts:
// the outbox in qlid.mdb, the forwarder with its outage and resend behaviour, and the clear
// Chinese reasons of a connection that fails.
#include "CardStore.h"
#include "CentralDatabase.h"
#include "CentralCounter.h"
#include "CentralForwarder.h"
#include "Clock.h"
#include "PostgresServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// Each check holds the same holder fields except the number and the name. The photo ends with the
// card number, so every holder's photo differs.
CardRecordInput card(const QByteArray& number, const QByteArray& name = "\xd5\xc5\xc8\xfd")  // 张三
{
    CardRecordInput in;
    in.idCardNum = number;
    in.name = name;
    in.sex = "\xc4\xd0";
    in.folk = "\xba\xba";
    in.birthDay = "1980-01-01";
    in.address = "\xb1\xb1\xbe\xa9";
    in.availabilityBegin = "2010-01-01";
    in.availabilityEnd = "2030-01-01";
    in.fp1 = 77;
    in.fp2 = -1;
    in.maxRecord = 1000000;
    in.photo = QByteArray("\xff\xd8\xff\xe0 photo of ", 15) + number;
    return in;
}

QByteArray number(int i)
{
    // A 14-digit prefix plus 1000 + i gives 18 characters; number(7) is "110101198001011007". For
    // i below 1000 every number starts with "110101198001011", which the photo query's LIKE
    // pattern relies on.
    return QByteArray("11010119800101") + QByteArray::number(1000 + i);
}

// What a forwarder told, collected on the test's thread: its signals come from its own thread, so
// they are queued here and never race with the test reading them.
struct Heard : QObject {
    QStringList states, reasons;
    explicit Heard(CentralForwarder* f)
    {
        connect(f, &CentralForwarder::stateChanged, this, [this](const QString& s) { states << s; });
        connect(f, &CentralForwarder::failed, this, [this](const QString& s) { reasons << s; });
    }
    // The last state heard, or an empty string before the forwarder has signalled any state.
    QString state() const { return states.isEmpty() ? QString() : states.last(); }
};

// One counter, and what the server should hold of it.
struct Counter : CentralCounter {
    // The checks as the server should hold them: "number|time|fp1|fp2|localId".
    QStringList checks() const
    {
        // Reads the counter's own check rows in rowid order. The rowid is what the central server
        // keeps as LocalId, so this list and centralChecks use the same
        // "number|time|fp1|fp2|localId" form and can be compared directly.
        QSqlQuery q(store.database());
        q.exec(QStringLiteral("SELECT IDCardNum, CardTime, fp1, fp2, rowid FROM CardTime ORDER BY rowid"));
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                             q.value(4).toString());
        return rows;
    }
};
}  // namespace

class CentralStoreTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void outboxFollowsTheSwitch();
    void forwardsHoldersPhotosAndChecks();
    void outageKeepsEveryCheckExactlyOnce();
    void resendAfterKillIsIgnored();
    void latestCheckWinsAcrossStations();
    void refusedConnections_data();
    void refusedConnections();
    void unknownSchemaVersionIsLeftAlone();

private:
    std::unique_ptr<CentralForwarder> forwarder(Counter& counter, const QString& station, const QString& db = {});
    bool drained(CentralForwarder& f, const Counter& counter, int timeoutMs = 20000);
    QStringList centralChecks(const QString& station, const QString& db = QStringLiteral("postgres"));
    QString central(const QString& sql, const QString& db = QStringLiteral("postgres"));

    // One server for the whole test case: created in initTestCase and started again before every
    // test.
    PostgresServer m_server;
    // The path to the right password file, restored into PGPASSFILE after any row that swaps in a
    // wrong one.
    QString m_passFile;
};

void CentralStoreTest::initTestCase()
{
    if (const QString why = PostgresServer::missing(); !why.isEmpty())
        QSKIP(qPrintable(why + QStringLiteral("; the test command installs it")));
    QString error;
    QVERIFY2(m_server.create(&error), qPrintable(error));
    m_passFile = m_server.passwordFile();
    // libpq reads PGPASSFILE from the environment, so every connection in the process takes its
    // password from this file, including the forwarder's.
    qputenv("PGPASSFILE", m_passFile.toLocal8Bit());
}

// A test that failed halfway through an outage leaves the next one a running server.
void CentralStoreTest::init()
{
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

std::unique_ptr<CentralForwarder> CentralStoreTest::forwarder(Counter& counter, const QString& station,
                                                              const QString& db)
{
    CentralForwarder::Config config;
    config.databasePath = counter.file();
    config.connection = m_server.connection(db.isEmpty() ? QStringLiteral("postgres") : db);
    config.station = station;
    config.batchSize = 7;  // several batches in every test
    // Short retry and poll intervals let outage and recovery finish well inside the 10 to 20 s
    // waits below.
    config.firstRetryMs = 100;
    config.maxRetryMs = 400;
    config.idlePollMs = 100;
    auto f = std::make_unique<CentralForwarder>(config);
    // The forwarder is started before the caller can connect a Heard, so early signals may be
    // missed. refusedConnections builds its forwarder itself and connects first.
    f->start();
    return f;
}

// The counter's own outbox is asked too: the forwarder may have found it empty just before the
// test's last store.
bool CentralStoreTest::drained(CentralForwarder& f, const Counter& counter, int timeoutMs)
{
    // All three conditions must hold together. qWaitFor processes events while polling, so queued
    // signals reach Heard during the wait.
    return QTest::qWaitFor([&] { return f.connected() && f.backlog() == 0 && counter.outbox() == 0; }, timeoutMs);
}

QString CentralStoreTest::central(const QString& sql, const QString& db)
{
    QString out;
    // A failed psql call is logged and its output still returned, so the comparison that follows
    // shows what went wrong.
    if (!m_server.psql(sql, &out, db))
        qWarning("psql: %s", qPrintable(out));
    return out;
}

QStringList CentralStoreTest::centralChecks(const QString& station, const QString& db)
{
    // The rows are joined with '|' on the server and ordered by LocalId, giving the same form and
    // order as Counter::checks.
    const QString out = central(QStringLiteral("SELECT IDCardNum||'|'||CardTime||'|'||fp1||'|'||fp2||'|'||LocalId "
                                               "FROM CardTime WHERE Station='%1' ORDER BY LocalId")
                                    .arg(station),
                                db);
    // Empty output gives an empty list; split would otherwise yield one empty string and never
    // equal an empty local list.
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

void CentralStoreTest::outboxFollowsTheSwitch()
{
    Counter counter;
    QVERIFY(counter.open());
    // While the outbox is switched off, a stored check adds no outbox row. Once it is on, each put
    // adds one, even for a card number already stored, which gives 2 here.
    counter.store.setOutboxEnabled(false);
    QVERIFY(counter.put(card(number(1))));
    QCOMPARE(counter.outbox(), 0);
    counter.store.setOutboxEnabled(true);
    QVERIFY(counter.put(card(number(2))));
    QVERIFY(counter.put(card(number(1))));
    QCOMPARE(counter.outbox(), 2);
    // Each outbox row names a check row.
    QSqlQuery q(counter.store.database());
    // Counts the outbox rows whose LocalId is the rowid of a check, which must be every outbox
    // row.
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM CentralOutbox o JOIN CardTime t ON t.rowid=o.LocalId")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
}

void CentralStoreTest::forwardsHoldersPhotosAndChecks()
{
    Counter counter;
    QVERIFY(counter.open());
    // Ten checks over six numbers (i % 6), one second apart, so numbers 0 to 3 are checked twice
    // and there are six holders.
    for (int i = 0; i < 10; ++i)
        QVERIFY(
            counter.put(card(number(i % 6)), QStringLiteral("2026-12-01 10:00:%1").arg(i, 2, 10, QLatin1Char('0'))));
    auto f = forwarder(counter, QStringLiteral("hall-a"));
    Heard heard(f.get());
    QVERIFY(drained(*f, counter));
    QCOMPARE(counter.outbox(), 0);
    QCOMPARE(centralChecks(QStringLiteral("hall-a")), counter.checks());

    // Holders and photos equal the counter's own rows.
    QSqlQuery q(counter.store.database());
    // The local hex of each photo is lower-cased below to match the central side's encode(Photo,
    // 'hex').
    QVERIFY(
        q.exec(QStringLiteral("SELECT IDCardNum, Name, Address, encode_photo FROM (SELECT IDCardNum, Name, Address, "
                              "hex(Photo) AS encode_photo FROM citizen WHERE IDCardNum LIKE '110101198001011%') "
                              "ORDER BY IDCardNum")));
    QStringList local;
    while (q.next())
        local << QStringLiteral("%1|%2|%3|%4")
                     .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                          q.value(3).toString().toLower());
    QCOMPARE(local.size(), 6);
    const QString remote = central(QStringLiteral(
        "SELECT IDCardNum||'|'||Name||'|'||Address||'|'||encode(Photo,'hex') FROM citizen WHERE IDCardNum LIKE "
        "'110101198001011%' ORDER BY IDCardNum"));
    // psql prints one row per line, so the lines compare one to one with the local rows.
    QCOMPARE(remote.split(QLatin1Char('\n')), local);

    // New checks go up while it runs.
    QVERIFY(counter.put(card(number(7))));
    // wake sends the new check at once instead of after the idle poll; the ten earlier checks plus
    // this one make 11.
    f->wake();
    QVERIFY(QTest::qWaitFor([&] { return centralChecks(QStringLiteral("hall-a")).size() == 11; }, 10000));
    QTRY_COMPARE(heard.state(), CentralForwarder::connectedText());
}

void CentralStoreTest::outageKeepsEveryCheckExactlyOnce()
{
    Counter counter;
    QVERIFY(counter.open());
    auto f = forwarder(counter, QStringLiteral("hall-b"));
    QVERIFY(counter.put(card(number(20))));
    QVERIFY(drained(*f, counter));
    Heard heard(f.get());

    // The server goes down while the forwarder runs, and every put below must still return within
    // 2 s.
    QVERIFY(m_server.stop());
    for (int i = 0; i < 20; ++i) {
        // The counter never waits for the server.
        QElapsedTimer t;
        t.start();
        QVERIFY(counter.put(card(number(21 + i))));
        f->wake();
        QVERIFY2(t.elapsed() < 2000, "a store waited for the network");
    }
    // The state must come to report a backlog of the 20 checks stored during the outage.
    QVERIFY2(QTest::qWaitFor([&] { return heard.state() == CentralForwarder::backlogText(20); }, 15000),
             qPrintable(QStringLiteral("states: %1; outbox %2").arg(heard.states.join(u'|')).arg(counter.outbox())));
    // The connection broke, then the server refused new ones: both said in Chinese, each once.
    QVERIFY(QTest::qWaitFor([&] { return !heard.reasons.filter(QStringLiteral("服务器拒绝连接")).isEmpty(); }, 10000));
    QTest::qWait(1000);  // several more attempts
    // Repeated failed attempts during the extra second must not repeat the same reason.
    QVERIFY2(heard.reasons.filter(QStringLiteral("服务器拒绝连接")).size() == 1,
             qPrintable(heard.reasons.join(QLatin1Char('\n'))));
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(drained(*f, counter));
    QTRY_COMPARE(heard.state(), CentralForwarder::connectedText());
    QCOMPARE(centralChecks(QStringLiteral("hall-b")), counter.checks());
    // One check from before the outage plus 20 during it, each on the server exactly once.
    QCOMPARE(counter.checks().size(), 21);
}

void CentralStoreTest::resendAfterKillIsIgnored()
{
    Counter counter;
    QVERIFY(counter.open());
    for (int i = 0; i < 12; ++i)
        QVERIFY(counter.put(card(number(40 + i))));
    {
        // The first forwarder is destroyed at the end of this block, before the outbox is filled
        // again.
        auto f = forwarder(counter, QStringLiteral("hall-c"));
        QVERIFY(drained(*f, counter));
    }
    // A kill after the server's commit and before the outbox lost its rows: all of them again.
    QSqlQuery q(counter.store.database());
    // Every check is queued again as if the outbox deletions had been lost; after the second run
    // the server must still hold each of the 12 checks once.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO CentralOutbox (LocalId) SELECT rowid FROM CardTime")));
    QCOMPARE(counter.outbox(), 12);
    auto f = forwarder(counter, QStringLiteral("hall-c"));
    QVERIFY(drained(*f, counter));
    QCOMPARE(centralChecks(QStringLiteral("hall-c")), counter.checks());
}

void CentralStoreTest::latestCheckWinsAcrossStations()
{
    Counter early, late;
    QVERIFY(early.open());
    QVERIFY(late.open());
    const QByteArray n = number(60);
    // The later check goes up first, from another station; after the earlier one arrives, the
    // holder keeps the later name while both checks are kept.
    QVERIFY(late.put(card(n, "\xc0\xee\xcb\xc4"), QStringLiteral("2026-12-02 09:00:00")));   // 李四, later
    QVERIFY(early.put(card(n, "\xcd\xf5\xce\xe5"), QStringLiteral("2026-12-01 09:00:00")));  // 王五, earlier
    {
        auto f = forwarder(late, QStringLiteral("hall-d"));
        QVERIFY(drained(*f, late));
    }
    auto f = forwarder(early, QStringLiteral("hall-e"));
    QVERIFY(drained(*f, early));
    QCOMPARE(central(QStringLiteral("SELECT Name FROM citizen WHERE IDCardNum='%1'").arg(QString::fromLatin1(n))),
             QStringLiteral("李四"));
    QCOMPARE(central(QStringLiteral("SELECT COUNT(*) FROM CardTime WHERE IDCardNum='%1'").arg(QString::fromLatin1(n))),
             QStringLiteral("2"));
}

void CentralStoreTest::refusedConnections_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    const QString good = m_server.connection();
    // Each row gives a connection string, an optional wrong password, and a piece of text the
    // failure message must contain.
    QTest::newRow("refused password") << good << "wrong"
                                      << "服务器拒绝了密码";
    QTest::newRow("no such database") << m_server.connection(QStringLiteral("nowhere")) << ""
                                      << "没有这个数据库";
    QTest::newRow("nothing listening") << QStringLiteral("host=127.0.0.1 port=1 dbname=postgres user=idvera") << ""
                                       << "服务器拒绝连接";
    QTest::newRow("not key=value") << QStringLiteral("central.example") << ""
                                   << "连接字符串的格式不对";
    QTest::newRow("unknown option") << good + QStringLiteral(" colour=blue") << ""
                                    << "不认识的项";
    QTest::newRow("password in the settings") << good + QStringLiteral(" password=x") << ""
                                              << "不能写密码";
    QTest::newRow("empty") << QString() << ""
                           << "没有填写连接字符串";
}

void CentralStoreTest::refusedConnections()
{
    QFETCH(QString, connection);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    if (!password.isEmpty())
        qputenv("PGPASSFILE", m_server.passwordFile(password).toLocal8Bit());
    QString message;
    const bool ok = CentralDatabase::test(connection, &message);
    qputenv("PGPASSFILE", m_passFile.toLocal8Bit());
    QVERIFY(!ok);
    QVERIFY2(message.startsWith(QStringLiteral("中心库连接失败：")), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));

    // The forwarder tells the same reason and keeps the counter's checks.
    Counter counter;
    QVERIFY(counter.open());
    QVERIFY(counter.put(card(number(80))));
    CentralForwarder::Config config;
    config.databasePath = counter.file();
    config.connection = connection;
    config.station = QStringLiteral("hall-f");
    config.firstRetryMs = 100;
    CentralForwarder f(config);
    Heard heard(&f);
    // The wrong password file is swapped in again just before start, and restored once a reason
    // has arrived.
    if (!password.isEmpty())
        qputenv("PGPASSFILE", m_server.passwordFile(password).toLocal8Bit());
    f.start();
    // A reason told before the wait began counts too: a fast refusal comes at once.
    QVERIFY(QTest::qWaitFor([&] { return !heard.reasons.isEmpty(); }, 10000));
    qputenv("PGPASSFILE", m_passFile.toLocal8Bit());
    // The same reason (the server's own text names the password file, which differs here).
    QCOMPARE(heard.reasons.first().section(QStringLiteral("（"), 0, 0),
             message.section(QStringLiteral("（"), 0, 0));
    // The refused forwarder loses nothing: the check stays in the outbox, and new puts still
    // succeed.
    QCOMPARE(counter.outbox(), 1);
    QVERIFY(counter.put(card(number(81))));
}

void CentralStoreTest::unknownSchemaVersionIsLeftAlone()
{
    QVERIFY(m_server.psql(QStringLiteral("CREATE DATABASE newer")));
    // A database whose schema table already says version 7 must not be altered.
    QVERIFY(m_server.psql(QStringLiteral("CREATE TABLE IdveraSchema (version INTEGER NOT NULL); INSERT INTO "
                                         "IdveraSchema VALUES (7)"),
                          nullptr, QStringLiteral("newer")));
    QString message;
    QVERIFY(!CentralDatabase::test(m_server.connection(QStringLiteral("newer")), &message));
    QVERIFY2(message.contains(QStringLiteral("结构版本为 7")), qPrintable(message));
    // Nothing was written into it.
    QCOMPARE(central(QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE tablename IN ('citizen','cardtime')"),
                     QStringLiteral("newer")),
             QStringLiteral("0"));
    // A fresh database is made complete, and the test says it works.
    QVERIFY(m_server.psql(QStringLiteral("CREATE DATABASE fresh")));
    // On an empty database the test call creates the schema and records SchemaVersion.
    QVERIFY(CentralDatabase::test(m_server.connection(QStringLiteral("fresh")), &message));
    QCOMPARE(message, QStringLiteral("中心库连接成功"));
    QCOMPARE(central(QStringLiteral("SELECT version FROM IdveraSchema"), QStringLiteral("fresh")),
             QString::number(CentralDatabase::SchemaVersion));
}

QTEST_GUILESS_MAIN(CentralStoreTest)
#include "CentralStoreTest.moc"
