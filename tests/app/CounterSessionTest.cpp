// The counter session alone: a scripted reader, a recording display and recording rooms, no
// widgets. What the session asks of the rooms, and how a follow-up ends, whatever order the
// rooms were wired in.
#include "CounterSession.h"
#include "CardBlocks.h"
#include "Clock.h"
#include "FakeDialogs.h"
#include "Gbk.h"
#include "ProgramFolder.h"
#include "RecordingCounterRooms.h"
#include "ScriptedReader.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// A CounterDisplay with no widgets: it keeps whatever the session pushes in public fields, so the
// tests can read back the status lines, the shown card, the connection state, the button enabling,
// the end-date mark and the close count.
class RecordingDisplay final : public CounterDisplay {
public:
    void setStatus(const QString& text) override { statuses.append(text); }
    // Gives the last status set, or an empty string before any, so a test sees only the latest
    // text the session wrote.
    QString statusText() const override { return statuses.isEmpty() ? QString() : statuses.last(); }
    // The foreigner flag goes on to ShownCard::clear, so a clear behaves here as it does on the
    // card type itself.
    void clearCard(bool foreignerToo) override { card.clear(foreignerToo); }
    void showReadTime(const QString&) override {}
    void showCard(const ShownCard& shown) override { card = shown; }
    void updateCard(const ShownCard& shown) override { card = shown; }
    const ShownCard& shownCard() const override { return card; }
    // Any photo path counts as shown, so a read never stops at the photo step.
    bool showPhoto(const QString&, bool) override { return true; }
    void showConnection(Connection state) override { connection = state; }
    void setReaderButtonsEnabled(bool enabled) override { buttonsEnabled = enabled; }
    void markEndDate(bool expired) override { endMarked = expired; }
    void closeWindow() override { ++closes; }

    // Every status is kept in order, although the tests compare only the last one through
    // statusText.
    QStringList statuses;
    ShownCard card;
    Connection connection = Connection::Stopped;
    bool buttonsEnabled = false;
    bool endMarked = false;
    int closes = 0;
};
} // namespace

// init gives each test a new folder, clock, reader, decoder, settings, display, rooms and session.
// cleanup removes the session before the clock and folder it uses.
class CounterSessionTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void discovery_data();
    void discovery();
    void followUpEnds_data();
    void followUpEnds();
    void storedCheckIsTheShownCard();
    void roomsWiredAfterTheStart();

private:
    // Fails the test at once if reading did not start. It then empties the reader's call record,
    // so later checks see only the calls made by the read.
    void connect();
    // A read and its follow-up.
    void readCard()
    {
        // Two ticks are needed because the read and its follow-up run on separate ticks. The
        // store, alert and followUpDone checks after readCard depend on the second tick.
        m_reader->queue(ScriptedReader::StartFindIdCard, 159);
        m_session->tick();
        m_session->tick();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<FakePause> m_pause;
    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<ScriptedReader> m_reader;
    std::unique_ptr<ScriptedPhotoDecoder> m_decoder;
    // The session is built on this object and reads it at the read. Changes made after init, as in
    // storedCheckIsTheShownCard, therefore reach the stored record.
    FillComponent m_settings;
    // The display and the rooms are reset by assignment in init, so each test starts with empty
    // recordings.
    RecordingDisplay m_display;
    RecordingCounterRooms m_rooms;
    std::unique_ptr<CounterSession> m_session;
};

void CounterSessionTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    ProgramFolder::setPath(m_dir->path());
    m_dialogs = std::make_unique<FakeDialogs>();
    m_pause = std::make_unique<FakePause>();
    // The session takes its time from Clock, so a fixed clock makes every recorded time the same
    // on each run.
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2025, 6, 1), QTime(10, 15, 2, 123)));
    Clock::install(m_clock.get());
    m_reader = std::make_unique<ScriptedReader>();
    m_reader->setCard(CardBlocks::residentBlock(), CardBlocks::photo());
    m_decoder = std::make_unique<ScriptedPhotoDecoder>();
    m_settings = FillComponent();
    m_settings.bReadFP = false;
    m_settings.bContinueRead = false;
    m_settings.AutoPushDatabase = true;
    m_display = RecordingDisplay();
    m_rooms = RecordingCounterRooms();
    // The reader and decoder stay owned by the test. The session must go before them, which is why
    // cleanup resets it first.
    m_session = std::make_unique<CounterSession>(m_reader.get(), m_decoder.get(), m_settings, m_display);
    // Rooms are set before prepare. roomsWiredAfterTheStart shows that they can still be swapped
    // later.
    m_session->setRooms(&m_rooms);
    m_session->prepare();
}

