// The card service as the program wires it: the main window reads from a scripted reader, decodes
// with the program folder's photo decoder, stores into a copy of the shipped database and compares
// fingerprints on a scripted scanner. A real WebSocket client and a real HTTP client see each
// card, its check and the automatic clear.
#include "CardFile.h"
#include "Clock.h"
#include "FakeDialogs.h"
#include "DirectSettings.h"
#include "FingerTable.h"
#include "IniFile.h"
#include "MainWindowLife.h"
#include "ProgramFolder.h"
#include "ProgramUnderTest.h"
#include "ProgramWiring.h"
#include "RecordingAudio.h"
#include "SchemaValidation.h"
#include "ScriptedReader.h"
#include "ScriptedScanner.h"
#include "TForm1.h"
#include "WltPhotoDecoder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

namespace {
// The origin the settings allow besides the example one; used both as the WebSocket origin and as
// the Origin header of allowed requests.
const QByteArray CounterOrigin = "http://127.0.0.1:8080";

// Gets a free port by listening on port 0 and reading back the one the system gave; the probe is
// destroyed on return, which frees the port for the program to take.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Text that is not JSON, or not an object, gives an empty object, so comparisons fail instead of
// the test crashing.
QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// An empty array when the file cannot be opened.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Each test starts the program through startProgram after init has prepared a copied program
// folder, a fixed clock and a reader scripted with the demo card. Ticks are driven by hand, and
// the service is reached through real sockets on m_port.
class ServiceWiringTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clientSeesReadCheckAndClear();
    void offUnlessSwitchedOn();
    void readsGoOnUnderAttack();
    void squattedPortIsShown();

private:
    // A timed-out request leaves status 0 and an empty body.
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    // The program as app/main.cpp puts it together, with the [Service] section given.
    void startProgram(bool serviceOn);
    // One tick of the main window's timer, the timer itself kept still between ticks.
    void tick()
    {
        m_form->Timer1Timer();
        m_form->timer()->stop();
    }
    // GET against the service on m_port; the token header is always sent, the Origin header only
    // when one is given.
    Answer get(const QString& path, const QByteArray& origin = {});

    // The copied program folder; the database and the settings file live in it.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<FakePause> m_pause;
    std::unique_ptr<RecordingAudio> m_audio;
    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<WltPhotoDecoder> m_decoder;
    std::unique_ptr<ScriptedReader> m_reader;
    std::unique_ptr<ProgramRooms> m_rooms;
    std::unique_ptr<TForm1> m_form;
    // Not owned here: m_rooms holds the scanner, and this pointer only lets the test feed sensor
    // results.
    ScriptedScanner* m_scanner = nullptr;
    // The demo card read in init; its text, photo and fingerprint are what the reader hands out.
    CardFile::Contents m_card;
    quint16 m_port = 0;
    QByteArray m_token;  // the one the program made at its first start
    QNetworkAccessManager m_net;
};

void ServiceWiringTest::init()
{
    // The folder is copied and given its Data directory before ProgramFolder points at it, since
    // everything the program opens is resolved against that path.
    m_home = std::make_unique<QTemporaryDir>();
    const QDir bin(QStringLiteral(IDVERA_BIN_DIR));
    QVERIFY(ProgramUnderTest::copyProgramFolder(m_home->path()));
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("Data")));
    ProgramFolder::setPath(m_home->path());
    m_dialogs = std::make_unique<FakeDialogs>();
    m_pause = std::make_unique<FakePause>();
    m_audio = std::make_unique<RecordingAudio>();
    // The fixed clock makes stored check times exact: the test later expects 09:15 plus the 7 s it
    // advances.
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2026, 3, 2), QTime(9, 15)));
    Clock::install(m_clock.get());
    QString error;
    m_decoder = WltPhotoDecoder::load(&error);
    QVERIFY2(m_decoder, qPrintable(error));
    // The demo card must carry fingerprint data, or the follow-up comparison would have nothing to
    // compare.
    QVERIFY(CardFile::read(bin.filePath(QStringLiteral("demo/fingerprints-zhou-min.id2")), &m_card, &error));
    QVERIFY(!m_card.fingerprint.isEmpty());
    m_reader = std::make_unique<ScriptedReader>();
    m_reader->setCard(m_card.text, m_card.photo, m_card.fingerprint);
    // Chosen fresh for each test and written into the settings by startProgram.
    m_port = freeLoopbackPort();
    m_net.setProxy(QNetworkProxy::NoProxy);
}

