// A real browser on the counter: headless Chromium opens the shipped example page and shows each
// card the service pushes, and empties when the display clears; a page from an origin not on the
// allow-list, or one without the token, never gets a connection; a hostile page can neither learn
// whether a card is shown nor swell the program with a large body.
#include "CardService.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The token the service is started with and the allowed page receives in its URL fragment;
// refusedPage replaces it with an empty or a different one.
const QByteArray Token = "00112233445566778899aabbccddeeff";

// Reads a helper page from the source tree's tests/service folder; the open result is not checked,
// so a missing file shows up later as a page that never reports.
QByteArray testFile(const char* name)
{
    QFile f(QStringLiteral(IDVERA_SOURCE_DIR "/tests/service/") + QLatin1String(name));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Resident memory of this process in kB, taken from the VmRSS line of /proc/self/status: for
// "VmRSS:   123456 kB", mid(6) drops the "VmRSS:" prefix, trimming leaves "123456 kB", and the
// first space-separated part gives 123456. Returns -1 if no such line is found.
qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
}  // namespace

// Each test gets a fresh service from init and a fresh browser from openPage; the page tells the
// test what it shows by POSTing text to /report, and waitForReport searches what has arrived.
class ServiceBrowserTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void allowedPageShowsEachCardAndTheClear();
    void refusedPage_data();
    void refusedPage();
    void hostilePageLearnsNothing();

private:
    void openPage(const QString& url);
    bool waitForReport(const QString& part, int timeoutMs = 30000);

    QString m_chromium;
    QHttpServer m_pages;  // the counter system's web server
    // Set once in initTestCase; the page URLs and the service's allowed origin are both built from
    // it.
    quint16 m_pagePort = 0;
    // Bodies of /report POSTs in arrival order; the handler runs on the event loop, so the list
    // only grows while the test spins the loop.
    QStringList m_reports;
    std::unique_ptr<CardService> m_service;
    // cleanup releases the browser before its profile directory, so the directory is removed only
    // after the process has ended.
    std::unique_ptr<QProcess> m_browser;
    std::unique_ptr<QTemporaryDir> m_profile;
};

void ServiceBrowserTest::initTestCase()
{
    m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (m_chromium.isEmpty())
        QSKIP("chromium is not installed (scripts/deps/service.txt)");
    // The shipped example page is served with the observer script inserted before each </body>, so
    // the page reports what it renders while the asset on disk stays untouched.
    m_pages.route(QStringLiteral("/service-example.html"), QHttpServerRequest::Method::Get, [] {
        QFile page(QStringLiteral(IDVERA_SOURCE_DIR "/assets/service-example.html"));
        page.open(QIODevice::ReadOnly);
        QByteArray html = page.readAll();
        html.replace("</body>", testFile("page-observer.html") + "</body>");
        return QHttpServerResponse("text/html; charset=utf-8", html);
    });
    m_pages.route(QStringLiteral("/hostile.html"), QHttpServerRequest::Method::Get,
                  [] { return QHttpServerResponse("text/html; charset=utf-8", testFile("hostile-page.html")); });
    // Captures this so every report lands in m_reports; the empty 204 answer is all the page
    // needs.
    m_pages.route(QStringLiteral("/report"), QHttpServerRequest::Method::Post, [this](const QHttpServerRequest& r) {
        m_reports.append(QString::fromUtf8(r.body()));
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
    });
    // listen without a port takes any free loopback port and returns 0 on failure, which the
    // QVERIFY catches.
    m_pagePort = m_pages.listen(QHostAddress::LocalHost);
    QVERIFY(m_pagePort != 0);
}

void ServiceBrowserTest::init()
{
    m_reports.clear();
    m_service = std::make_unique<CardService>();
    QString error;
    QVERIFY2(m_service->start(0, "http://127.0.0.1:" + QByteArray::number(m_pagePort), Token, &error),
             qPrintable(error));
}

void ServiceBrowserTest::cleanup()
{
    // terminate first, kill only if the browser is still running after 5 s, then wait again so the
    // process has exited before the profile and the service go.
    if (m_browser) {
        m_browser->terminate();
        if (!m_browser->waitForFinished(5000))
            m_browser->kill();
        m_browser->waitForFinished(5000);
    }
    m_browser.reset();
    m_profile.reset();
    m_service.reset();
}

void ServiceBrowserTest::openPage(const QString& url)
{
    // A new profile directory for every page keeps cookies and storage from one test out of the
    // next.
    m_profile = std::make_unique<QTemporaryDir>();
    m_browser = std::make_unique<QProcess>();
    // The browser's stderr goes to the test output, while its stdout is not read.
    m_browser->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_browser->start(m_chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                  QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                                  QStringLiteral("--disable-background-networking"),
                                  QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                                  QStringLiteral("--user-data-dir=") + m_profile->path(), url});
    QVERIFY(m_browser->waitForStarted(10000));
}

// Polls every 20 ms until some report contains part. qWait spins the event loop, which is what
// lets the /report handler append at all; on timeout every report so far is logged to help
// diagnose the failure.
bool ServiceBrowserTest::waitForReport(const QString& part, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        for (const QString& r : std::as_const(m_reports))
            if (r.contains(part))
                return true;
        QTest::qWait(20);
    }
    qWarning("reports so far: %s", qPrintable(m_reports.join(QStringLiteral(" | "))));
    return false;
}

