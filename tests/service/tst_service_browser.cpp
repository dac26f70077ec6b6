// A real browser on the counter: headless Chromium opens the example page and shows the card the
// service pushes; a page from an origin not on the allow-list never gets a connection.
#include "CardService.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class ServiceBrowserTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void allowedPageShowsEachCard();
    void otherOriginIsRefused();

private:
    void openPage(const QString& host);
    bool waitForReport(const QString& start, int timeoutMs = 30000);

    QString m_chromium;
    QHttpServer m_pages;  // the counter system's web server
    quint16 m_pagePort = 0;
    QStringList m_reports;
    std::unique_ptr<CardService> m_service;
    std::unique_ptr<QProcess> m_browser;
    std::unique_ptr<QTemporaryDir> m_profile;
};

void ServiceBrowserTest::initTestCase()
{
    m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (m_chromium.isEmpty())
        QSKIP("chromium is not installed (scripts/deps/service.txt)");
    m_pages.route(QStringLiteral("/service-example.html"), QHttpServerRequest::Method::Get, [] {
        QFile page(QStringLiteral(IDVERA_SOURCE_DIR "/assets/service-example.html"));
        page.open(QIODevice::ReadOnly);
        return QHttpServerResponse("text/html; charset=utf-8", page.readAll());
    });
    m_pages.route(QStringLiteral("/report"), QHttpServerRequest::Method::Post, [this](const QHttpServerRequest& r) {
        m_reports.append(QString::fromUtf8(r.body()));
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
    });
    m_pagePort = m_pages.listen(QHostAddress::LocalHost);
    QVERIFY(m_pagePort != 0);
}

void ServiceBrowserTest::init()
{
    m_reports.clear();
    m_service = std::make_unique<CardService>();
    QString error;
    QVERIFY2(m_service->start(0, "http://127.0.0.1:" + QByteArray::number(m_pagePort), &error), qPrintable(error));
}

void ServiceBrowserTest::cleanup()
{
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

void ServiceBrowserTest::openPage(const QString& host)
{
    m_profile = std::make_unique<QTemporaryDir>();
    m_browser = std::make_unique<QProcess>();
    m_browser->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString url = QStringLiteral("http://%1:%2/service-example.html?port=%3&report=/report")
                            .arg(host)
                            .arg(m_pagePort)
                            .arg(m_service->port());
    m_browser->start(m_chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                  QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                                  QStringLiteral("--disable-background-networking"),
                                  QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                                  QStringLiteral("--user-data-dir=") + m_profile->path(), url});
    QVERIFY(m_browser->waitForStarted(10000));
}

bool ServiceBrowserTest::waitForReport(const QString& start, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        for (const QString& r : std::as_const(m_reports))
            if (r.startsWith(start))
                return true;
        QTest::qWait(20);
    }
    qWarning("reports so far: %s", qPrintable(m_reports.join(QStringLiteral(" | "))));
    return false;
}

void ServiceBrowserTest::allowedPageShowsEachCard()
{
    openPage(QStringLiteral("127.0.0.1"));
    QVERIFY(waitForReport(QStringLiteral("open")));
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
    QVERIFY(waitForReport(QStringLiteral("card 1:")));
    const QString shown = m_reports.filter(QStringLiteral("card 1:")).first();
    QVERIFY2(shown.contains(QStringLiteral("李小龙")) && shown.contains(QStringLiteral("11010519900307123X")),
             qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("有效")));

    m_service->publishCheck({QStringLiteral("2026-12-11 10:00:01"), true, 91, 88});
    QVERIFY(waitForReport(QStringLiteral("check 1: 2026-12-11 10:00:01 fp 91,88")));

    card.name = QStringLiteral("王芳");
    m_service->publishCard(card);
    QVERIFY(waitForReport(QStringLiteral("card 2:")));
    QVERIFY(m_reports.filter(QStringLiteral("card 2:")).first().contains(QStringLiteral("王芳")));
}

void ServiceBrowserTest::otherOriginIsRefused()
{
    // Same server, other name: the browser calls it another origin.
    openPage(QStringLiteral("localhost"));
    QVERIFY(waitForReport(QStringLiteral("closed")));
    QVERIFY(!m_reports.contains(QStringLiteral("open")));
    QCOMPARE(m_service->clientCount(), 0);
}

QTEST_GUILESS_MAIN(ServiceBrowserTest)
#include "tst_service_browser.moc"