void ServiceWiringTest::cleanup()
{
    // Besides the form-before-rooms order, the clock is uninstalled and ProgramFolder cleared
    // before the folder itself is deleted.
    m_form.reset(); // before the rooms its hooks point into, as in the program
    m_rooms.reset();
    m_reader.reset();
    m_decoder.reset();
    Clock::install(nullptr);
    m_audio.reset();
    m_pause.reset();
    m_dialogs.reset();
    ProgramFolder::setPath(QString());
    m_home.reset();
}

void ServiceWiringTest::startProgram(bool serviceOn)
{
    namespace K = SettingKeys;
    // Every setting is saved before the form exists: one read without continuous reading,
    // fingerprints compared, checks stored, no printing or hiding, and an automatic clear after 30
    // s.
    IniFile ini = IniFile::programSettings();
    ini.set(K::bContinueRead, false);
    ini.set(K::bReadFP, true);
    ini.set(K::AutoPushDatabase, true);
    ini.set(K::bAutoPrint, false);
    ini.set(K::bAutoHide, false);
    ini.set(K::bAutoClear, true);
    ini.set(K::nAutoClearTime, 30);
    ini.set(K::ServiceEnabled, serviceOn);
    ini.set(K::ServicePort, qint32(m_port));
    // Two allowed origins, comma-separated; the test then checks that an origin outside this list
    // is refused.
    ini.set(K::ServiceOrigins, "https://counter.example.org, " + CounterOrigin);
    QString error;
    QVERIFY2(ini.save(&error), qPrintable(error));

    m_rooms = std::make_unique<ProgramRooms>();
    m_form = std::make_unique<TForm1>(m_reader.get(), m_decoder.get());
    WireProgramRooms(*m_form, *m_rooms);
    // The scanner is the seam: the wiring's hooks take it from the rooms at each use.
    auto scanner = std::make_unique<ScriptedScanner>();
    m_scanner = scanner.get();
    m_rooms->scanner = std::move(scanner);
    new MainWindowLife(*m_form);
    m_form->FormCreate();
    // Stops the timer FormCreate started, so that from here on only tick drives the main window.
    m_form->timer()->stop();
    QVERIFY(m_form->session().readingActive());
    QVERIFY(m_form->session().fingerprintCompareSupported());
    // The token is read from what the program stored at start and must be 32 characters long.
    m_token = DirectSettings::serviceToken();
    QCOMPARE(m_token.size(), 32);
}

