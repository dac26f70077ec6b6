// The query window over the central database, against a real PostgreSQL server the test starts:
// a counter's rows, forwarded there, list, filter, sort, export and count exactly as over the
// counter's own file; both counters' checks show with their station; the switch "本机 / 中心库"
// and a server out of reach.
#include "CentralView.h"
#include "CardStore.h"
#include "CentralDatabase.h"
#include "CentralCounter.h"
#include "CentralForwarder.h"
#include "FakeDialogs.h"
#include "Gbk.h"
#include "HolderExport.h"
#include "PostgresServer.h"
#include "QueryCriteria.h"
#include "QueryWindow.h"
#include "RecordSetXml.h"
#include "RowCursor.h"
#include "TDS2Excel.h"
#include "ui/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One card's data for the test holders: the texts are UTF-8 here and `input` turns the Chinese
// ones into GBK bytes for the record.
struct Card {
    const char* number;
    const char* name;
    const char* english;  // a foreigner's card when set
    const char* address;
    // Only "J" adds a pass number and an issue count in `input`.
    const char* type;  // "J": a residence permit
    // Copied into the record as they stand. Round 1 of initTestCase puts again only the cards
    // whose fp1 is zero or more, and the check figures compared later count these values.
    int fp1, fp2;
};

// Names in pinyin order differ from their code order; English names differ in letter case, which
// a locale's collation and the code order sort differently.
const Card Cards[] = {
    {"110101198001010011", "张三", "", "北京市东城区", "", 77, -1},
    {"110101198001010022", "李四", "", "北京市西城区", "", -1, -1},
    {"110101198001010033", "王五", "", "上海市黄浦区", "", 12, 55},
    {"110101198001010044", "阿明", "", "广州市越秀区", "", -1, 30},
    {"110101198001010055", "陈红", "", "北京市海淀区", "", 41, 40},
    {"81000019800101006X", "冯刚", "", "香港九龙", "J", -1, -1},
    {"USA110079010107", "史密斯", "smith john", "", "I", 90, -1},
    {"GBR110079010108", "布朗", "Brown ANNA", "", "I", -1, -1},
    {"CAN110079010109", "亚当斯", "adams lee", "", "I", 0, 0},
};

// Builds the record a counter stores for one card. The Chinese texts are GBK-encoded, and fields
// this test does not vary are filled with the same values for every card.
CardRecordInput input(const Card& c)
{
    CardRecordInput in;
    in.idCardNum = c.number;
    in.name = Gbk::fromUnicode(QString::fromUtf8(c.name));
    in.sex = Gbk::fromUnicode(QStringLiteral("男"));
    in.folk = Gbk::fromUnicode(QStringLiteral("汉"));
    in.birthDay = "1980-01-01";
    in.address = Gbk::fromUnicode(QString::fromUtf8(c.address));
    in.issueOrgan = Gbk::fromUnicode(QStringLiteral("北京市公安局"));
    in.availabilityBegin = "2010-01-01";
    in.availabilityEnd = "2030-01-01";
    in.englishName = c.english;
    // Any card with an English name gets the nation "CAN", whatever country its number starts
    // with.
    in.nation = *c.english ? QByteArray("CAN") : QByteArray();
    in.cardType = qstrcmp(c.type, "I") == 0 ? QByteArray("I") : QByteArray(c.type);
    // The pass number and issue count are set only for the "J" card, so `latestCheck` on that
    // holder has these fields to compare.
    in.passNum = qstrcmp(c.type, "J") == 0 ? QByteArray("H01234567") : QByteArray();
    in.issueCount = qstrcmp(c.type, "J") == 0 ? QByteArray("02") : QByteArray();
    in.fp1 = c.fp1;
    in.fp2 = c.fp2;
    in.maxRecord = 1000000;
    // A fixed prefix followed by the card number, so no two holders share a photo. A photo taken
    // from the wrong row then shows as a difference.
    in.photo = QByteArray("\xff\xd8\xff\xe0 photo of ", 15) + c.number;
    return in;
}

// One counter and its forwarder.
struct Counter : CentralCounter {
    // Set only while `send` runs; it is reset before `send` returns.
    std::unique_ptr<CentralForwarder> forwarder;

    // Stores one check of the card at the given time in the counter's own file and outbox.
    bool put(const Card& c, const QString& time) { return CentralCounter::put(input(c), time); }
    // Starts a forwarder on the counter's file and blocks until the outbox has drained or 20 s
    // have passed. Returns whether the drain finished.
    bool send(const QString& connection, const QString& station)
    {
        CentralForwarder::Config config;
        config.databasePath = store.filePath();
        config.connection = connection;
        config.station = station;
        // Five checks per batch means hall A's rows need several batches, so batching is part of
        // what the later comparisons cover.
        config.batchSize = 5;
        config.idlePollMs = 50;
        forwarder = std::make_unique<CentralForwarder>(config);
        forwarder->start();
        // Done when the counter's own outbox is empty: every check committed on the server.
        const bool done = QTest::qWaitFor([&] { return outbox() == 0; }, 20000);
        // Destroyed whether or not the wait succeeded, so no forwarder is left running into the
        // next test or the next `send`.
        forwarder.reset();
        return done;
    }
};

