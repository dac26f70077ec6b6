/*
 * Tests CardService, the local HTTP and WebSocket service that hands read card data to pages,
 * together with the OriginPolicy and CardMessage rules it applies. init gives each test, and each
 * data row, a fresh service on a system-chosen port, with the fixed origin list and token, under a
 * FixedClock installed as the global clock so that expiry is judged against one fixed day. Tests
 * reach the service through QWebSocket clients or through raw HTTP heads sent by rawExchange. They
 * check status codes, headers, client and connection counts, and that every JSON message passes
 * the shipped schema. Several tests probe limits: body size, connection cap, incoming message size
 * and an already occupied port.
 */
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
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Comma-separated origin list in the form OriginPolicy and CardService::start take; the first
// entry is the Origin used by the accepted pages below.
const QByteArray Allowed = "http://127.0.0.1:8080, https://counter.example.org";
// Token the service is started with; a request must carry it as a token query parameter or an
// X-Idvera-Token header, or it gets 401, as the refused_data rows show.
const QByteArray Token = "0123456789abcdef0123456789abcdef";

// A complete resident card whose values the tests compare against what the service sends back;
// photoJpeg only needs to come back byte for byte after base64, so its content does not matter.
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
    // Returns a marker text instead of an empty answer, so a refused connection differs from a
    // server that stayed silent; listensOnLoopbackOnly compares against it.
    if (!s.waitForConnected(2000))
        return "NOT CONNECTED";
    s.write(request);
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    // Stops at the blank line that ends the response head or after 3 s, so a body sent after the
    // head may be missing, which lastCardFollowsTheDisplay allows for.
    while (t.elapsed() < 3000 && !answer.contains("\r\n\r\n")) {
        // qWait keeps the event loop turning while polling, which the service's sockets, living in
        // this same process, need in order to answer.
        QTest::qWait(5);
        answer += s.readAll();
    }
    return answer;
}

QByteArray getRequest(quint16 port, const QByteArray& path, const QByteArray& origin, const QByteArray& host = {},
                      const QByteArray& extra = {}, const QByteArray& token = Token)
{
    const QByteArray target = token.isEmpty() ? path : path + (path.contains('?') ? "&" : "?") + "token=" + token;
    QByteArray r = "GET " + target + " HTTP/1.1\r\n" + extra + "Host: " +
                   (host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host) + "\r\n";
    if (!origin.isEmpty())
        r += "Origin: " + origin + "\r\n";
    return r + "Connection: close\r\n\r\n";
}

// Reads this process's resident memory in kB from the VmRSS line of the Linux /proc status file,
// or -1 when there is none; a line "VmRSS:   51234 kB" gives 51234.
qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Root WebSocket address with the token as query parameter, the form the accepted upgrade rows in
// refused_data use.
QUrl wsUrl(quint16 port, const QByteArray& token = Token)
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/?token=%2").arg(port).arg(QString::fromLatin1(token)));
}

// First line of an answer, such as HTTP/1.1 200 OK; with no CRLF, indexOf gives -1 and the whole
// answer is returned, for example NOT CONNECTED.
QByteArray statusLine(const QByteArray& answer)
{
    return answer.left(answer.indexOf("\r\n"));
}

// Everything after the blank line that ends the head, which is where the JSON of /card and /status
// starts.
QByteArray bodyOf(const QByteArray& answer)
{
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}
}  // namespace

// Each private slot runs between init and cleanup; the two fields are the service under test and
// the clock installed for it.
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
    void permitMessageCarriesItsFields();
    void refused_data();
    void refused();
    void lastCardFollowsTheDisplay();
    void statusAnswers();
    void disconnectedClientIsForgotten();
    void clearReachesClients();
    void largeBodyRefusedAtOnce();
    void connectionsCapped();
    void httpClosesAfterItsAnswer();
    void largeWebSocketMessageEndsTheClient();
    void squattedPort_data();
    void squattedPort();

private:
    // Recreated in init for every test, so a test that stops the service or fills its connection
    // cap leaves nothing behind for the next.
    std::unique_ptr<CardService> m_service;
    // The fixed time against which CardMessage judges expiry; the expired_data rows sit around its
    // day.
    FixedClock m_clock{QDateTime(QDate(2026, 12, 11), QTime(10, 0))};
};

