#include "CardMessage.h"
#include "CardService.h"
#include "Clock.h"
#include "OriginPolicy.h"
#include "SchemaValidation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

namespace {
const QByteArray Allowed = "http://127.0.0.1:8080, https://counter.example.org";

CardSnapshot residentCard()
{
    CardSnapshot c;
    c.name = QStringLiteral("张三丰");
    c.sex = QStringLiteral("男");
    c.nation = QStringLiteral("汉");
    c.birth = QStringLiteral("1990年03月07日");
    c.birthDate = QStringLiteral("1990-03-07");
    c.cardNumber = QStringLiteral("11010519900307123X");
    c.issuer = QStringLiteral("北京市公安局朝阳分局");
    c.address = QStringLiteral("北京市朝阳区建国路1号");
    c.validFrom = QStringLiteral("2015-01-01");
    c.validTo = QStringLiteral("2035-01-01");
    c.region = QStringLiteral("北京市朝阳区 校验正确");
    c.fingerprints = QStringLiteral("右手拇指质量90");
    c.photoJpeg = QByteArray("\xFF\xD8\xFF\xE0 not a whole picture \xFF\xD9", 25);
    return c;
}

// Sends one raw request and returns what the server answered until it closed or went quiet.
QByteArray rawExchange(quint16 port, const QByteArray& request, const QHostAddress& to = QHostAddress::LocalHost)
{
    QTcpSocket s;
    s.connectToHost(to, port);
    if (!s.waitForConnected(2000))
        return "NOT CONNECTED";
    s.write(request);
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000 && !answer.contains("\r\n\r\n")) {
        QTest::qWait(5);
        answer += s.readAll();
    }
    return answer;
}

QByteArray upgradeRequest(quint16 port, const QByteArray& origin, const QByteArray& host = {})
{
    QByteArray r = "GET / HTTP/1.1\r\nHost: " + (host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host) +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!origin.isEmpty())
        r += "Origin: " + origin + "\r\n";
    return r + "\r\n";
}

QByteArray getRequest(quint16 port, const QByteArray& path, const QByteArray& origin, const QByteArray& host = {})
{
    QByteArray r = "GET " + path + " HTTP/1.1\r\nHost: " +
                   (host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host) + "\r\n";
    if (!origin.isEmpty())
        r += "Origin: " + origin + "\r\n";
    return r + "Connection: close\r\n\r\n";
}

QByteArray statusLine(const QByteArray& answer)
{
    return answer.left(answer.indexOf("\r\n"));
}

QByteArray bodyOf(const QByteArray& answer)
{
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}
}  // namespace

class ServiceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void originPolicy_data();
    void originPolicy();
    void expired_data();
    void expired();

    void listensOnLoopbackOnly();
    void webSocketClientReceivesCardThenCheck();
    void foreignerCardMessageValidates();
    void refused_data();
    void refused();
    void lastCardFollowsTheDisplay();
    void statusAnswers();
    void disconnectedClientIsForgotten();

private:
    std::unique_ptr<CardService> m_service;
    FixedClock m_clock{QDateTime(QDate(2026, 12, 11), QTime(10, 0))};
};

void ServiceTest::init()
{
    Clock::install(&m_clock);
    m_service = std::make_unique<CardService>();
    QString error;
    QVERIFY2(m_service->start(0, Allowed, &error), qPrintable(error));
}

void ServiceTest::cleanup()
{
    m_service.reset();
    Clock::install(nullptr);
}

void ServiceTest::originPolicy_data()
{
    QTest::addColumn<QByteArray>("origins");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("allowed");
    const QByteArray h = "127.0.0.1:18900";
    QTest::newRow("listed") << Allowed << "http://127.0.0.1:8080" << h << true;
    QTest::newRow("listed, other case and default port") << QByteArray("HTTPS://Counter.Example.org:443/")
                                                         << "https://counter.example.org" << h << true;
    QTest::newRow("other port") << Allowed << "http://127.0.0.1:8081" << h << false;
    QTest::newRow("other scheme") << Allowed << "http://counter.example.org" << h << false;
    QTest::newRow("suffix attack") << Allowed << "https://counter.example.org.evil.net" << h << false;
    QTest::newRow("file pages") << Allowed << "null" << h << false;
    QTest::newRow("empty list refuses every page") << QByteArray() << "http://127.0.0.1:8080" << h << false;
    QTest::newRow("entry with a path is no origin") << QByteArray("http://a.org/counter") << "http://a.org" << h
                                                    << false;
    QTest::newRow("local program without origin") << QByteArray() << "" << h << true;
    QTest::newRow("localhost host") << Allowed << "" << QByteArray("localhost:18900") << true;
    QTest::newRow("ipv6 host") << Allowed << "" << QByteArray("[::1]:18900") << true;
    QTest::newRow("re-pointed name") << Allowed << "" << QByteArray("evil.net:18900") << false;
    QTest::newRow("host on another port") << Allowed << "" << QByteArray("127.0.0.1:80") << false;
}