// Every row of an open data set, each as its fields' texts: what the grids and files would show.
QStringList rowsOf(QueryDataSet& set)
{
    QStringList rows;
    for (int r = 0; r < set.recordCount(); ++r) {
        QStringList values;
        for (const QString& field : set.fieldNames())
            values << field + QLatin1Char('=') + set.value(r, field).toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes. The size check in exportsAsTheLocalFile
    // then fails instead of two empty files comparing equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A socket listening on a free port of 127.0.0.1 that never accepts: a connection to it is made
// by the system and then hears nothing, like a server that hangs. Closed, the port refuses.
struct Listener {
    // Stays -1 if the socket could not be made, and returns to -1 after `close`.
    int fd = -1;
    // Stays 0 when any setup step fails, which is what the callers' `port > 0` checks catch.
    int port = 0;
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialised, so the port is 0 and `bind` lets the system choose a free one.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // `getsockname` reads back the port the system chose. If any step fails, the constructor
        // returns with port still 0.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(); }
    // Resetting fd makes a second call, such as the destructor after an explicit close, do
    // nothing.
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// Check times on one fixed day, with the minute padded to two digits, e.g. since(9) ends in
// "09:09:00". Callers here keep the minute below 60.
QString since(int minutes)
{
    return QStringLiteral("2026-12-01 09:%1:00").arg(minutes, 2, 10, QLatin1Char('0'));
}

}  // namespace

class CentralViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void listsAsTheLocalFile_data();
    void listsAsTheLocalFile();
    void exportsAsTheLocalFile_data();
    void exportsAsTheLocalFile();
    void figuresAsTheLocalFile();
    void showsBothStationsChecks();
    void viewCannotWrite();
    void olderSchemaIsCompleted();
    void readOnlyRoleOpensTheView();
    void windowSwitch();
    void serverOutOfReach_data();
    void serverOutOfReach();
    void outOfReachBoxOnScreen();
    void serverGoneWhileBrowsing();

private:
    // Kept listening for the whole run, so any connection to its port hangs until the client's
    // timeout.
    Listener m_silent;
    PostgresServer m_server;
    // Connection text for the "central" database, shared by the tests that open it and by
    // forwarders.
    QString m_connection;
    // Filled once in initTestCase; every test compares the central view against this counter's own
    // file.
    Counter m_hallA;
    // Opened in initTestCase and reopened by serverGoneWhileBrowsing's guard after the server
    // restarts. Declared after m_server, so it is destroyed before it.
    CentralView m_view;
};

// Runs once before the tests: it starts the server, creates the central database, loads hall A
// with checks and forwards them all.
void CentralViewTest::initTestCase()
{
    // Without a PostgreSQL installation the whole test is skipped, not failed.
    if (const QString why = PostgresServer::missing(); !why.isEmpty())
        QSKIP(qPrintable(why + QStringLiteral("; the test command installs it")));
    QString error;
    QVERIFY2(m_server.create(&error), qPrintable(error));
    // libpq reads passwords from the file named by PGPASSFILE, so connection texts need not carry
    // one. readOnlyRoleOpensTheView swaps it for a while and puts it back.
    qputenv("PGPASSFILE", m_server.passwordFile().toLocal8Bit());
    // A database whose collation sorts by a locale's rules ("adams" before "Brown"), as a
    // server set up for a Chinese or English locale does; the plain one where ICU is missing.
    if (!m_server.psql(
            QStringLiteral("CREATE DATABASE central LOCALE_PROVIDER icu ICU_LOCALE 'en' TEMPLATE template0")))
        QVERIFY(m_server.psql(QStringLiteral("CREATE DATABASE central")));
    m_connection = m_server.connection(QStringLiteral("central"));
    // The silent listener is needed by serverOutOfReach_data and outOfReachBoxOnScreen.
    QVERIFY(m_silent.port > 0);

    QVERIFY(m_hallA.open());
    int minute = 0;
    // Three rounds give some holders several checks at distinct minutes. Round 0 puts all nine
    // cards (minutes 0–8), round 1 puts the five cards with fp1 ≥ 0 (minutes 9–13), and round 2
    // starts at minute 14 with the cards whose name begins with that byte.
    for (int round = 0; round < 3; ++round) {
        for (const Card& c : Cards) {
            if (round == 0 || (round == 1 && c.fp1 >= 0) || (round == 2 && c.name[0] == '\xe5'))
                QVERIFY(m_hallA.put(c, since(minute++)));
        }
    }
    // Every check of hall A reaches the server under station "hall-a" before any test runs, so
    // central and local hold the same rows.
    QVERIFY(m_hallA.send(m_connection, QStringLiteral("hall-a")));
    // The view is opened only after forwarding, so it starts with a schema the forwarder has
    // already set up.
    QVERIFY2(m_view.open(m_connection, &error), qPrintable(error));
}

// Each row gives a sort field (empty for the default order), its direction, and a filter text. The
// filter comes from the same QueryCriteria::holderFilter that builds the window's filters.
void CentralViewTest::listsAsTheLocalFile_data()
{
    QTest::addColumn<QString>("sortField");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("filter");
    // Takes a setter, applies it to a fresh QueryCriteria and returns the filter text it yields.
    auto criteria = [](auto set) {
        QueryCriteria c;
        set(c);
        return c.holderFilter();
    };
    QTest::newRow("all") << QString() << false << QString();
    QTest::newRow("name") << QString() << false
                          << criteria([](QueryCriteria& c) { c.byName = true, c.name = QStringLiteral("王*"); });
    QTest::newRow("address") << QString() << false << criteria([](QueryCriteria& c) {
        c.byAddress = true, c.address = QStringLiteral("北京*");
    });
    QTest::newRow("address and sex") << QString() << false << criteria([](QueryCriteria& c) {
        c.byAddress = true, c.address = QStringLiteral("*区"), c.bySex = true, c.sex = QStringLiteral("男");
    });
    QTest::newRow("card number") << QString() << false << criteria([](QueryCriteria& c) {
        c.byID = true, c.id = QStringLiteral("110101198001010033");
    });
    // Matches no holder. This is the one row where an empty result is expected.
    QTest::newRow("nobody") << QString() << false
                            << criteria([](QueryCriteria& c) { c.byName = true, c.name = QStringLiteral("无此人"); });
    QTest::newRow("names in pinyin order") << QStringLiteral("Name") << false << QString();
    QTest::newRow("names backwards") << QStringLiteral("Name") << true << QString();
    // For these English names the code order puts "Brown ANNA" before "adams lee", while the
    // database's "en" collation puts it after. The comparison fails if the two sources sort by
    // different ones of these orders.
    QTest::newRow("English names by code") << QStringLiteral("englishName") << false << QString();
    QTest::newRow("card numbers backwards") << QStringLiteral("IDCardNum") << true << QString();
    QTest::newRow("addresses, filtered") << QStringLiteral("Address") << false << criteria([](QueryCriteria& c) {
        c.byAddress = true, c.address = QStringLiteral("*市*");
    });
}

// Reads the same query from hall A's file and from the central view and requires identical text.
// Problems are only warned about, so a failure shows as a mismatch.
void CentralViewTest::listsAsTheLocalFile()
{
    QFETCH(QString, sortField);
    QFETCH(bool, descending);
    QFETCH(QString, filter);
    auto read = [&](const RecordSource& source) {
        QueryDataSet set(QStringLiteral("IDSet"));
        set.attach(source);
        // The unsorted rows use the plain holder query; the others sort by the given field and
        // direction.
        set.setQuery(sortField.isEmpty() ? RecordQuery::holders() : RecordQuery::holdersSorted(sortField, descending));
        set.setFilterText(filter);
        QString error;
        if (!filter.isEmpty() && !set.setFiltered(true, &error))
            qWarning("%s", qPrintable(error));
        if (!set.open(&error))
            qWarning("%s", qPrintable(error));
        // Rows of equal sort values, and the stored order, are each engine's own: the sorted
        // field's values in order, then every row.
        QStringList order;
        // The order check takes only the sorted field's values, because ties may come back in
        // either order.
        for (int r = 0; !sortField.isEmpty() && r < set.recordCount(); ++r)
            order << set.value(r, sortField).toString();
        QStringList rows = rowsOf(set);
        // Sorting the row texts makes the comparison ignore each engine's stored order.
        rows.sort();
        // For "names in pinyin order" this is every Name in result order, followed by every row as
        // sorted text.
        return order + rows;
    };
    const QStringList local = read(m_hallA.store.records());
    // Guards against both sources returning nothing and comparing equal.
    QVERIFY(!local.isEmpty() || QTest::currentDataTag() == QByteArray("nobody"));
    QCOMPARE(read(m_view.source()), local);
}

// Exports everyone, and the Beijing-address holders through the criteria filter.
void CentralViewTest::exportsAsTheLocalFile_data()
{
    QTest::addColumn<QString>("filter");
    QTest::newRow("everyone") << QString();
    QueryCriteria c;
    c.byAddress = true;
    c.address = QStringLiteral("北京*");
    QTest::newRow("criteria") << c.holderFilter();
}

// Writes the holder export as XML and as an XLS sheet from both sources into one temporary
// directory, then requires each pair of files to be byte-identical.
void CentralViewTest::exportsAsTheLocalFile()
{
    QFETCH(QString, filter);
    QTemporaryDir dir;
    auto save = [&](const RecordSource& source, const QString& name) {
        QueryDataSet out(QStringLiteral("Qout"));
        out.attach(source);
        out.setQuery(RecordQuery::holderExport());
        out.setHoldsMatchingOnly(true);
        out.setFilterText(filter);
        QString error;
        // With no filter text, filtering is switched off. The && chain stops at the first failure
        // and leaves its message in `error`.
        bool ok = out.setFiltered(!filter.isEmpty(), &error) && out.open(&error);
        ok = ok && RecordSetXml::save(&out, dir.filePath(name + QStringLiteral(".xml")), &error);
        // The sheet carries HolderExport's captions, as the window's export does.
        ok = ok && TDS2Excel(&out).SaveSheetWithCaptions(dir.filePath(name + QStringLiteral(".xls")),
                                                         HolderExport::captions(), &error);
        if (!ok)
            qWarning("%s", qPrintable(error));
        return ok;
    };
    QVERIFY(save(m_hallA.store.records(), QStringLiteral("local")));
    QVERIFY(save(m_view.source(), QStringLiteral("central")));
    for (const char* kind : {".xml", ".xls"}) {
        const QByteArray local = fileBytes(dir.filePath(QStringLiteral("local") + QLatin1String(kind)));
        // Over 100 bytes shows the local export wrote real content, so the equality below is not
        // between two empty or missing files.
        QVERIFY(local.size() > 100);
        QVERIFY2(fileBytes(dir.filePath(QStringLiteral("central") + QLatin1String(kind))) == local, kind);
    }
}

// Compares the report's figures, the counts and one holder's latest check between the file and the
// central view.
void CentralViewTest::figuresAsTheLocalFile()
{
    const RecordSource local = m_hallA.store.records();
    const RecordSource central = m_view.source();
    CheckFigures a, b;
    QString error;
    QVERIFY2(local.checkFigures(&a, &error), qPrintable(error));
    QVERIFY2(central.checkFigures(&b, &error), qPrintable(error));
    // The figures are gathered into one list so a mismatch shows all of them together.
    const auto figures = [](const CheckFigures& f) {
        return QList<qint64>{f.holders,     f.checks,    f.holdersCompared, f.fp1Compared,
                             f.fp2Compared, f.fp1Passed, f.fp2Passed,       f.holdersPassed};
    };
    // The data must make the comparison meaningful: repeat checks give more checks than holders,
    // someone passed, and some fp1 comparisons did not pass.
    QVERIFY(a.checks > a.holders && a.holdersPassed > 0 && a.fp1Compared > a.fp1Passed);
    QCOMPARE(figures(b), figures(a));
    for (RecordCount what : {RecordCount::Holders, RecordCount::Checks}) {
        // Different start values, so a call that leaves its output untouched cannot make the pair
        // compare equal.
        qint64 x = -1, y = -2;
        QVERIFY(local.count(what, &x) && central.count(what, &y, &error));
        QCOMPARE(y, x);
    }
    // The report's holder: the latest check with the holder's fields, the permit's included.
    StoredCheck l, c;
    // The "J" card, whose pass number and issue count must survive the trip to the server.
    QVERIFY(local.latestCheck(QStringLiteral("81000019800101006X"), &l));
    QVERIFY2(central.latestCheck(QStringLiteral("81000019800101006X"), &c, &error), qPrintable(error));
    QCOMPARE(c.cardType, QStringLiteral("J"));
    // fromLatin1 maps each photo byte to one character, so the photos compare byte for byte.
    QCOMPARE(QList<QString>({c.cardTime, c.name, c.address, c.passNum, c.issueCount, QString::fromLatin1(c.photo)}),
             QList<QString>({l.cardTime, l.name, l.address, l.passNum, l.issueCount, QString::fromLatin1(l.photo)}));
}

void CentralViewTest::showsBothStationsChecks()
{
    // A second counter with its own file. Its checks reach the server under "hall-b".
    Counter hallB;
    QVERIFY(hallB.open());
    QVERIFY(hallB.put(Cards[0], QStringLiteral("2026-12-02 10:00:00")));
    QVERIFY(hallB.put(Cards[0], QStringLiteral("2026-12-02 10:05:00")));
    QVERIFY(hallB.send(m_connection, QStringLiteral("hall-b")));

    // Loads the checks of Cards[0] from the central view, the query the window uses for the checks
    // grid.
    QueryDataSet checks(QStringLiteral("TimeSet"));
    checks.attach(m_view.source());
    checks.setQuery(RecordQuery::checksOf(QString::fromLatin1(Cards[0].number)));
    QString error;
    QVERIFY2(checks.open(&error), qPrintable(error));
    QStringList seen;
    for (int r = 0; r < checks.recordCount(); ++r)
        seen << checks.value(r, QStringLiteral("Station")).toString() + QLatin1Char(' ') +
                    checks.value(r, QStringLiteral("CardTime")).toString();
    // Newest first across both stations. Hall A's times for Cards[0] are minutes 0, 9 and 14 of
    // the rounds in initTestCase.
    QCOMPARE(seen,
             QStringList({QStringLiteral("hall-b 2026-12-02 10:05:00"), QStringLiteral("hall-b 2026-12-02 10:00:00"),
                          QStringLiteral("hall-a 2026-12-01 09:14:00"), QStringLiteral("hall-a 2026-12-01 09:09:00"),
                          QStringLiteral("hall-a 2026-12-01 09:00:00")}));
    qint64 total = 0;
    QVERIFY(m_view.source().count(RecordCount::Checks, &total));
    qint64 own = 0;
    QVERIFY(m_hallA.store.records().count(RecordCount::Checks, &own));
    // The central total counts both stations: hall A's checks plus hall B's two.
    QCOMPARE(total, own + 2);

    // Hall B's rows go again for the tests after this one: the central view equals hall A's file.
    QVERIFY(m_server.psql(QStringLiteral("DELETE FROM CardTime WHERE Station = 'hall-b'"), nullptr,
                          QStringLiteral("central")));
}

// Sends a DELETE through the view's read path and expects the server to refuse it.
void CentralViewTest::viewCannotWrite()
{
    // The query window's connection can only read, whatever a statement asks.
    RowCursor cursor;
    QString error;
    // Opening the statement fails, and the error text must name the read-only refusal.
    QVERIFY(
        !m_view.source().open(RecordQuery::ofStatement(QStringLiteral("DELETE FROM CardTime")), 0, &cursor, &error));
    QVERIFY2(error.contains(QLatin1String("read-only")), qPrintable(error));
    // The rows are still there, so the refusal happened before anything was deleted.
    QVERIFY(!m_view.source().emptyRecords());
    qint64 checks = 0;
    QVERIFY(m_view.source().count(RecordCount::Checks, &checks));
    QVERIFY(checks > 0);
}

// Builds a database with the current forwarder, strips it back to a version-1 schema, then opens
// it with a CentralView. The view must bring it up to date.
void CentralViewTest::olderSchemaIsCompleted()
{
    // A database the first version made: no name keys, no kept figures, no card kinds.
    QVERIFY(m_server.psql(QStringLiteral("CREATE DATABASE older")));
    // Its own database, so the downgrade leaves "central" untouched.
    const QString older = m_server.connection(QStringLiteral("older"));
    {
        // Scoped, so this counter and its forwarder are gone before the downgrade starts.
        Counter counter;
        QVERIFY(counter.open());
        // One check each for the first six cards.
        for (int i = 0; i < 6; ++i)
            QVERIFY(counter.put(Cards[i], since(i)));
        QVERIFY(counter.send(older, QStringLiteral("hall-a")));
    }
    // Each statement must succeed, and QVERIFY2 names the one that fails. Dropping an object a
    // second time, such as the index after its column, would fail.
    const char* const downgrade[] = {"DROP TRIGGER CitizenCountChange ON citizen",
                                     "DROP TRIGGER CardTimeCountChange ON CardTime",
                                     "DROP TABLE CitizenCount",
                                     "DROP TABLE CardTimeCount",
                                     "DROP INDEX citizen_NameKey",
                                     "ALTER TABLE citizen DROP COLUMN NameKey",
                                     "ALTER TABLE citizen DROP COLUMN CardType",
                                     "ALTER TABLE citizen DROP COLUMN PassNum",
                                     "ALTER TABLE citizen DROP COLUMN IssueCount",
                                     "UPDATE IdveraSchema SET version = 1"};
    for (const char* sql : downgrade)
        QVERIFY2(m_server.psql(QString::fromLatin1(sql), nullptr, QStringLiteral("older")), sql);

    CentralView view;
    QString error;
    // Opening the view is what upgrades the schema; the version is read back directly with psql
    // afterwards.
    QVERIFY2(view.open(older, &error), qPrintable(error));
    QString version;
    QVERIFY(m_server.psql(QStringLiteral("SELECT version FROM IdveraSchema"), &version, QStringLiteral("older")));
    QCOMPARE(version, QString::number(CentralDatabase::SchemaVersion));
    QueryDataSet set(QStringLiteral("IDSet"));
    set.attach(view.source());
    set.setQuery(RecordQuery::holdersSorted(QStringLiteral("Name"), false));
    QVERIFY2(set.open(&error), qPrintable(error));
    QStringList names;
    for (int r = 0; r < set.recordCount(); ++r)
        names << set.value(r, QStringLiteral("Name")).toString();
    // Sorting by Name works on the upgraded database only if the name keys were rebuilt for the
    // rows already there.
    QCOMPARE(names, QStringList({QStringLiteral("阿明"), QStringLiteral("陈红"), QStringLiteral("冯刚"),
                                 QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("张三")}));
    CheckFigures f;
    QVERIFY2(view.source().checkFigures(&f, &error), qPrintable(error));
    // The count tables were dropped, so these figures show the upgrade recomputed them from the
    // six holders and their six checks.
    QCOMPARE(f.holders, 6);
    QCOMPARE(f.checks, 6);
    QCOMPARE(f.fp1Passed, 2);
}

// Opens the view as a role that may only read, whose sessions default to read-only transactions.
void CentralViewTest::readOnlyRoleOpensTheView()
{
    // A supervisor's role that may only read, on a session that cannot write (as on a standby).
    QVERIFY(m_server.psql(QStringLiteral("CREATE ROLE supervisor LOGIN PASSWORD 'look-only'; ALTER ROLE supervisor "
                                         "SET default_transaction_read_only = on")));
    // Read rights on the tables already in "central", granted inside that database.
    QVERIFY(m_server.psql(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO supervisor"), nullptr,
                          QStringLiteral("central")));
    // The role's password goes in its own password file, which is removed with the directory.
    QTemporaryDir dir;
    const QString passwords = dir.filePath(QStringLiteral("pgpass"));
    {
        QFile f(passwords);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The line reads host:port:database:user:password, with '*' matching any database.
        f.write(QStringLiteral("127.0.0.1:%1:*:supervisor:look-only\n").arg(m_server.port()).toUtf8());
        // libpq ignores a password file that others can read, so it is limited to the owner.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QByteArray before = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", passwords.toLocal8Bit());
    // Puts the test's own password file back however the test ends, for the tests that follow.
    auto restore = qScopeGuard([&] { qputenv("PGPASSFILE", before); });

    CentralView view;
    QString error;
    // Same connection text with only the user changed to the read-only role.
    QVERIFY2(view.open(QString(m_connection).replace(QStringLiteral("user=idvera"), QStringLiteral("user=supervisor")),
                       &error),
             qPrintable(error));
    qint64 holders = 0, local = -1;
    QVERIFY(view.source().count(RecordCount::Holders, &holders, &error));
    QVERIFY(m_hallA.store.records().count(RecordCount::Holders, &local));
    // The read-only session still sees hall A's holders.
    QCOMPARE(holders, local);
}

// Drives the window's switch between hall A's file ("本机") and the central database ("中心库").
void CentralViewTest::windowSwitch()
{
    // Records dialogs instead of showing them, so the test can check none appeared.
    FakeDialogs dialogs;
    QueryWindow window(m_hallA.store.records());
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // Looks up tool buttons by object name; returns null when no such button exists.
    auto button = [&](const char* name) { return window.findChild<QToolButton*>(QString::fromLatin1(name)); };
    auto* checks = window.findChild<QTableView*>(QStringLiteral("DBGrid2"));

    // Without the central database there is no switch.
    QVERIFY(!button("CentralViewButton") || !button("CentralViewButton")->isVisible());
    // Giving the switch a connection shows the central button, with the local view selected.
    window.centralSwitch()->setConnection(m_connection);
    QVERIFY(button("CentralViewButton")->isVisible());
    QVERIFY(button("LocalViewButton")->isChecked());
    // The station column is only shown over the central database.
    QVERIFY(checks->isColumnHidden(TFreport::StationColumn));
    // Screenshots are saved only when IDVERA_SHOT_DIR is set.
    const QString shots = qEnvironmentVariable("IDVERA_SHOT_DIR");
    if (!shots.isEmpty())
        window.grab().save(shots + QStringLiteral("/query-local.png"));

    // Another counter's holder, only in the central database.
    Counter hallB;
    // Hall B's holder exists only on the server, so finding it proves the window is reading
    // central rows.
    QVERIFY(hallB.open());
    // Both fingerprint values are -1, so this card is skipped by nothing.
    const Card other = {"120101199002020022", "赵六", "", "天津市和平区", "", -1, -1};
    QVERIFY(hallB.put(other, QStringLiteral("2026-12-03 08:00:00")));
    QVERIFY(hallB.send(m_connection, QStringLiteral("hall-b")));
    // Removes hall B's check and holder even when a check below returns early, so later tests see
    // only hall A's rows.
    auto cleanup = qScopeGuard([&] {
        m_server.psql(QStringLiteral("DELETE FROM CardTime WHERE Station = 'hall-b'; DELETE FROM citizen WHERE "
                                     "IDCardNum = '120101199002020022'"),
                      nullptr, QStringLiteral("central"));
    });

    // Switching must open the view without any dialog; any shown text appears in the failure
    // message.
    button("CentralViewButton")->click();
    QVERIFY(window.centralSwitch()->showingCentral());
    QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join(u'\n')));
    QVERIFY(button("CentralViewButton")->isChecked());
    // These three file commands are disabled over the central database, while ToolButton10 stays
    // usable.
    for (const char* fileOnly : {"ToolButton11", "ToolButton12", "ToolButton13"})
        QVERIFY2(!button(fileOnly)->isEnabled(), fileOnly);
    QVERIFY(button("ToolButton10")->isEnabled());
    QVERIFY(!checks->isColumnHidden(TFreport::StationColumn));
    QCOMPARE(checks->model()->headerData(TFreport::StationColumn, Qt::Horizontal).toString(), QStringLiteral("站名"));
    // Nine cards from hall A plus hall B's one make ten holders.
    QCOMPARE(window.statusText(1), QStringLiteral("身份证数：%1").arg(std::size(Cards) + 1));
    // Selecting hall B's holder moves the checks set to that holder's rows.
    QVERIFY(window.IDSet()->locate(QStringLiteral("IDCardNum"), QString::fromLatin1(other.number)));
    QCOMPARE(window.TimeSet()->value(QStringLiteral("Station")).toString(), QStringLiteral("hall-b"));
    QCOMPARE(checks->model()->index(0, TFreport::StationColumn).data().toString(), QStringLiteral("hall-b"));
    // The counter's name shows in the grid as it stands, without scrolling.
    QVERIFY(checks->columnViewportPosition(TFreport::StationColumn) >= 0);
    // The station column must fit inside the viewport at the window's size; the failure prints the
    // viewport width.
    QVERIFY2(checks->columnViewportPosition(TFreport::StationColumn) + checks->columnWidth(TFreport::StationColumn) <=
                 checks->viewport()->width(),
             qPrintable(QString::number(checks->viewport()->width())));
    if (!shots.isEmpty())
        window.grab().save(shots + QStringLiteral("/query-central.png"));

    // Back on the file: two file commands return, ToolButton13 stays disabled and the station
    // column hides again.
    button("LocalViewButton")->click();
    QVERIFY(!window.centralSwitch()->showingCentral());
    // ToolButton11 and ToolButton12 come back in the local view.
    QVERIFY(button("ToolButton11")->isEnabled() && button("ToolButton12")->isEnabled());
    QVERIFY(!button("ToolButton13")->isEnabled());
    QVERIFY(checks->isColumnHidden(TFreport::StationColumn));
    // Hiding the station column must not hide the grid's first column.
    QVERIFY(!checks->isColumnHidden(0));
    // Hall B's holder is gone from the count and cannot be located.
    QCOMPARE(window.statusText(1), QStringLiteral("身份证数：%1").arg(std::size(Cards)));
    QVERIFY(!window.IDSet()->locate(QStringLiteral("IDCardNum"), QString::fromLatin1(other.number)));

    // Every showing starts on the counter's own database.
    QVERIFY(window.centralSwitch()->showCentral());
    // Hiding and showing the window resets it to the counter's own database.
    window.hide();
    window.show();
    // The switch reports the local view again and the file command is back.
    QVERIFY(!window.centralSwitch()->showingCentral());
    QVERIFY(button("LocalViewButton")->isChecked());
    QVERIFY(button("ToolButton11")->isEnabled());
}