void ServiceTest::init()
{
    // The clock is installed before the service is built, so the service only ever sees the fixed
    // time; port 0 lets the system pick a free port, read back through port().
    Clock::install(&m_clock);
    m_service = std::make_unique<CardService>();
    QString error;
    QVERIFY2(m_service->start(0, Allowed, Token, &error), qPrintable(error));
}

void ServiceTest::cleanup()
{
    // Reverse order of init: the service goes first, while the clock it was started with is still
    // installed.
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
    // The policy is built per row with port 18900, which is why the Host rows on that port are the
    // ones that pass.
    QCOMPARE(OriginPolicy(origins, 18900).allows(origin, host), allowed);
}

// Expiry is judged against the fixed clock's day. A validTo equal to that day is still valid; one
// day earlier is expired, and a validFrom one day later is not yet valid, so also expired. The
// long-term end text never expires. Compact and dotted dates are read like dashed ones. An empty
// validFrom gives null, neither expired nor valid.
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
    // Calls CardMessage::expired directly, with no running service, and compares the three
    // possible results: false, true or null.
    QCOMPARE(CardMessage::expired(from, to, m_clock.today()), expired);
}

void ServiceTest::listensOnLoopbackOnly()
{
    // Every bound address must be loopback, and IPv4 loopback must be among them; the /status GET
    // then shows the service answers there.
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
    // The client's origin is the first allowed origin, so the service accepts the upgrade.
    QWebSocket client(QStringLiteral("http://127.0.0.1:8080"));
    QSignalSpy received(&client, &QWebSocket::textMessageReceived);
    QSignalSpy counted(m_service.get(), &CardService::clientCountChanged);
    client.open(wsUrl(m_service->port()));
    // Waits until the service has registered the client; a card published before that would reach
    // no one.
    QTRY_COMPARE(m_service->clientCount(), 1);

    m_service->publishCard(residentCard());
    // This check has an empty station, so its message must leave the station key out, as checked
    // below; the next check names one.
    m_service->publishCheck({QStringLiteral("2026-12-11 10:00:01"), true, 87, -1, QString()});
    // With the central database on, the check names this counter's station.
    m_service->publishCheck({QStringLiteral("2026-12-11 10:00:02"), true, 87, -1, QStringLiteral("前台一号")});
    // Messages arrive in publish order: the card at index 0, then the two checks.
    QTRY_COMPARE(received.size(), 3);

    const QJsonObject card = QJsonDocument::fromJson(received[0][0].toString().toUtf8()).object();
    QCOMPARE(card[QStringLiteral("type")].toString(), QStringLiteral("card"));
    QCOMPARE(card[QStringLiteral("kind")].toString(), QStringLiteral("resident"));
    QCOMPARE(card[QStringLiteral("fields")][QStringLiteral("name")].toString(), QStringLiteral("张三丰"));
    QCOMPARE(card[QStringLiteral("birthDate")].toString(), QStringLiteral("1990-03-07"));
    QCOMPARE(card[QStringLiteral("expired")], QJsonValue(false));
    // The photo travels base64-encoded and must decode to the exact bytes published.
    QCOMPARE(QByteArray::fromBase64(card[QStringLiteral("photoJpeg")].toString().toLatin1()), residentCard().photoJpeg);
    const QJsonObject check = QJsonDocument::fromJson(received[1][0].toString().toUtf8()).object();
    // The check carries the card's sequence number, which ties it to the card it follows.
    QCOMPARE(check[QStringLiteral("sequence")], card[QStringLiteral("sequence")]);
    QCOMPARE(check[QStringLiteral("checkTime")].toString(), QStringLiteral("2026-12-11 10:00:01"));
    QCOMPARE(check[QStringLiteral("fp1")].toInt(), 87);
    QVERIFY(!check.contains(QStringLiteral("station")));
    const QJsonObject central = QJsonDocument::fromJson(received[2][0].toString().toUtf8()).object();
    QCOMPARE(central[QStringLiteral("station")].toString(), QStringLiteral("前台一号"));

    QString why;
    // All three messages go through the schema in one python3 run; on failure, why holds the
    // validator's error output.
    QVERIFY2(validatesAgainstSchema({received[0][0].toString().toUtf8(), received[1][0].toString().toUtf8(),
                                     received[2][0].toString().toUtf8()},
                                    &why),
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
    // CardMessage::card is called directly with the clock's day and sequence 7; no socket is
    // involved.
    const QJsonObject card = CardMessage::card(c, m_clock.today(), 7);
    QCOMPARE(card[QStringLiteral("kind")].toString(), QStringLiteral("foreigner"));
    // No photo was set, so photoJpeg is JSON null, and a foreigner's fields carry no address key.
    QVERIFY(card[QStringLiteral("photoJpeg")].isNull());
    QVERIFY(!card[QStringLiteral("fields")].toObject().contains(QStringLiteral("address")));
    QString why;
    // A status message built from arbitrary values is validated alongside; only the schema's
    // acceptance is checked, not its values.
    const QByteArray status = QJsonDocument(CardMessage::status(true, QStringLiteral("请放卡！"), 2, false)).toJson();
    QVERIFY2(validatesAgainstSchema({QJsonDocument(card).toJson(), status}, &why), qPrintable(why));
    // The validator itself refuses what the schema forbids.
    QJsonObject broken = card;
    // A birthDate in display form must be rejected, which shows validatesAgainstSchema can fail
    // and the passing checks above mean something.
    broken.insert(QStringLiteral("birthDate"), QStringLiteral("1985年06月01日"));
    QVERIFY(!validatesAgainstSchema({QJsonDocument(broken).toJson()}, &why));
}

void ServiceTest::permitMessageCarriesItsFields()
{
    CardSnapshot c;
    c.permit = true;
    c.name = QStringLiteral("陈家明");
    c.sex = QStringLiteral("男");
    c.birth = QStringLiteral("1990年03月07日");
    c.birthDate = QStringLiteral("1990-03-07");
    c.cardNumber = QStringLiteral("810000199003070023");
    c.address = QStringLiteral("广东省深圳市南山区科技园路1号");
    c.region = QStringLiteral("香港特别行政区");
    c.validFrom = QStringLiteral("2024-01-01");
    c.validTo = QStringLiteral("2029-01-01");
    c.passNumber = QStringLiteral("H12345678");
    c.issueCount = QStringLiteral("00");
    // A permit message has kind permit, carries passNumber and issueCount, has an empty nation,
    // and passes the region text unchanged as regionAndCheck.
    const QJsonObject card = CardMessage::card(c, m_clock.today(), 8);
    QCOMPARE(card[QStringLiteral("kind")].toString(), QStringLiteral("permit"));
    const QJsonObject fields = card[QStringLiteral("fields")].toObject();
    QCOMPARE(fields[QStringLiteral("passNumber")].toString(), QStringLiteral("H12345678"));
    QCOMPARE(fields[QStringLiteral("issueCount")].toString(), QStringLiteral("00"));
    QCOMPARE(fields[QStringLiteral("nation")].toString(), QString());
    QCOMPARE(card[QStringLiteral("regionAndCheck")].toString(), QStringLiteral("香港特别行政区"));
    QString why;
    QVERIFY2(validatesAgainstSchema({QJsonDocument(card).toJson()}, &why), qPrintable(why));

    // A resident card's message carries neither field.
    c.permit = false;
    // The same snapshot without the permit flag yields a resident message, and passNumber is
    // dropped even though the snapshot still holds it.
    const QJsonObject resident = CardMessage::card(c, m_clock.today(), 9);
    QCOMPARE(resident[QStringLiteral("kind")].toString(), QStringLiteral("resident"));
    QVERIFY(!resident[QStringLiteral("fields")].toObject().contains(QStringLiteral("passNumber")));
}

void ServiceTest::refused_data()
{
    // Each row is a raw request head, with %PORT% replaced in refused, and the status code
    // expected in the answer's status line.
    QTest::addColumn<QByteArray>("request");  // the head, %PORT% for the service's port
    QTest::addColumn<QByteArray>("expected");
    const QByteArray page = "Origin: http://127.0.0.1:8080\r\n";
    // A complete upgrade head with a fixed Sec-WebSocket-Key, answered 101 when token and origin
    // pass.
    const QByteArray ws = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                          "Sec-WebSocket-Version: 13\r\n";
    const QByteArray host = "Host: 127.0.0.1:%PORT%\r\n";
    // get puts Host first, then the row's headers, so the two-Host row's extra Host comes second.
    auto get = [&](const QByteArray& target, const QByteArray& headers) {
        return "GET " + target + " HTTP/1.1\r\n" + host + headers + "\r\n";
    };
    const QByteArray t = "token=" + Token;
    // Upgrades get 101 with the right token and an allowed or absent Origin, 403 for other or null
    // origins, and 401 when the token is missing or differs in one character.
    QTest::newRow("upgrade from an allowed page") << get("/?" + t, page + ws) << QByteArray("101");
    QTest::newRow("upgrade from another page") << get("/?" + t, "Origin: http://evil.net\r\n" + ws)
                                               << QByteArray("403");
    QTest::newRow("upgrade from a file page") << get("/?" + t, "Origin: null\r\n" + ws) << QByteArray("403");
    QTest::newRow("upgrade without token") << get("/", page + ws) << QByteArray("401");
    QTest::newRow("upgrade with a wrong token") << get("/?token=0123456789abcdef0123456789abcdee", page + ws)
                                                << QByteArray("401");
    QTest::newRow("upgrade by a local program") << get("/?" + t, ws) << QByteArray("101");
    // Plain GETs: a foreign Origin or a non-loopback Host gets 403; the token header works like
    // the query token; without the right token even an allowed page gets 401.
    QTest::newRow("GET from another page") << get("/card?" + t, "Origin: http://evil.net\r\n") << QByteArray("403");
    QTest::newRow("GET under a re-pointed name")
        << QByteArray("GET /card?" + t + " HTTP/1.1\r\nHost: evil.net:1\r\n\r\n") << QByteArray("403");
    QTest::newRow("GET from an allowed page") << get("/card?" + t, "Origin: https://counter.example.org\r\n")
                                              << QByteArray("200");
    QTest::newRow("GET with the token header") << get("/card", "X-Idvera-Token: " + Token + "\r\n") << QByteArray("200");
    QTest::newRow("GET without token") << get("/card", {}) << QByteArray("401");
    QTest::newRow("GET without token from an allowed page") << get("/card", page) << QByteArray("401");
    QTest::newRow("GET with a wrong token") << get("/card?token=x", {}) << QByteArray("401");
    QTest::newRow("GET with a wrong token header") << get("/card", "X-Idvera-Token: " + Token.left(31) + "\r\n")
                                                   << QByteArray("401");
    // Sec-Fetch headers of a no-cors request or a cross-site navigation lead to 403, but a
    // cross-site cors request from an allowed origin is served.
    QTest::newRow("GET by a script tag") << get("/card?" + t, page + "Sec-Fetch-Mode: no-cors\r\n")
                                         << QByteArray("403");
    QTest::newRow("cross-site navigation")
        << get("/card?" + t, "Sec-Fetch-Mode: navigate\r\nSec-Fetch-Site: cross-site\r\n") << QByteArray("403");
    QTest::newRow("cross-site from an allowed page")
        << get("/card?" + t, "Origin: https://counter.example.org\r\nSec-Fetch-Mode: cors\r\nSec-Fetch-Site: cross-site\r\n")
        << QByteArray("200");
    // Any body is refused with 413. The chunked row carries no token yet still gets 413, so the
    // body check comes before the token check. A POST without a body gets 405.
    QTest::newRow("POST with a body") << QByteArray("POST /card?" + t + " HTTP/1.1\r\n" + host +
                                                    "Content-Length: 10\r\n\r\n0123456789")
                                      << QByteArray("413");
    QTest::newRow("chunked body") << QByteArray("POST /card HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n")
                                  << QByteArray("413");
    QTest::newRow("POST without a body") << QByteArray("POST /card?" + t + " HTTP/1.1\r\n" + host +
                                                       "Content-Length: 0\r\n\r\n")
                                         << QByteArray("405");
    // A second Host header gives 400, and a 9000-byte header line pushes the head past the
    // service's limit, giving 431.
    QTest::newRow("two Host headers") << get("/card?" + t, "Host: evil.net\r\n") << QByteArray("400");
    QTest::newRow("head too large") << get("/card?" + t, "X-Filler: " + QByteArray(9000, 'a') + "\r\n")
                                    << QByteArray("431");
    // Preflights carry no token: an allowed origin gets 204, another origin 403.
    QTest::newRow("preflight from an allowed page")
        << QByteArray("OPTIONS /card HTTP/1.1\r\n" + host + page + "Access-Control-Request-Method: GET\r\n"
                      "Access-Control-Request-Headers: x-idvera-token\r\n\r\n")
        << QByteArray("204");
    QTest::newRow("preflight from another page")
        << QByteArray("OPTIONS /card HTTP/1.1\r\n" + host + "Origin: http://evil.net\r\n\r\n") << QByteArray("403");
}

void ServiceTest::refused()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    const quint16 port = m_service->port();
    // A card is published first, so a refusal that leaked card data would show its card number in
    // the answer.
    m_service->publishCard(residentCard());
    const QByteArray answer = rawExchange(port, request.replace("%PORT%", QByteArray::number(port)));
    QVERIFY2(statusLine(answer).contains(" " + expected + " "), answer.constData());
    // A 101 answer switches to WebSocket framing, so the HTTP header checks below do not apply.
    if (expected == "101")
        return;
    // Every answer other than an upgrade, refused or served, must carry nosniff.
    QVERIFY2(answer.contains("X-Content-Type-Options: nosniff"), answer.constData());
    if (expected.startsWith('4')) {
        // Nothing else: no card, no CORS grant.
        QCOMPARE(m_service->clientCount(), 0);
        QVERIFY2(!answer.contains("Access-Control-Allow-Origin"), answer.constData());
        QVERIFY(!answer.contains(residentCard().cardNumber.toLatin1()));
    } else if (request.contains("Origin: ")) {
        const QByteArray origin = request.mid(request.indexOf("Origin: ") + 8).split('\r').first();
        QVERIFY2(answer.contains("Access-Control-Allow-Origin: " + origin), answer.constData());
    }
}