void CounterSessionTest::cleanup()
{
    // The session is destroyed first because it points at the reader, decoder, settings and
    // display, and it reads the installed clock.
    m_session.reset();
    Clock::install(nullptr);
    m_pause.reset();
    m_dialogs.reset();
    ProgramFolder::setPath(QString());
}

void CounterSessionTest::connect()
{
    m_session->connectReader();
    QVERIFY(m_session->readingActive());
    m_reader->clearCalls();
}

void CounterSessionTest::discovery_data()
{
    QTest::addColumn<int>("openingPort"); // the one port that opens; 0: none
    QTest::addColumn<SerialPorts::Map>("serialMap");
    QTest::addColumn<int>("serialMapReads");
    QTest::addColumn<QString>("statusText");
    const SerialPorts::Map com5{{"/dev/ttyS4", "COM5"}};
    const QString ready = QStringLiteral("连接Quellry验证机具正确！请放卡");
    // USB row: port 1003 opens and the serial map is never read (0 reads), so a USB port that
    // opens ends the search before any serial lookup.
    QTest::newRow("USB") << 1003 << com5 << 0 << ready;
    // Port 5 opens and the map is read once to find it, giving the ready status.
    QTest::newRow("serial, from the map") << 5 << com5 << 1 << ready;
    // The same port 5, but with an empty map: no reader is found. A serial port is used only when
    // the map lists it.
    QTest::newRow("serial, not in the map") << 5 << SerialPorts::Map{} << 1 << QString();
    // Port 22 is found even though the map only lists COM5.
    QTest::newRow("port 22") << 22 << com5 << 1 << ready;
    QTest::newRow("no reader") << 0 << com5 << 1 << QString();
}

void CounterSessionTest::discovery()
{
    QFETCH(int, openingPort);
    QFETCH(SerialPorts::Map, serialMap);
    QFETCH(int, serialMapReads);
    QFETCH(QString, statusText);
    // Every port gets the scripted answer 1, and only openingPort gets 144. A zero openingPort
    // leaves all ports on the default.
    m_reader->setDefault(ScriptedReader::OpenPort, 1);
    if (openingPort)
        m_reader->setForPort(ScriptedReader::OpenPort, openingPort, 144);
    m_rooms.serialMap = serialMap;
    m_session->connectReader();
    // Rows with an empty expected status are the ones where no reader is found.
    const bool found = !statusText.isEmpty();
    QCOMPARE(m_rooms.serialMapReads, serialMapReads);
    QCOMPARE(m_session->readingActive(), found);
    QCOMPARE(m_session->timer()->isActive(), found);
    QCOMPARE(m_display.buttonsEnabled, found);
    QCOMPARE(m_display.connection, found ? CounterDisplay::Connection::Reading : CounterDisplay::Connection::Stopped);
    if (found) {
        QCOMPARE(m_session->readerPort(), openingPort);
        QCOMPARE(m_display.statusText(), statusText);
        QVERIFY(m_dialogs->shown.isEmpty());
    } else {
        QCOMPARE(m_dialogs->shown.size(), 1);
        QCOMPARE(m_dialogs->shown.first().caption, QStringLiteral("通讯出错"));
    }
}

void CounterSessionTest::followUpEnds_data()
{
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("storeRefusal");
    QTest::addColumn<QString>("message"); // the error box; empty: none, reading goes on
    QTest::addColumn<bool>("expired");
    // An end date after the fixed clock's day: no mark and only the read's own alert.
    QTest::newRow("valid") << "20150520"
                           << "20350520" << QString() << QString() << false;
    // An end before the clock's day: the end is marked and a second alert is raised.
    QTest::newRow("expired") << "20050520"
                             << "20150520" << QString() << QString() << true;
    // A non-date end value that the session accepts as open-ended: no error, not expired, stored.
    QTest::newRow("long term") << "20150520"
                               << "长期" << QString() << QString() << false;
    // The eight characters are split 4-2-2 with dashes for the message, so "2015AB20" is quoted as
    // "2015-AB-20".
    QTest::newRow("begin no date") << "2015AB20"
                                   << "20350520" << QString() << QStringLiteral("有效期起“2015-AB-20”不是有效的日期！")
                                   << false;
    QTest::newRow("end no date") << "20150520"
                                 << "2035XY20" << QString() << QStringLiteral("有效期止“2035-XY-20”不是有效的日期！")
                                 << false;
    // The refusal text from the rooms is appended after the message's prefix. Reading then stops.
    QTest::newRow("store refused") << "20150520"
                                   << "20350520" << QStringLiteral("disk I/O error")
                                   << QStringLiteral("身份证记录保存失败：disk I/O error") << false;
}