// Each row gives a connection that cannot be used and the Chinese reason the warning must contain.
void CentralViewTest::serverOutOfReach_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("reason");
    // Listening then closing frees a port nothing listens on, so a connection to it is refused at
    // once.
    Listener closed;
    QVERIFY(closed.port > 0);
    // The port number is kept before the socket closes.
    const int refusing = closed.port;
    closed.close();
    QTest::newRow("nothing listening")
        << QStringLiteral("host=127.0.0.1 port=%1 dbname=central user=idvera").arg(refusing)
        << QStringLiteral("服务器拒绝连接");
    // Listening, never answering: the connection attempt ends at its timeout, not in a hang.
    QTest::newRow("server silent")
        << QStringLiteral("host=127.0.0.1 port=%1 dbname=central user=idvera").arg(m_silent.port)
        << QStringLiteral("连接服务器超时");
    // The server answers but this database does not exist.
    QTest::newRow("no such database") << m_server.connection(QStringLiteral("nothere"))
                                      << QStringLiteral("没有这个数据库");
    // No line in the password file matches this user, so libpq has no password to send.
    QTest::newRow("no password for the user")
        << m_server.connection(QStringLiteral("central"))
               .replace(QStringLiteral("user=idvera"), QStringLiteral("user=stranger"))
        << QStringLiteral("没有该服务器的密码");
}