void ServiceTest::lastCardFollowsTheDisplay()
{
    const quint16 port = m_service->port();
    auto get = [port] { return rawExchange(port, getRequest(port, "/card", {})); };
    // Before any card is published, /card answers 204.
    QVERIFY(statusLine(get()).contains(" 204"));

    m_service->publishCard(residentCard());
    QByteArray answer = get();
    QVERIFY2(statusLine(answer).contains(" 200"), answer.constData());
    // When the first answer carried no body yet, the card is fetched once more before parsing.
    QTRY_VERIFY(!bodyOf(answer).isEmpty() || !(answer = get()).isEmpty());
    QJsonObject card = QJsonDocument::fromJson(bodyOf(answer)).object();
    QCOMPARE(card[QStringLiteral("fields")][QStringLiteral("address")].toString(), residentCard().address);

    // The follow-up's result joins the card on display.
    m_service->publishCheck({QStringLiteral("2026-12-11 10:00:01"), true, -1, -1, QString()});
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
    client.open(wsUrl(port));
    QTRY_COMPARE(m_service->clientCount(), 1);
    m_service->publishCheck({});
    // A fixed wait, since QTRY cannot prove that nothing arrives; 50 ms gives a stray message time
    // to show up.
    QTest::qWait(50);
    QCOMPARE(received.size(), 0);
}