void ServiceTest::originPolicy()
{
    QFETCH(QByteArray, origins);
    QFETCH(QString, origin);
    QFETCH(QByteArray, host);
    QFETCH(bool, allowed);
    QCOMPARE(OriginPolicy(origins, 18900).allows(origin, host), allowed);
}

void ServiceTest::expired_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QJsonValue>("expired");
    QTest::newRow("valid") << "2015-01-01" << "2035-01-01" << QJsonValue(false);
    QTest::newRow("last day is still valid") << "2006-12-11" << "2026-12-11" << QJsonValue(false);
    QTest::newRow("day after the last") << "2006-12-10" << "2026-12-10" << QJsonValue(true);
    QTest::newRow("not valid yet") << "2026-12-12" << "2036-12-12" << QJsonValue(true);
    QTest::newRow("long term") << "2000-01-01" << QStringLiteral("长期") << QJsonValue(false);
    QTest::newRow("compact dates") << "20150101" << "20250101" << QJsonValue(true);
    QTest::newRow("foreigner's dots") << "2020.01.01" << "2030.01.01" << QJsonValue(false);
    QTest::newRow("unreadable") << "" << "2030-01-01" << QJsonValue(QJsonValue::Null);
}

void ServiceTest::expired()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QJsonValue, expired);
    QCOMPARE(CardMessage::expired(from, to, m_clock.today()), expired);
}

void ServiceTest::listensOnLoopbackOnly()
{
    const QStringList addresses = m_service->listenAddresses();
    QVERIFY(addresses.contains(QStringLiteral("127.0.0.1")));
    for (const QString& a : addresses)
        QVERIFY2(QHostAddress(a).isLoopback(), qPrintable(a));
    QVERIFY(statusLine(rawExchange(m_service->port(), getRequest(m_service->port(), "/status", {}))).contains("200"));

    // Another address of this machine reaches nothing.
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.isLoopback() || a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        QCOMPARE(rawExchange(m_service->port(), getRequest(m_service->port(), "/status", {}), a),
                 QByteArray("NOT CONNECTED"));
        return;
    }
    qInfo("no non-loopback IPv4 address on this machine; only the bound addresses were checked");
}

void ServiceTest::webSocketClientReceivesCardThenCheck()
{
    QWebSocket client(QStringLiteral("http://127.0.0.1:8080"));
    QSignalSpy received(&client, &QWebSocket::textMessageReceived);
    QSignalSpy counted(m_service.get(), &CardService::clientCountChanged);
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_service->port())));
    QTRY_COMPARE(m_service->clientCount(), 1);

    m_service->publishCard(residentCard());
    m_service->publishCheck({QStringLiteral("2026-12-11 10:00:01"), true, 87, -1});
    QTRY_COMPARE(received.size(), 2);

    const QJsonObject card = QJsonDocument::fromJson(received[0][0].toString().toUtf8()).object();
    QCOMPARE(card[QStringLiteral("type")].toString(), QStringLiteral("card"));
    QCOMPARE(card[QStringLiteral("kind")].toString(), QStringLiteral("resident"));
    QCOMPARE(card[QStringLiteral("fields")][QStringLiteral("name")].toString(), QStringLiteral("张三丰"));
    QCOMPARE(card[QStringLiteral("birthDate")].toString(), QStringLiteral("1990-03-07"));
    QCOMPARE(card[QStringLiteral("expired")], QJsonValue(false));
    QCOMPARE(QByteArray::fromBase64(card[QStringLiteral("photoJpeg")].toString().toLatin1()), residentCard().photoJpeg);
    const QJsonObject check = QJsonDocument::fromJson(received[1][0].toString().toUtf8()).object();
    QCOMPARE(check[QStringLiteral("sequence")], card[QStringLiteral("sequence")]);
    QCOMPARE(check[QStringLiteral("checkTime")].toString(), QStringLiteral("2026-12-11 10:00:01"));
    QCOMPARE(check[QStringLiteral("fp1")].toInt(), 87);

    QString why;
    QVERIFY2(validatesAgainstSchema({received[0][0].toString().toUtf8(), received[1][0].toString().toUtf8()}, &why),
             qPrintable(why));
}

void ServiceTest::foreignerCardMessageValidates()
{
    CardSnapshot c;
    c.foreigner = true;
    c.name = QStringLiteral("安娜");
    c.englishName = QStringLiteral("ANNA, MARIA");
    c.nationality = QStringLiteral("德国");
    c.birth = QStringLiteral("1985.06.01");
    c.birthDate = QStringLiteral("1985-06-01");
    c.validFrom = QStringLiteral("2020.01.01");
    c.validTo = QStringLiteral("2030.01.01");
    const QJsonObject card = CardMessage::card(c, m_clock.today(), 7);
    QCOMPARE(card[QStringLiteral("kind")].toString(), QStringLiteral("foreigner"));
    QVERIFY(card[QStringLiteral("photoJpeg")].isNull());
    QVERIFY(!card[QStringLiteral("fields")].toObject().contains(QStringLiteral("address")));
    QString why;
    const QByteArray status = QJsonDocument(CardMessage::status(true, QStringLiteral("请放卡！"), 2, false)).toJson();
    QVERIFY2(validatesAgainstSchema({QJsonDocument(card).toJson(), status}, &why), qPrintable(why));
    // The validator itself refuses what the schema forbids.
    QJsonObject broken = card;
    broken.insert(QStringLiteral("birthDate"), QStringLiteral("1985年06月01日"));
    QVERIFY(!validatesAgainstSchema({QJsonDocument(broken).toJson()}, &why));
}