// Clicking the central button with an unreachable connection must warn once, quickly, and leave
// the window on the local data.
void CentralViewTest::serverOutOfReach()
{
    QFETCH(QString, connection);
    QFETCH(QString, reason);
    // Records the warning instead of showing it.
    FakeDialogs dialogs;
    QueryWindow window(m_hallA.store.records());
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The local holder count before the click, for comparing afterwards.
    const QString localCount = window.statusText(1);
    window.centralSwitch()->setConnection(connection);
    // Two-unit connect timeout, so the silent-server row ends within the time limit below.
    window.centralSwitch()->setConnectTimeout(2);
    auto* central = window.findChild<QToolButton*>(QStringLiteral("CentralViewButton"));

    QElapsedTimer clock;
    clock.start();
    central->click();
    // The 6000 ms bound leaves room above the timeout while still catching a hang on the silent
    // listener.
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!window.centralSwitch()->showingCentral());
    // Exactly one warning, with the program's caption and icon.
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown.first().caption, QStringLiteral("提示信息"));
    QCOMPARE(dialogs.shown.first().icon, Dialogs::Icon::Warning);
    QVERIFY2(dialogs.shown.first().text.startsWith(QStringLiteral("无法查看中心库，仍显示本机数据。")) &&
                 dialogs.shown.first().text.contains(reason),
             qPrintable(dialogs.shown.first().text));
    // The window goes on showing the counter's own rows, with its file commands.
    QVERIFY(window.findChild<QToolButton*>(QStringLiteral("LocalViewButton"))->isChecked());
    QVERIFY(window.findChild<QToolButton*>(QStringLiteral("ToolButton11"))->isEnabled());
    QCOMPARE(window.statusText(1), localCount);
    // The holder set is still attached to hall A's file.
    QCOMPARE(window.IDSet()->source(), m_hallA.store.records());
}