ServiceWiringTest::Answer ServiceWiringTest::get(const QString& path, const QByteArray& origin)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
    if (!origin.isEmpty())
        request.setRawHeader("Origin", origin);
    request.setRawHeader("X-Idvera-Token", m_token);
    std::unique_ptr<QNetworkReply> reply(m_net.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A reply already finished is not waited on; otherwise a 5 s timeout returns an empty Answer.
    if (!reply->isFinished() && !finished.wait(5000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

void ServiceWiringTest::clientSeesReadCheckAndClear()
{
    startProgram(true);
    QWebSocket client(QString::fromLatin1(CounterOrigin));
    client.setProxy(QNetworkProxy::NoProxy);
    QSignalSpy received(&client, &QWebSocket::textMessageReceived);
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/?token=%2").arg(m_port).arg(QString::fromLatin1(m_token))));
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    // Connected but nothing read yet: GET /card answers 204 with no body.
    QCOMPARE(get(QStringLiteral("/card")).status, 204);
    const QJsonObject status = json(get(QStringLiteral("/status")).body);
    QCOMPARE(status[QStringLiteral("reading")], QJsonValue(true));
    QCOMPARE(status[QStringLiteral("statusText")].toString(), m_form->statusText());
    // The allow-list is the one in the settings file.
    QCOMPARE(get(QStringLiteral("/card"), "https://evil.example.net").status, 403);

    // The read: the card message carries what the window shows and this read's photo.
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    // A single tick runs the queued read, which makes the first pushed message.
    tick();
    QTRY_COMPARE(received.size(), 1);
    const QByteArray cardText = received[0][0].toString().toUtf8();
    const QJsonObject card = json(cardText);
    const QJsonObject fields = card[QStringLiteral("fields")].toObject();
    QCOMPARE(card[QStringLiteral("type")].toString(), QStringLiteral("card"));
    QCOMPARE(card[QStringLiteral("kind")].toString(), QStringLiteral("resident"));
    for (auto [field, control] :
         {std::pair{"name", "esName"}, std::pair{"cardNumber", "esID"}, std::pair{"address", "esAddr"},
          std::pair{"issuer", "esIssue"}, std::pair{"validTo", "esEnd"}, std::pair{"nation", "esFolk"}}) {
        // Each control must show text, so two empty strings cannot pass as a match.
        QVERIFY2(!m_form->shownText(control).isEmpty(), control);
        QCOMPARE(fields[QLatin1String(field)].toString(), m_form->shownText(control));
    }
    QCOMPARE(card[QStringLiteral("regionAndCheck")].toString(), m_form->shownText("Label25"));
    QCOMPARE(card[QStringLiteral("birthDate")].toString(), QString::fromLatin1(m_form->readCycle().strInfo.birth));
    const QString summary = FingerprintSummary(reinterpret_cast<const unsigned char*>(m_card.fingerprint.constData()));
    QVERIFY(!summary.isEmpty());
    QCOMPARE(card[QStringLiteral("fingerprints")].toString(), summary);
    const QByteArray photo = QByteArray::fromBase64(card[QStringLiteral("photoJpeg")].toString().toLatin1());
    // FF D8 is the JPEG start-of-image marker.
    QVERIFY(photo.startsWith("\xFF\xD8"));
    // The pushed photo must be the very JPEG this read cycle wrote, not one left from an earlier
    // read.
    QCOMPARE(photo, fileBytes(m_form->readCycle().workFile(QStringLiteral(".jpg"))));
    Answer shown = get(QStringLiteral("/card"), CounterOrigin);
    QCOMPARE(shown.status, 200);
    // GET /card returns the same object that was pushed.
    QCOMPARE(json(shown.body), card);

    // The follow-up seven seconds later: both fingers compared, the check stored.
    m_clock->advanceMs(7000);
    // Three sensor results, consumed in order by the follow-up comparison.
    m_scanner->sensor << ScriptedScanner::Sensor{FingerprintScanner::Ok, 24}
                      << ScriptedScanner::Sensor{FingerprintScanner::NoFinger}
                      << ScriptedScanner::Sensor{FingerprintScanner::Ok, 21};
    tick();
    QTRY_COMPARE(received.size(), 2);
    const QByteArray checkText = received[1][0].toString().toUtf8();
    const QJsonObject check = json(checkText);
    QCOMPARE(check[QStringLiteral("type")].toString(), QStringLiteral("check"));
    // The shared sequence ties the check to the card it belongs to.
    QCOMPARE(check[QStringLiteral("sequence")], card[QStringLiteral("sequence")]);
    QCOMPARE(check[QStringLiteral("stored")], QJsonValue(true));
    {
        // A separately named, read-only connection in its own block; the QSqlDatabase object is
        // gone before removeDatabase is called, so the connection is not still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(m_home->filePath(QStringLiteral("qlid.mdb")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT CardTime, Fp1, Fp2 FROM CardTime WHERE IDCardNum = ?"));
        q.addBindValue(fields[QStringLiteral("cardNumber")].toString());
        QVERIFY(q.exec());
        QVERIFY(q.next());
        QCOMPARE(check[QStringLiteral("checkTime")].toString(), q.value(0).toString());
        // 09:15:00 plus the 7000 ms advance gives 09:15:07.
        QCOMPARE(q.value(0).toString(), QStringLiteral("2026-03-02 09:15:07"));
        QCOMPARE(check[QStringLiteral("fp1")].toInt(), q.value(1).toInt());
        QCOMPARE(check[QStringLiteral("fp2")].toInt(), q.value(2).toInt());
        QVERIFY(!q.next()); // one check for one read
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    // Real scores, told apart: a swap or a missed comparison shows.
    QCOMPARE(check[QStringLiteral("fp1")].toInt(), m_form->session().fp1());
    QCOMPARE(check[QStringLiteral("fp2")].toInt(), m_form->session().fp2());
    // The two scores differ, so swapping fp1 and fp2 would break the comparisons above.
    QVERIFY(m_form->session().fp1() >= 0 && m_form->session().fp2() >= 0 && m_form->session().fp1() != m_form->session().fp2());
    QString why;
    // Both messages exactly as received must match the published schema.
    QVERIFY2(validatesAgainstSchema({cardText, checkText}, &why), qPrintable(why));
    shown = get(QStringLiteral("/card"), CounterOrigin);
    QCOMPARE(shown.status, 200);
    QCOMPARE(json(shown.body)[QStringLiteral("check")].toObject(), check);

    // The automatic clear empties the display, and with it what GET /card answers.
    m_clock->advanceMs(20000);
    tick();
    QCOMPARE(get(QStringLiteral("/card")).status, 200); // 27 of 30 seconds since the read
    // 27 s plus 4 s is 31 s since the read, past the 30 s clear time, so this tick clears.
    m_clock->advanceMs(4000);
    tick();
    QVERIFY(m_form->shownText("esName").isEmpty());
    QCOMPARE(get(QStringLiteral("/card"), CounterOrigin).status, 204);
    // ... and tells the page to stop showing the holder.
    QTRY_COMPARE(received.size(), 3);
    QCOMPARE(json(received[2][0].toString().toUtf8())[QStringLiteral("type")].toString(), QStringLiteral("clear"));
    // The whole sequence ran without a single dialog.
    QVERIFY(m_dialogs->shown.isEmpty());
    // A token the program did not make gets nothing.
    const QByteArray kept = m_token;
    // Another 32-character token gets 401; the kept token is put back afterwards.
    m_token = "0123456789abcdef0123456789abcdef";
    QCOMPARE(get(QStringLiteral("/status")).status, 401);
    m_token = kept;
}

void ServiceWiringTest::offUnlessSwitchedOn()
{
    // Port and allow-list in place, the switch off: nothing listens.
    startProgram(false);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(!s.waitForConnected(2000));
    // A refused connection means nothing listens on the configured port while the switch is off.
    QCOMPARE(s.error(), QAbstractSocket::ConnectionRefusedError);
}

void ServiceWiringTest::readsGoOnUnderAttack()
{
    startProgram(true);
    QWebSocket client(QString::fromLatin1(CounterOrigin));
    client.setProxy(QNetworkProxy::NoProxy);
    QSignalSpy received(&client, &QWebSocket::textMessageReceived);
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/?token=%2").arg(m_port).arg(QString::fromLatin1(m_token))));
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);

    // 200 local clients hold half-sent requests, as many as the descriptor limit once allowed.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // Each socket stops mid-header, so the service holds 200 unfinished requests while the read
    // runs.
    for (int i = 0; i < 200; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->setProxy(QNetworkProxy::NoProxy);
        s->connectToHost(QHostAddress::LocalHost, m_port);
        s->write("POST /card HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le");
        held.push_back(std::move(s));
    }
    QTest::qWait(300);
    // The read and its follow-up, with the event loop turning between the ticks as in the program.
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    tick();
    QTRY_COMPARE(received.size(), 1);
    const QString number = json(received[0][0].toString().toUtf8())[QStringLiteral("fields")][QStringLiteral("cardNumber")].toString();
    QVERIFY(!number.isEmpty());
    m_clock->advanceMs(7000);
    m_scanner->sensor << ScriptedScanner::Sensor{FingerprintScanner::Ok, 24}
                      << ScriptedScanner::Sensor{FingerprintScanner::NoFinger}
                      << ScriptedScanner::Sensor{FingerprintScanner::Ok, 21};
    // Lets the event loop turn, so the held sockets are serviced between ticks as in the running
    // program.
    QTest::qWait(100);
    tick();
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(json(received[1][0].toString().toUtf8())[QStringLiteral("stored")], QJsonValue(true));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(m_home->filePath(QStringLiteral("qlid.mdb")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM CardTime WHERE IDCardNum = ?"));
        q.addBindValue(number);
        QVERIFY(q.exec() && q.next());
        // Exactly one stored check: the read and its follow-up were neither lost nor doubled under
        // load.
        QCOMPARE(q.value(0).toInt(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    // Closes all the held connections before the test ends.
    held.clear();
}

void ServiceWiringTest::squattedPortIsShown()
{
    // Another local program took the port first: pages would talk to it.
    QTcpServer squatter;
    // The squatter binds the same loopback port before the program starts, so the service's own
    // listen fails.
    QVERIFY(squatter.listen(QHostAddress::LocalHost, m_port));
    startProgram(true);
    const QString notice = QStringLiteral("本地卡片服务未启动：端口被占用");
    // Matched by prefix, since text may follow the notice.
    QVERIFY2(m_form->statusText().startsWith(notice), qPrintable(m_form->statusText()));
    // It outlasts the reading's own status texts ...
    tick();
    tick();
    // Two more ticks update the reading's status, and the notice must still lead.
    QVERIFY2(m_form->statusText().startsWith(notice), qPrintable(m_form->statusText()));
    // ... and the tray icon names it too.
    auto* tray = m_form->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon"));
    QVERIFY(tray);
    // QTRY lets the tray tooltip catch up, since it is not checked to update right away.
    QTRY_VERIFY2(tray->toolTip().contains(notice), qPrintable(tray->toolTip()));
}

QTEST_MAIN(ServiceWiringTest)
#include "tst_service_wiring.moc"