void CounterSessionTest::followUpEnds()
{
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QString, storeRefusal);
    QFETCH(QString, message);
    QFETCH(bool, expired);
    CardBlocks::Resident r;
    r.begin = begin;
    r.end = end;
    m_reader->setCard(CardBlocks::residentBlock(r), CardBlocks::photo());
    // Non-empty only in the store-refused row. Every other row lets the rooms take the record.
    m_rooms.storeRefusal = storeRefusal;
    connect();
    // The spy is attached before the read, so a followUpDone from the follow-up tick is counted.
    QSignalSpy done(m_session.get(), &CounterSession::followUpDone);
    readCard();
    const bool failed = !message.isEmpty();
    QCOMPARE(m_dialogs->texts(), failed ? QStringList{message} : QStringList());
    // followUpDone is expected only when the follow-up ends without an error box.
    QCOMPARE(done.size(), failed ? 0 : 1);
    QCOMPARE(m_session->readingActive(), !failed);
    QCOMPARE(m_session->timer()->isActive(), !failed);
    QCOMPARE(m_display.endMarked, expired);
    // Failed rows still expect one alert, so the read's alert comes before the date check and the
    // store.
    QCOMPARE(int(m_rooms.alerts.size()), expired ? 2 : 1); // the read's own, and the expiry's
    if (failed)
        QVERIFY(m_display.statusText().contains(QStringLiteral("读卡已停止")));
    // A date that is no date stops before the store.
    QCOMPARE(int(m_rooms.stored.size()), message.contains(QStringLiteral("日期")) ? 0 : 1);
}

void CounterSessionTest::storedCheckIsTheShownCard()
{
    // A zeroed 16-byte id with bytes set at offsets 4 and 8. The test expects those two bytes back
    // as samPart1 and samPart2.
    QByteArray samId(16, '\0');
    samId[4] = 0x11;
    samId[8] = 0x22;
    m_reader->setSamId(samId);
    // These settings are changed after the session was built. The expected record shows they are
    // read at the read.
    m_settings.MaxRecord = 500;
    m_settings.AutoFill = true;
    m_settings.bReadNewAddr = true;
    QByteArray newest(70, '\0');
    CardText::encodeField(&newest, 0, 35, QStringLiteral("北京市西城区新街口1号"));
    // The reader hands back this 70-byte buffer, which has the address encoded at offset 0 over 35
    // units. The queued ReadNewAppMsg answer lets that request run during the read.
    m_reader->setNewAddress(newest);
    m_reader->queue(ScriptedReader::ReadNewAppMsg, 144);
    m_rooms.regionOf = true;
    connect();
    readCard();
    QCOMPARE(int(m_rooms.stored.size()), 1);
    const CardRecordInput& record = m_rooms.stored.first();
    const ShownCard& shown = m_display.card;
    // The expected region is the shown number with "-region" added, which comes from the recording
    // rooms because regionOf is set.
    QCOMPARE(shown.region, QStringLiteral("11010119900307002X-region"));
    // The record holds GBK bytes. Converting them back must equal the display's text, which proves
    // the store and the display used the same card.
    QCOMPARE(Gbk::toUnicode(record.name), shown.name);
    QCOMPARE(Gbk::toUnicode(record.idCardNum), shown.number);
    QCOMPARE(Gbk::toUnicode(record.newAddress), QStringLiteral("北京市西城区新街口1号"));
    QCOMPARE(record.samPart1, quint32(0x11));
    QCOMPARE(record.samPart2, quint32(0x22));
    QCOMPARE(record.maxRecord, 500);
    // The photo file is the read cycle's work file with the .jpg ending.
    QCOMPARE(record.photoFile, m_session->readCycle().workFile(QStringLiteral(".jpg")));
    // Filled at the read, and the newest address once it came.
    QCOMPARE(int(m_rooms.filled.size()), 1);
    QCOMPARE(m_rooms.filled.first().name, shown.name);
    QCOMPARE(m_rooms.newAddressesFilled, QStringList{QStringLiteral("北京市西城区新街口1号")});
}

// The session has no rooms during connect, so connecting must not need them. Rooms set afterwards
// receive the store and the alert, and the rooms from init get nothing.
void CounterSessionTest::roomsWiredAfterTheStart()
{
    // The session asks its rooms at each use: rooms given late are the ones used.
    m_session->setRooms(nullptr);
    connect();
    RecordingCounterRooms late;
    m_session->setRooms(&late);
    readCard();
    QCOMPARE(int(late.stored.size()), 1);
    QCOMPARE(int(late.alerts.size()), 1);
    QVERIFY(m_rooms.stored.isEmpty());
}

QTEST_GUILESS_MAIN(CounterSessionTest)
#include "CounterSessionTest.moc"