// Shows the real warning box for a silent server and checks its texts and its OK button.
void CentralViewTest::outOfReachBoxOnScreen()
{
    // The program's own message box, in Chinese as the program shows it, over the window.
    QTranslator chinese;
    // Qt's own Chinese translations turn the standard OK button into "确定".
    QVERIFY(chinese.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&chinese);
    auto uninstall = qScopeGuard([&] { QCoreApplication::removeTranslator(&chinese); });
    // The program's real dialogs replace the default ones for this test only.
    QtDialogs product;
    Dialogs::install(&product);
    // The guards run in reverse order: the window goes first, then the dialogs are uninstalled,
    // then the translator is removed.
    auto back = qScopeGuard([] { Dialogs::install(nullptr); });
    QueryWindow window(m_hallA.store.records());
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.centralSwitch()->setConnection(
        QStringLiteral("host=127.0.0.1 port=%1 dbname=central user=idvera").arg(m_silent.port));
    window.centralSwitch()->setConnectTimeout(1);

    // What the timer saw in the box, checked after showCentral returns.
    struct Seen {
        QString text, caption, button;
        // True only when the OK button lies wholly inside the box.
        bool buttonInside = false;
    } seen;
    const QString shots = qEnvironmentVariable("IDVERA_SHOT_DIR");
    // showCentral blocks in the box's own event loop, so a 50 ms timer finds the box and closes
    // it.
    QTimer poll;
    // Ignores ticks until a visible modal message box is the active modal widget.
    connect(&poll, &QTimer::timeout, this, [&] {
        // A visible modal message box must be active before anything is read from it.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        // The box's text, caption and OK button text are taken before the click closes it.
        seen = {box->text(), box->windowTitle(), ok ? ok->text() : QString(),
                ok && box->rect().contains(QRect(ok->mapTo(box, QPoint(0, 0)), ok->size()))};
        if (!shots.isEmpty())
            box->grab().save(shots + QStringLiteral("/query-central-unreachable.png"));
        // Clicking OK ends the modal loop, so showCentral can return.
        if (ok)
            ok->click();
    });
    // Fifty-millisecond ticks, well inside the one-unit connect timeout.
    poll.start(50);
    // Returns false because the silent server timed out; the box appeared during this call.
    QVERIFY(!window.centralSwitch()->showCentral());
    QCOMPARE(seen.caption, QStringLiteral("提示信息"));
    QVERIFY2(seen.text.startsWith(QStringLiteral("无法查看中心库，仍显示本机数据。\n")), qPrintable(seen.text));
    QVERIFY2(seen.text.contains(QStringLiteral("连接服务器超时")), qPrintable(seen.text));
    // The OK button's text comes from the Chinese translation loaded above.
    QCOMPARE(seen.button, QStringLiteral("确定"));
    // The OK button must not be cut off by the box's edge.
    QVERIFY(seen.buttonInside);
    QVERIFY(window.findChild<QToolButton*>(QStringLiteral("LocalViewButton"))->isChecked());
}