void ServiceTest::statusAnswers()
{
    // The reader state comes from a callback asked at request time; /status must return its flag
    // as reading and its text as statusText.
    m_service->setReaderStateSource([] { return CardService::ReaderState{true, QStringLiteral("请放卡！")}; });
    const quint16 port = m_service->port();
    const QByteArray answer = rawExchange(port, getRequest(port, "/status", {}));
    QVERIFY(statusLine(answer).contains(" 200"));
    const QJsonObject status = QJsonDocument::fromJson(bodyOf(answer)).object();
    QCOMPARE(status[QStringLiteral("reading")], QJsonValue(true));
    QCOMPARE(status[QStringLiteral("statusText")].toString(), QStringLiteral("请放卡！"));
    // An unknown path with a valid token gets 404.
    QVERIFY(statusLine(rawExchange(port, getRequest(port, "/nothing", {}))).contains(" 404"));
}

void ServiceTest::disconnectedClientIsForgotten()
{
    auto client = std::make_unique<QWebSocket>();
    client->open(wsUrl(m_service->port()));
    QTRY_COMPARE(m_service->clientCount(), 1);
    // close sends a WebSocket close frame; the service must drop both its client entry and the
    // connection behind it.
    client->close();
    QTRY_COMPARE(m_service->clientCount(), 0);
    QTRY_COMPARE(m_service->connectionCount(), 0);  // its place under the cap is free again
    m_service->publishCard(residentCard());  // nothing sent to a closed client
}