void ServiceTest::refused_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("upgrade from an allowed page") << QByteArray("ws") << QByteArray("http://127.0.0.1:8080")
                                                  << QByteArray() << QByteArray("101");
    QTest::newRow("upgrade from another page") << QByteArray("ws") << QByteArray("http://evil.net") << QByteArray()
                                               << QByteArray("403");
    QTest::newRow("upgrade from a file page") << QByteArray("ws") << QByteArray("null") << QByteArray()
                                              << QByteArray("403");
    QTest::newRow("GET from another page") << QByteArray("http") << QByteArray("http://evil.net") << QByteArray()
                                           << QByteArray("403");
    QTest::newRow("GET under a re-pointed name") << QByteArray("http") << QByteArray() << QByteArray("evil.net:1")
                                                 << QByteArray("403");
    QTest::newRow("GET from an allowed page") << QByteArray("http") << QByteArray("https://counter.example.org")
                                              << QByteArray() << QByteArray("204");
}

void ServiceTest::refused()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, expected);
    const quint16 port = m_service->port();
    const QByteArray answer = rawExchange(port, kind == "ws" ? upgradeRequest(port, origin, host)
                                                             : getRequest(port, "/card", origin, host));
    QVERIFY2(statusLine(answer).contains(" " + expected), answer.constData());
    if (expected == "403")
        QCOMPARE(m_service->clientCount(), 0);
    if (kind == "http" && expected != "403")
        QVERIFY(answer.contains("Access-Control-Allow-Origin: " + origin));
}

void ServiceTest::lastCardFollowsTheDisplay()
{
    const quint16 port = m_service->port();
    auto get = [port] { return rawExchange(port, getRequest(port, "/card", {})); };
    QVERIFY(statusLine(get()).contains(" 204"));

    m_service->publishCard(residentCard());
    QByteArray answer = get();
    QVERIFY2(statusLine(answer).contains(" 200"), answer.constData());
    QTRY_VERIFY(!bodyOf(answer).isEmpty() || !(answer = get()).isEmpty());
    QJsonObject card = QJsonDocument::fromJson(bodyOf(answer)).object();
    QCOMPARE(card[QStringLiteral("fields")][QStringLiteral("address")].toString(), residentCard().address);

    // The follow-up's result joins the card on display.
    m_service->publishCheck({QStringLiteral("2026-12-11 10:00:01"), true, -1, -1});
    card = QJsonDocument::fromJson(bodyOf(get())).object();
    QCOMPARE(card[QStringLiteral("check")][QStringLiteral("stored")], QJsonValue(true));
    QString why;
    QVERIFY2(validatesAgainstSchema({QJsonDocument(card).toJson()}, &why), qPrintable(why));

    // Clearing the display (automatic clear, next read) takes the card away.
    m_service->clearCard();
    QVERIFY(statusLine(get()).contains(" 204"));
    // A follow-up after the clear has no card to join and is not sent.
    QWebSocket client;
    QSignalSpy received(&client, &QWebSocket::textMessageReceived);
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    QTRY_COMPARE(m_service->clientCount(), 1);
    m_service->publishCheck({});
    QTest::qWait(50);
    QCOMPARE(received.size(), 0);
}

void ServiceTest::statusAnswers()
{
    m_service->setReaderStateSource([] { return CardService::ReaderState{true, QStringLiteral("请放卡！")}; });
    const quint16 port = m_service->port();
    const QByteArray answer = rawExchange(port, getRequest(port, "/status", {}));
    QVERIFY(statusLine(answer).contains(" 200"));
    const QJsonObject status = QJsonDocument::fromJson(bodyOf(answer)).object();
    QCOMPARE(status[QStringLiteral("reading")], QJsonValue(true));
    QCOMPARE(status[QStringLiteral("statusText")].toString(), QStringLiteral("请放卡！"));
    QVERIFY(statusLine(rawExchange(port, getRequest(port, "/nothing", {}))).contains(" 404"));
}

void ServiceTest::disconnectedClientIsForgotten()
{
    auto client = std::make_unique<QWebSocket>();
    client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_service->port())));
    QTRY_COMPARE(m_service->clientCount(), 1);
    client->close();
    QTRY_COMPARE(m_service->clientCount(), 0);
    m_service->publishCard(residentCard());  // nothing sent to a closed client
}

QTEST_GUILESS_MAIN(ServiceTest)
#include "tst_service.moc"