// Stops the server while the window shows central data, then asks for rows again.
void CentralViewTest::serverGoneWhileBrowsing()
{
    // Keeps any dialog from appearing while the server is down.
    FakeDialogs dialogs;
    QueryWindow window(m_hallA.store.records());
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.centralSwitch()->setConnection(m_connection);
    QVERIFY(window.centralSwitch()->showCentral());
    QStringList errors;
    // The window reports failures through generalError; every text is kept.
    connect(&window, &TFreport::generalError, this, [&](const QString& text) { errors << text; });

    // Stopping the server breaks the connection the window already holds.
    QVERIFY(m_server.stop());
    // Restarts the server and reopens m_view however the test ends, so the shared view has a live
    // connection again.
    auto restart = qScopeGuard([&] {
        m_server.start();
        QString error;
        m_view.open(m_connection, &error);
    });
    // Calls the window's ToolButton8 handler while the connection is dead; any failure arrives as
    // generalError.
    window.ToolButton8Click();
    // Told in the operator's language, with the driver's words after it.
    QVERIFY(!errors.isEmpty());
    // Either Chinese wording is accepted, since the first error text may use either one.
    QVERIFY2(errors.first().contains(QStringLiteral("服务器断开了连接")) ||
                 errors.first().contains(QStringLiteral("与服务器的连接已断开")),
             qPrintable(errors.first()));
    // 本机 still answers.
    window.findChild<QToolButton*>(QStringLiteral("LocalViewButton"))->click();
    // Switching back works without the server.
    QVERIFY(!window.centralSwitch()->showingCentral());
    // The window shows hall A's nine holders again.
    QCOMPARE(window.statusText(1), QStringLiteral("身份证数：%1").arg(std::size(Cards)));
}

// Runs the slots in declaration order after initTestCase. showsBothStationsChecks and windowSwitch
// remove hall B's rows, which keeps the central view equal to hall A's file for the tests after
// them.
QTEST_MAIN(CentralViewTest)
#include "CentralViewTest.moc"