void ServiceTest::clearReachesClients()
{
    QWebSocket client(QStringLiteral("http://127.0.0.1:8080"));
    QSignalSpy received(&client, &QWebSocket::textMessageReceived);
    client.open(wsUrl(m_service->port()));
    QTRY_COMPARE(m_service->clientCount(), 1);
    m_service->publishCard(residentCard());
    m_service->clearCard();
    // Index 0 is the card, index 1 the clear.
    QTRY_COMPARE(received.size(), 2);
    // And when the service stops, so that no page goes on showing the holder.
    m_service->stop();
    // stop sends one more clear before closing, so the page gets a third message and then loses
    // its socket.
    QTRY_COMPARE(received.size(), 3);
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    // Both clear messages, the explicit one and the one sent by stop, must have type clear and
    // pass the schema.
    for (int i : {1, 2}) {
        const QByteArray text = received[i][0].toString().toUtf8();
        QCOMPARE(QJsonDocument::fromJson(text).object()[QStringLiteral("type")].toString(), QStringLiteral("clear"));
        QString why;
        QVERIFY2(validatesAgainstSchema({text}, &why), qPrintable(why));
    }
}

void ServiceTest::largeBodyRefusedAtOnce()
{
    // A 256 MB POST from a foreign page, pushed as fast as the socket takes it for two seconds,
    // through a plain descriptor so that this test's own buffers stay small.
    const quint16 port = m_service->port();
    // A plain POSIX socket, unlike QTcpSocket, does not buffer the unsent body in this process.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    // The service runs in this process, so any body it buffered would show in the later reading.
    const qint64 before = residentKb();
    // The origin is not allowed, yet the expected answer is 413, so the announced length is judged
    // before the origin.
    const QByteArray head = "POST /card?token=" + Token + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                            "\r\nOrigin: http://evil.example\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Length: 268435456\r\n\r\n";
    QCOMPARE(::send(fd, head.constData(), head.size(), MSG_NOSIGNAL), head.size());
    const QByteArray chunk(64 * 1024, 'x');
    qint64 sent = 0;
    QByteArray answer;
    qint64 answeredAfterMs = -1;
    QElapsedTimer t;
    t.start();
    // Each pass offers one 64 KB chunk, reads any answer, and lets the service run for up to 5 ms.
    while (t.elapsed() < 2000) {
        const ssize_t n = ::send(fd, chunk.constData(), chunk.size(), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        char buffer[1024];
        const ssize_t r = ::recv(fd, buffer, sizeof buffer, 0);
        if (r > 0) {
            answer.append(buffer, r);
            if (answeredAfterMs < 0)
                answeredAfterMs = t.elapsed();
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;  // the service closed the connection
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ::close(fd);
    const qint64 after = residentKb();
    qInfo("body bytes the system took: %lld; answered after %lld ms; resident %lld -> %lld kB", sent, answeredAfterMs,
          before, after);
    QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.constData());
    // The 413 must come within a second, not after the body has been consumed.
    QVERIFY(answeredAfterMs >= 0 && answeredAfterMs < 1000);
    // Resident memory may grow by under 4 MB (4 * 1024 kB), far below the 256 MB announced.
    QVERIFY2(after - before < 4 * 1024, qPrintable(QStringLiteral("%1 -> %2 kB").arg(before).arg(after)));
    // 64 MB is a quarter of the announced length; the kernel can only take that much if the
    // service keeps reading.
    QVERIFY(sent < 64 * 1024 * 1024);  // the rest never left this side
    // The refused connection must also leave the connection count.
    QTRY_COMPARE(m_service->connectionCount(), 0);
}

void ServiceTest::connectionsCapped()
{
    // A page that is already connected keeps receiving while 200 clients hold half-sent heads.
    QWebSocket page(QStringLiteral("http://127.0.0.1:8080"));
    QSignalSpy received(&page, &QWebSocket::textMessageReceived);
    page.open(wsUrl(m_service->port()));
    QTRY_COMPARE(m_service->clientCount(), 1);

    std::vector<std::unique_ptr<QTcpSocket>> held;
    // Each of the 200 sockets sends a head without its closing blank line, so the service keeps
    // waiting on it; 200 is at least the cap.
    for (int i = 0; i < 200; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, m_service->port());
        s->write("GET /card?token=" + Token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // never ends
        held.push_back(std::move(s));
    }
    QTest::qWait(500);
    // The page and the holders together fill exactly MaxClients places.
    QCOMPARE(m_service->connectionCount(), CardService::MaxClients);
    // The page connected before the holders still gets the card while the cap is full.
    m_service->publishCard(residentCard());
    QTRY_COMPARE(received.size(), 1);
    // One more client past the cap waits unserved while the cap is full ...
    const quint16 port = m_service->port();
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    late.write(getRequest(port, "/status", {}));
    QTest::qWait(300);
    // The late request is neither answered nor refused: nothing is readable after 300 ms.
    QCOMPARE(late.bytesAvailable(), 0);
    // ... and is answered once the holders are gone.
    held.clear();
    QTRY_VERIFY(late.bytesAvailable() > 0 || late.waitForReadyRead(100));
    QVERIFY(late.readAll().startsWith("HTTP/1.1 200 "));
    QTRY_COMPARE(m_service->connectionCount(), 1);  // the page
}

void ServiceTest::httpClosesAfterItsAnswer()
{
    // A keep-alive request still gets its connection closed after the answer.
    const quint16 port = m_service->port();
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(s.waitForConnected(2000));
    s.write("GET /status?token=" + Token + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
            "\r\nConnection: keep-alive\r\n\r\n");
    // The service closes the socket within 2 s even though the client asked to keep it open, and
    // says so with Connection: close.
    QTRY_COMPARE_WITH_TIMEOUT(s.state(), QAbstractSocket::UnconnectedState, 2000);
    const QByteArray answer = s.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 200 ") && answer.contains("Connection: close"), answer.constData());
    // Once closed, the connection must no longer be counted.
    QTRY_COMPARE(m_service->connectionCount(), 0);
}

void ServiceTest::largeWebSocketMessageEndsTheClient()
{
    QWebSocket client;
    client.open(wsUrl(m_service->port()));
    QTRY_COMPARE(m_service->clientCount(), 1);
    client.sendTextMessage(QString(CardService::MaxIncomingMessage - 100, QLatin1Char('a')));  // small: ignored
    QTest::qWait(100);
    QCOMPARE(m_service->clientCount(), 1);
    // A message of 64 K characters, above MaxIncomingMessage, makes the service close the client
    // with the too-much-data close code and drop it from the count.
    client.sendTextMessage(QString(64 * 1024, QLatin1Char('a')));
    QTRY_COMPARE(m_service->clientCount(), 0);
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(client.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
}

void ServiceTest::squattedPort_data()
{
    // Rows choose which loopback address another listener takes first: IPv4 or IPv6.
    QTest::addColumn<QHostAddress>("squatted");
    QTest::newRow("127.0.0.1") << QHostAddress(QHostAddress::LocalHost);
    QTest::newRow("::1") << QHostAddress(QHostAddress::LocalHostIPv6);
}

void ServiceTest::squattedPort()
{
    QFETCH(QHostAddress, squatted);
    // The service from init is stopped, and start is then called again on the port the squatter
    // now holds.
    m_service->stop();
    QTcpServer squatter;
    if (!squatter.listen(squatted, 0))
        QSKIP("this machine has no such loopback address");
    QString error;
    bool inUse = false;
    // start must fail, set inUse and leave the service stopped, whichever address is taken.
    QVERIFY(!m_service->start(squatter.serverPort(), Allowed, Token, &error, &inUse));
    QVERIFY2(inUse, qPrintable(error));
    QVERIFY(!m_service->isRunning());
    // Nothing of the service stays bound on the other address either.
    QTcpServer other;
    const QHostAddress otherAddress = squatted == QHostAddress(QHostAddress::LocalHost)
                                          ? QHostAddress(QHostAddress::LocalHostIPv6)
                                          : QHostAddress(QHostAddress::LocalHost);
    // Listening on the other loopback address at the same port shows start released anything it
    // had bound there; a failure for another reason, such as no IPv6, is tolerated.
    if (!other.listen(otherAddress, squatter.serverPort()))
        QVERIFY2(other.serverError() != QAbstractSocket::AddressInUseError, "the other address stayed bound");
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which is enough for sockets and
// needs no widgets.
QTEST_GUILESS_MAIN(ServiceTest)
#include "tst_service.moc"