void ServiceBrowserTest::allowedPageShowsEachCardAndTheClear()
{
    // Token and service port ride in the URL fragment, which the browser keeps to itself rather
    // than sending to the page server.
    openPage(QStringLiteral("http://127.0.0.1:%1/service-example.html#token=%2&port=%3")
                 .arg(m_pagePort)
                 .arg(QString::fromLatin1(Token))
                 .arg(m_service->port()));
    QVERIFY(waitForReport(QStringLiteral("state: connected, waiting for a card | card: ")));
    // Exactly one client proves the report came from the page's own live connection.
    QCOMPARE(m_service->clientCount(), 1);

    CardSnapshot card;
    card.name = QStringLiteral("李小龙");
    card.sex = QStringLiteral("男");
    card.nation = QStringLiteral("汉");
    card.birth = QStringLiteral("1990年03月07日");
    card.birthDate = QStringLiteral("1990-03-07");
    card.cardNumber = QStringLiteral("11010519900307123X");
    card.validFrom = QStringLiteral("2015-01-01");
    card.validTo = QStringLiteral("2035-01-01");
    m_service->publishCard(card);
    QVERIFY(waitForReport(QStringLiteral("state: card 1 (resident)")));
    // The newest report naming card 1 is the page's latest rendering of it.
    const QString shown = m_reports.filter(QStringLiteral("card 1")).last();
    QVERIFY2(shown.contains(QStringLiteral("李小龙")) && shown.contains(QStringLiteral("11010519900307123X")),
             qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("有效")));

    // The page is expected to render this check's time followed by both scores.
    m_service->publishCheck({QStringLiteral("2026-12-11 10:00:01"), true, 91, 88, QString()});
    QVERIFY(waitForReport(QStringLiteral("2026-12-11 10:00:01 指纹比对 91, 88")));

    // The window clears: the page stops showing the holder.
    m_reports.clear();
    // The reports were emptied first, because the page's earlier empty-display report would
    // otherwise satisfy the wait at once.
    m_service->clearCard();
    QVERIFY(waitForReport(QStringLiteral("state: connected, waiting for a card | card: ")));
    QVERIFY(!m_reports.last().contains(QStringLiteral("李小龙")));

    card.name = QStringLiteral("王芳");
    m_service->publishCard(card);
    // The second card published gets the number 2 on the page.
    QVERIFY(waitForReport(QStringLiteral("state: card 2")));
    QVERIFY(m_reports.filter(QStringLiteral("card 2")).last().contains(QStringLiteral("王芳")));

    // The service stops (the program ends): the page empties too.
    m_service->stop();
    // Stopping the service has to bring the page back to the not-connected empty state.
    QVERIFY(waitForReport(QStringLiteral("state: not connected | card: ")));
}

void ServiceBrowserTest::refusedPage_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("token");
    // Same server, other name: the browser calls it another origin.
    QTest::newRow("other origin, right token") << QStringLiteral("localhost") << Token;
    QTest::newRow("allowed origin, no token") << QStringLiteral("127.0.0.1") << QByteArray();
    QTest::newRow("allowed origin, wrong token") << QStringLiteral("127.0.0.1")
                                                 << QByteArray("ffeeddccbbaa99887766554433221100");
}

void ServiceBrowserTest::refusedPage()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, token);
    CardSnapshot card;
    card.name = QStringLiteral("李小龙");
    // A card is published before the page loads, so a leak through a push or a GET /card would
    // show its name in a report.
    m_service->publishCard(card);  // on display: GET /card must not hand it out either
    openPage(QStringLiteral("http://%1:%2/service-example.html#token=%3&port=%4")
                 .arg(host)
                 .arg(m_pagePort)
                 .arg(QString::fromLatin1(token))
                 .arg(m_service->port()));
    QVERIFY(waitForReport(QStringLiteral("state: not connected | card: ")));
    // The extra 300 ms catches any report from a connection that opens late.
    QTest::qWait(300);
    for (const QString& r : std::as_const(m_reports))
        QVERIFY2(!r.contains(QStringLiteral("李小龙")) && !r.contains(QStringLiteral("connected, waiting")),
                 qPrintable(r));
    // Zero clients: the refusal happens at the service, not only in the page.
    QCOMPARE(m_service->clientCount(), 0);
}

void ServiceBrowserTest::hostilePageLearnsNothing()
{
    // A script tag fails alike with a card on display and without, and a 300 MB opaque POST costs
    // the program nothing.
    QStringList outcomes;
    // Two rounds from the localhost origin: without a card and with no body, then with a card and
    // a 300 MB body. Both must give the same script outcome so the page cannot tell them apart.
    for (bool cardShown : {false, true}) {
        m_reports.clear();
        if (cardShown) {
            CardSnapshot card;
            card.name = QStringLiteral("李小龙");
            m_service->publishCard(card);
        }
        const qint64 before = residentKb();
        openPage(QStringLiteral("http://localhost:%1/hostile.html?port=%2&token=%3&bodyMB=%4")
                     .arg(m_pagePort)
                     .arg(m_service->port())
                     .arg(QString::fromLatin1(Token))
                     .arg(cardShown ? 300 : 0));
        QVERIFY(waitForReport(QStringLiteral("script ")));
        outcomes.append(m_reports.filter(QStringLiteral("script ")).first());
        if (cardShown) {
            QVERIFY(waitForReport(QStringLiteral("post ")));
            const qint64 after = residentKb();
            qInfo("resident before %lld kB, after the 300 MB post %lld kB", before, after);
            // Growth must stay under 8 MB (8 * 1024 kB); buffering the 300 MB body would far
            // exceed that.
            QVERIFY2(after - before < 8 * 1024, qPrintable(QStringLiteral("%1 -> %2 kB").arg(before).arg(after)));
        }
        // Resets browser and service by hand so the second round starts from nothing; the
        // framework still runs cleanup once more after the test.
        cleanup();
        init();
    }
    QCOMPARE(outcomes, QStringList({QStringLiteral("script error"), QStringLiteral("script error")}));
}

QTEST_GUILESS_MAIN(ServiceBrowserTest)
#include "tst_service_browser.moc"
