// The main window with a scripted reader: discovery, the tick's result table, follow-up, expiry,
// the disconnection alarm and the foreigner's view.
#include "CardBlocks.h"
#include "Clock.h"
#include "FakeDialogs.h"
#include "Gbk.h"
#include "Nationality.h"
#include "ProgramFolder.h"
#include "RecordingCounterRooms.h"
#include "ScriptedReader.h"
#include "TForm1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using SerialMap = QList<QPair<QByteArray, QByteArray>>;

// Drives one TForm1 through its entry points (FormCreate, Timer1Timer, SpeedButton1Click) against
// a scripted reader, recorded dialogs and pauses, a fixed clock and recorded counter rooms, then
// checks the widgets, the session state and what reached the rooms.
class TForm1Test : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function, so every test starts from fresh objects. Unless a test
    // overrides it, OpenPort answers 1 on every port and 144 on port 1001, so discovery stops at
    // 1001. The clock is frozen at 2025-06-01 10:15:02.123.
    void init();
    // The form is destroyed first, while the clock and program folder it may use are still
    // installed. The global clock and folder path are then cleared so no later test sees this
    // test's. Reader, decoder and clock are replaced by the next init.
    void cleanup();

    void discoveryStopsAtFirstUsbReader();
    void secondSecurityModuleCallAccepted();
    void noReaderShowsFailureOnceAndKeepsButtonsDisabled();
    void serialPortNumbers_data();
    void serialPortNumbers();
    void samIdentifierSplitIntoTwoNumbers();
    void stopAndRestart();
    void statusLineRules();
    void fingerprintStatusNeverReplacedByPrompt();
    void readResultsSetIntervalAndStatus_data();
    void readResultsSetIntervalAndStatus();
    void expiry_data();
    void expiry();
    void failedFollowUpRunsOnceAndStopsReading_data();
    void failedFollowUpRunsOnceAndStopsReading();
    void cardLyingOnIsCheckedOnce();
    void newestAddress_data();
    void newestAddress();
    void followUpStoresAndPrints();
    void disconnectionAlarmAndReconnect();
    void foreignerCardView();
    void permitView();
    void unsupportedKindToldNotStored();

private:
    QString status() const { return m_form->statusText(); }
    QString text(const char* name) const { return m_form->shownText(name); }
    // The name must match an existing button's object name, because callers dereference the result
    // directly.
    QPushButton* button(const char* name) const { return m_form->findChild<QPushButton*>(QLatin1String(name)); }
    void start();
    // Calls the timer slot itself rather than waiting on the QTimer. Tests only inspect the
    // timer's interval and active state and never wait for it to fire.
    void tick() { m_form->Timer1Timer(); }
    // A read and its follow-up.
    void readCard()
    {
        tick();
        tick();
    }

    // Holds the per-test temporary folder that ProgramFolder points into; it is removed when the
    // pointer is replaced or destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedReader> m_reader;
    std::unique_ptr<ScriptedPhotoDecoder> m_decoder;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<FakePause> m_pause;
    // Kept as a pointer so tests can move the time with set() after the form has started.
    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<TForm1> m_form;
    // A plain value reset by assignment in init. The form's session keeps a pointer to it, so it
    // must outlive the form.
    RecordingCounterRooms m_rooms;
};

void TForm1Test::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    ProgramFolder::setPath(m_dir->path());
    m_dialogs = std::make_unique<FakeDialogs>();
    m_pause = std::make_unique<FakePause>();
    // This time gives the work file stem "101502123" (hour, minute, second, millisecond) checked
    // in the discovery test.
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2025, 6, 1), QTime(10, 15, 2, 123)));
    Clock::install(m_clock.get());
    m_reader = std::make_unique<ScriptedReader>();
    m_reader->setDefault(ScriptedReader::OpenPort, 1);
    // Only port 1001 answers 144, the value the form takes as an opened reader, as the discovery
    // tests show.
    m_reader->setForPort(ScriptedReader::OpenPort, 1001, 144);
    m_reader->setCard(CardBlocks::residentBlock(), CardBlocks::photo());
    m_decoder = std::make_unique<ScriptedPhotoDecoder>();
    m_form = std::make_unique<TForm1>(m_reader.get(), m_decoder.get());
    m_rooms = {};
    // These two entries are where the serial ports 3 and 5 in the no-reader probe order come from.
    m_rooms.serialMap = SerialMap{{"/dev/ttyS2", "COM3"}, {"/dev/ttyUSB0", "COM5"}};
    m_form->session().setRooms(&m_rooms);
}

void TForm1Test::cleanup()
{
    m_form.reset();
    Clock::install(nullptr);
    m_pause.reset();
    m_dialogs.reset();
    ProgramFolder::setPath(QString());
}

// Brings the form up on port 1001 and turns off fingerprint reading and continuous reading. Tests
// that need those paths switch them back on afterwards.
void TForm1Test::start()
{
    m_form->FormCreate();
    // On failure QVERIFY returns only from this helper; the calling test goes on.
    QVERIFY(m_form->session().readingActive());
    m_form->settings.bReadFP = false;
    m_form->settings.bContinueRead = false;
    // Clears discovery's calls so later call counts and port lists hold only what the test itself
    // caused.
    m_reader->clearCalls();
}

void TForm1Test::discoveryStopsAtFirstUsbReader()
{
    // Port 1001 now fails and 1002 fails by the default answer, so the probe must reach 1003 and
    // stop there.
    m_reader->setForPort(ScriptedReader::OpenPort, 1001, 1);
    m_reader->setForPort(ScriptedReader::OpenPort, 1003, 144);
    m_form->FormCreate();
    QCOMPARE(m_reader->ports(ScriptedReader::OpenPort), (QList<int32_t>{1001, 1002, 1003}));
    // The serial map is never read when a USB-numbered port answers.
    QCOMPARE(m_rooms.serialMapReads, 0);
    QVERIFY(m_form->session().readingActive());
    QCOMPARE(m_form->session().readerPort(), 1003);
    QCOMPARE(m_form->reader().port(), 1003);
    QCOMPARE(button("SpeedButton1")->text(), QStringLiteral("停止读卡"));
    for (const char* b : {"SpeedButton10", "SpeedButton3", "SpeedButton7"})
        QVERIFY(button(b)->isEnabled());
    QVERIFY(m_form->timer()->isActive());
    QCOMPARE(status(), QStringLiteral("连接Quellry验证机具正确！请放卡"));
    QVERIFY(m_dialogs->shown.isEmpty());
    QCOMPARE(m_form->session().workFileStem(), QStringLiteral("101502123"));
}

void TForm1Test::secondSecurityModuleCallAccepted()
{
    // Only the first security-module status call fails. The second gets the default answer, so the
    // port is kept with two calls and no close.
    m_reader->queue(ScriptedReader::GetSamStatus, 1);
    m_form->FormCreate();
    QCOMPARE(m_form->session().readerPort(), 1001);
    QCOMPARE(m_reader->count(ScriptedReader::GetSamStatus), 2);
    QCOMPARE(m_reader->count(ScriptedReader::ClosePort), 0);

    // Both calls failing: the port is closed and the probing goes on.
    m_form.reset();
    m_reader->clearCalls();
    // Both calls fail this time, so port 1001 must be closed. Port 1002 is made to open so the
    // probe can stop there.
    m_reader->queue(ScriptedReader::GetSamStatus, {1, 1});
    m_reader->setForPort(ScriptedReader::OpenPort, 1002, 144);
    m_form = std::make_unique<TForm1>(m_reader.get(), m_decoder.get());
    m_form->FormCreate();
    QCOMPARE(m_form->session().readerPort(), 1002);
    QCOMPARE(m_reader->ports(ScriptedReader::ClosePort), QList<int32_t>{1001});
}

void TForm1Test::noReaderShowsFailureOnceAndKeepsButtonsDisabled()
{
    // With 1001 failing, every port fails by the default answer.
    m_reader->setForPort(ScriptedReader::OpenPort, 1001, 1);
    m_form->FormCreate();
    QList<int32_t> expected;
    for (int p = 1001; p <= 1016; ++p)
        expected.append(p);
    // After USB ports 1001–1016 come the serial numbers 3 and 5 taken from the map set in init,
    // then 21 to 24.
    expected << 3 << 5 << 21 << 22 << 23 << 24;
    QCOMPARE(m_reader->ports(ScriptedReader::OpenPort), expected);
    QCOMPARE(m_reader->count(ScriptedReader::ClosePort), 0);  // ports that did not open are not closed
    // Twenty-two failed opens still raise just one warning dialog.
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown.first().text,
             QStringLiteral("QuellryQL900--第二代居民身份证验证终端连接失败！\n\r请检查原因后重试！"));
    QCOMPARE(m_dialogs->shown.first().caption, QStringLiteral("通讯出错"));
    QCOMPARE(m_dialogs->shown.first().icon, Dialogs::Icon::Warning);
    QVERIFY(!m_form->session().readingActive());
    for (const char* b : {"SpeedButton10", "SpeedButton3", "SpeedButton7"})
        QVERIFY(!button(b)->isEnabled());
    QVERIFY(!m_form->timer()->isActive());
    QCOMPARE(status(), QStringLiteral("请连接Quellry验证机具！"));
    QCOMPARE(button("SpeedButton1")->text(), QStringLiteral("开始读卡"));
}

// SerialPorts::numbers returns the numbers sorted whatever the map's order and ignores the case of
// the prefix ("com1" gives 1).
void TForm1Test::serialPortNumbers_data()
{
    QTest::addColumn<SerialMap>("map");
    QTest::addColumn<QList<int>>("ports");
    QTest::newRow("sorted") << SerialMap{{"/dev/ttyUSB0", "COM12"}, {"/dev/ttyS0", "com1"}, {"/dev/ttyS2", "COM3"}}
                            << QList<int>{1, 3, 12};
    // The VCOM device's COM3 is dropped and only the real serial port's 4 remains.
    QTest::newRow("virtual twin skipped") << SerialMap{{"\\Device\\VCOM3", "COM3"}, {"\\Device\\Serial0", "COM4"}}
                                          << QList<int>{4};
    // Names without digits, and names with a non-COM prefix, are dropped.
    QTest::newRow("no number") << SerialMap{{"/dev/ttyX", "COMX"}, {"/dev/ttyY", "LPT"}, {"/dev/ttyS1", "COM2"}}
                               << QList<int>{2};
}

void TForm1Test::serialPortNumbers()
{
    QFETCH(SerialMap, map);
    QFETCH(QList<int>, ports);
    QCOMPARE(SerialPorts::numbers(map), ports);
}

void TForm1Test::samIdentifierSplitIntoTwoNumbers()
{
    // The bytes hold the values 0 to 15 in order. The expected parts show bytes 4–7 and 8–11 read
    // low byte first: 04 05 06 07 gives 0x07060504.
    QByteArray id(16, '\0');
    for (int i = 0; i < 16; ++i)
        id[i] = char(i);
    m_reader->setSamId(id);
    m_form->FormCreate();
    QCOMPARE(m_form->session().samPart1(), quint32(0x07060504));
    QCOMPARE(m_form->session().samPart2(), quint32(0x0b0a0908));
}

void TForm1Test::stopAndRestart()
{
    start();
    // Stopping closes exactly the discovered port 1001 and disables the target button
    // (SpeedButton3).
    m_form->SpeedButton1Click();
    QVERIFY(!m_form->session().readingActive());
    QVERIFY(!m_form->timer()->isActive());
    QCOMPARE(m_reader->ports(ScriptedReader::ClosePort), QList<int32_t>{1001});
    QCOMPARE(button("SpeedButton1")->text(), QStringLiteral("开始读卡"));
    QCOMPARE(status(), QStringLiteral("请连接Quellry二代身份证验证机具后点击“开始读卡”！"));
    QVERIFY(!button("SpeedButton3")->isEnabled());
    // A second press starts again, with the timer running.
    m_form->SpeedButton1Click();
    QVERIFY(m_form->session().readingActive());
    QVERIFY(m_form->timer()->isActive());
}

void TForm1Test::statusLineRules()
{
    start();
    // One successful find is queued; later ticks get the reader's default answers.
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    readCard();
    QCOMPARE(status(), QStringLiteral("读卡成功！请放下一张！"));
    // Two idle ticks leave the success text in place.
    tick();  // no card: the success text stays
    tick();
    QCOMPARE(status(), QStringLiteral("读卡成功！请放下一张！"));
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    // A failing select after a successful find gives the select-failure text.
    m_reader->queue(ScriptedReader::SelectIdCard, 0);
    tick();
    QCOMPARE(status(), QStringLiteral("选卡失败，请重新放卡！"));
    // Unlike the success text, the failure text is replaced by the plain prompt on the next idle
    // tick.
    tick();
    QCOMPARE(status(), QStringLiteral("请放卡！"));
}

void TForm1Test::fingerprintStatusNeverReplacedByPrompt()
{
    // A counter-rooms version of "Ver2.01" turns on fingerprint comparison and its own connection
    // text.
    m_rooms.version = QStringLiteral("Ver2.01");
    m_form->FormCreate();
    QVERIFY(m_form->session().fingerprintCompareSupported());
    QCOMPARE(status(), QStringLiteral("连接正确,支持指纹比对，请放卡"));
    // Prompts are allowed, yet the two ticks below must still leave the fingerprint text
    // unchanged.
    QVERIFY(m_form->session().promptAllowed());
    tick();
    tick();
    QCOMPARE(status(), QStringLiteral("连接正确,支持指纹比对，请放卡"));
}

void TForm1Test::readResultsSetIntervalAndStatus_data()
{
    // The three results are queued for StartFindIdCard, SelectIdCard and ReadBaseMsg in that
    // order.
    QTest::addColumn<QList<int>>("script");  // find, select, read results
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<bool>("followUp");
    // A full read shortens the interval to 10 so the follow-up runs soon. Every other outcome
    // gives 50 and no follow-up.
    QTest::newRow("read") << QList<int>{159, 144, 144} << 10 << QStringLiteral("读卡成功！请放下一张！") << true;
    QTest::newRow("select failed") << QList<int>{159, 0, 144} << 50 << QStringLiteral("选卡失败，请重新放卡！")
                                   << false;
    QTest::newRow("read failed") << QList<int>{159, 144, 1} << 50 << QStringLiteral("读固定信息失败，请重新放卡！")
                                 << false;
    // A find result of 128 is taken as no card, so the select and read answers are never used.
    QTest::newRow("no card") << QList<int>{128, 144, 144} << 50 << QStringLiteral("请放卡！") << false;
}

void TForm1Test::readResultsSetIntervalAndStatus()
{
    QFETCH(QList<int>, script);
    QFETCH(int, interval);
    QFETCH(QString, statusText);
    QFETCH(bool, followUp);
    start();
    m_reader->queue(ScriptedReader::StartFindIdCard, script[0]);
    m_reader->queue(ScriptedReader::SelectIdCard, script[1]);
    m_reader->queue(ScriptedReader::ReadBaseMsg, script[2]);
    tick();
    QCOMPARE(m_form->timer()->interval(), interval);
    QCOMPARE(status(), statusText);
    QCOMPARE(m_form->session().followUpPending(), followUp);
    // After the first tick promptAllowed is always the inverse of followUpPending.
    QCOMPARE(m_form->session().promptAllowed(), !followUp);
    QVERIFY(m_form->timer()->isActive());
    // The busy flag is cleared before the slot returns, so the next tick is not skipped.
    QVERIFY(!m_form->session().timerBusy());
    tick();
    QVERIFY(!m_form->session().followUpPending());
    // After a follow-up the interval goes back up to 300.
    if (followUp)
        QCOMPARE(m_form->timer()->interval(), 300);
}

void TForm1Test::expiry_data()
{
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<bool>("endRed");
    // The end date itself is still valid, so expiry starts the following day.
    const QDate lastDay(2035, 5, 20);
    QTest::newRow("last valid day") << "20150520" << "20350520" << lastDay << false << false;
    QTest::newRow("day after") << "20150520" << "20350520" << lastDay.addDays(1) << true << true;
    QTest::newRow("before begin") << "20150520" << "20350520" << QDate(2015, 5, 19) << true << true;
    // A long-term end never expires, but a date before the begin date still counts as expired. The
    // end field turns red only when it holds a date.
    QTest::newRow("long term, before begin") << "20150520" << "长期" << QDate(2015, 5, 19) << true << false;
    QTest::newRow("long term, on begin") << "20150520" << "长期" << QDate(2015, 5, 20) << false << false;
    QTest::newRow("long term, decades later") << "20150520" << "长期" << QDate(2090, 1, 1) << false << false;
}

void TForm1Test::expiry()
{
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QDate, today);
    QFETCH(bool, expired);
    QFETCH(bool, endRed);
    CardBlocks::Resident r;
    r.begin = begin;
    r.end = end;
    m_reader->setCard(CardBlocks::residentBlock(r), CardBlocks::photo());
    start();
    // Set after start, so discovery ran at init's time and only the read sees this date.
    m_clock->set(QDateTime(today, QTime(12, 0)));
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    tick();
    // Alerts are counted after the read tick, so only the ones raised by the follow-up, where
    // expiry is checked, are compared.
    const int alertsAfterRead = int(m_rooms.alerts.size());
    tick();
    QCOMPARE(status(), expired ? QStringLiteral("身份证已过期！") : QStringLiteral("读卡成功！请放下一张！"));
    QCOMPARE(int(m_rooms.alerts.size()) - alertsAfterRead, expired ? 1 : 0);
    const QColor endColour = m_form->findChild<QLineEdit*>(QStringLiteral("esEnd"))->palette().color(QPalette::Base);
    QCOMPARE(endColour, endRed ? QColor(Qt::red) : QColor(Qt::white));

    // The next card starts white again.
    m_clock->set(QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
    // A default resident card read on 2020-01-01 is valid, so its end field must be reset to
    // white.
    m_reader->setCard(CardBlocks::residentBlock(), CardBlocks::photo());
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    readCard();
    QCOMPARE(m_form->findChild<QLineEdit*>(QStringLiteral("esEnd"))->palette().color(QPalette::Base),
             QColor(Qt::white));
}

void TForm1Test::failedFollowUpRunsOnceAndStopsReading_data()
{
    QTest::addColumn<QString>("begin");
    QTest::addColumn<bool>("storeFails");
    QTest::addColumn<QString>("message");
    QTest::newRow("begin date not a date") << QStringLiteral("2015AB20") << false
                                           << QStringLiteral("有效期起“2015-AB-20”不是有效的日期！");
    QTest::newRow("store failed") << QStringLiteral("20150520") << true
                                  << QStringLiteral("身份证记录保存失败：disk I/O error");
}

void TForm1Test::failedFollowUpRunsOnceAndStopsReading()
{
    QFETCH(QString, begin);
    QFETCH(bool, storeFails);
    QFETCH(QString, message);
    if (storeFails)
        m_rooms.storeRefusal = QStringLiteral("disk I/O error");
    const auto stores = [this] { return int(m_rooms.stored.size()); };
    CardBlocks::Resident r;
    r.begin = begin;
    m_reader->setCard(CardBlocks::residentBlock(r), CardBlocks::photo());
    start();
    // Continuous reading is on, so the test shows that even that mode does not retry a failed
    // follow-up.
    m_form->settings.bContinueRead = true;
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    readCard();
    // Exactly one dialog, with the expected text.
    QCOMPARE(m_dialogs->texts(), QStringList{message});
    QCOMPARE(m_dialogs->shown.first().icon, Dialogs::Icon::Error);
    // The window says that reading stopped and how to go on.
    QVERIFY(!m_form->timer()->isActive());
    QVERIFY(!m_form->session().readingActive());
    QCOMPARE(button("SpeedButton1")->text(), QStringLiteral("开始读卡"));
    QVERIFY2(status().contains(QStringLiteral("读卡已停止")) && status().contains(QStringLiteral("开始读卡")),
             qPrintable(status()));
    tick();  // a stray tick does nothing
    QCOMPARE(m_dialogs->shown.size(), 1);

    // One press resumes polling; the failed follow-up is not run again, not even while the card
    // still lies there.
    m_form->SpeedButton1Click();
    QVERIFY(m_form->session().readingActive());
    QVERIFY(m_form->timer()->isActive());
    QCOMPARE(button("SpeedButton1")->text(), QStringLiteral("停止读卡"));
    for (int i = 0; i < 4; ++i)
        tick();
    QCOMPARE(m_dialogs->shown.size(), 1);
    // With a bad begin date nothing reaches the store. With a refused store, the single attempt is
    // still recorded in stored.
    QCOMPARE(stores(), storeFails ? 1 : 0);
    QVERIFY(m_form->timer()->isActive());

    // The next card is read and followed up as usual.
    CardBlocks::Resident next;
    next.name = QStringLiteral("李四");
    // A different name makes this a new card. The next tick reads it and the one after stores it,
    // raising the count by one.
    m_reader->setCard(CardBlocks::residentBlock(next), CardBlocks::photo());
    tick();
    QCOMPARE(status(), QStringLiteral("读卡成功！请放下一张！"));
    tick();
    QCOMPARE(stores(), storeFails ? 2 : 1);
}

void TForm1Test::cardLyingOnIsCheckedOnce()
{
    start();
    m_form->settings.bContinueRead = true;
    // Automatic printing is on so the single print can be counted.
    m_form->session().autoPrint = true;
    QSignalSpy reads(m_form.get(), &TForm1::cardRead);
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    for (int i = 0; i < 20; ++i) {
        tick();
        // Lets posted work such as printing run between ticks.
        QCoreApplication::processEvents();
    }
    // Twenty ticks over the same card give one cardRead signal, one store, one print and one
    // alert.
    QCOMPARE(reads.size(), 1);
    QCOMPARE(int(m_rooms.stored.size()), 1);
    QCOMPARE(m_rooms.prints, 1);
    QCOMPARE(int(m_rooms.alerts.size()), 1);
    QCOMPARE(status(), QStringLiteral("读卡成功！请放下一张！"));
    // The form is back at the 300 interval it keeps after a follow-up.
    QCOMPARE(m_form->timer()->interval(), 300);

    // Another card laid in its place is a new read with its own follow-up.
    CardBlocks::Resident other;
    other.name = QStringLiteral("李四");
    // Only the name differs, which is enough for a second read and store within five ticks.
    m_reader->setCard(CardBlocks::residentBlock(other), CardBlocks::photo());
    for (int i = 0; i < 5; ++i)
        tick();
    QCOMPARE(reads.size(), 2);
    QCOMPARE(int(m_rooms.stored.size()), 2);
    QCOMPARE(text("esName"), QStringLiteral("李四"));
}

void TForm1Test::newestAddress_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one record") << 144 << 70 << QStringLiteral("读最新住址成功！") << QStringLiteral("北京市西城区新街口1号");
    // Only the first 70 bytes of a 140-byte reply carry text here, and that text is shown.
    QTest::newRow("two records") << 144 << 140 << QStringLiteral("读最新住址成功！")
                                 << QStringLiteral("北京市西城区新街口1号");
    // A 144 answer with fewer than 70 bytes counts as no address, the same as the 145 answer.
    QTest::newRow("short") << 144 << 30 << QStringLiteral("无最新住址！") << QString();
    QTest::newRow("none") << 145 << 0 << QStringLiteral("无最新住址！") << QString();
    QTest::newRow("failed") << 1 << 0 << QStringLiteral("读最新住址失败！") << QString();
}

void TForm1Test::newestAddress()
{
    QFETCH(int, result);
    QFETCH(int, bytes);
    QFETCH(QString, statusText);
    QFETCH(QString, shown);
    start();
    // Without this setting ReadNewAppMsg is not called.
    m_form->settings.bReadNewAddr = true;
    // An earlier card with a newest address: it must not carry over.
    QByteArray previous(70, '\0');
    CardText::encodeField(&previous, 0, 35, QStringLiteral("上一张卡的地址"));
    m_reader->setNewAddress(previous);
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    m_reader->queue(ScriptedReader::ReadNewAppMsg, 144);
    readCard();
    // The first card's address proves the field was filled, so the second read must clear or
    // replace it.
    QCOMPARE(text("esNewAddr"), QStringLiteral("上一张卡的地址"));

    QByteArray reply(bytes, '\0');
    // Replies under 70 bytes are left as zeros.
    if (bytes >= 70)
        CardText::encodeField(&reply, 0, 35, QStringLiteral("北京市西城区新街口1号"));
    m_reader->setNewAddress(reply);
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    m_reader->queue(ScriptedReader::ReadNewAppMsg, result);
    readCard();
    QCOMPARE(status(), statusText);
    QCOMPARE(text("esNewAddr"), shown);
    // The cycle's stored copy, kept in GBK, must match the widget, so it too must not keep the
    // previous address.
    QCOMPARE(Gbk::toUnicode(m_form->readCycle().strInfo.newAddress), shown);
}

void TForm1Test::followUpStoresAndPrints()
{
    // The first comparison returns 80, which ends up in the stored record's fp1.
    m_rooms.fingerResults = {80, -1};
    m_rooms.version = QStringLiteral("Ver2.00");
    const auto stored = [this] { return int(m_rooms.stored.size()); };
    const auto printed = [this] { return m_rooms.prints; };
    const auto fingerprintChecks = [this] { return int(m_rooms.compared.size()); };
    start();
    m_form->settings.bReadFP = true;
    m_form->session().autoPrint = true;
    // The fingerprint data is two 512-byte halves. The 85 shown in the status text comes from byte
    // 6 of the first half.
    QByteArray fp(1024, '\0');
    fp[5] = 11;
    fp[6] = 85;
    fp[512 + 5] = 16;
    fp[512 + 6] = 90;
    m_reader->setCard(CardBlocks::residentBlock(), CardBlocks::photo(), fp);
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    tick();
    QCOMPARE(status(), QStringLiteral("读卡成功,存在指纹信息(85)！请放下一张！"));
    tick();
    QCOMPARE(fingerprintChecks(), 1);
    QCOMPARE(stored(), 1);
    // Printing is flagged during the follow-up but only runs once events are processed.
    QVERIFY(m_form->session().autoPrinting());
    // What is stored is what the window shows, with the comparison's result.
    QCOMPARE(Gbk::toUnicode(m_rooms.stored.first().name), text("esName"));
    QCOMPARE(Gbk::toUnicode(m_rooms.stored.first().idCardNum), text("esID"));
    QCOMPARE(m_rooms.stored.first().fp1, 80);
    QCOMPARE(m_rooms.compared, QStringList{text("esID")});
    QCOMPARE(printed(), 0);  // posted, runs after the tick
    QCoreApplication::processEvents();
    QCOMPARE(printed(), 1);

    // A faulty card is neither checked for expiry nor stored.
    CardBlocks::Resident faulty;
    // A card with an empty issuer is treated as faulty.
    faulty.issuer.clear();
    m_reader->setCard(CardBlocks::residentBlock(faulty), CardBlocks::photo());
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    readCard();
    QCOMPARE(stored(), 1);
    QCOMPARE(fingerprintChecks(), 1);  // no fingerprint data on that card
}

void TForm1Test::disconnectionAlarmAndReconnect()
{
    start();
    // From here on every card search and every security-module status check fails.
    m_reader->setDefault(ScriptedReader::StartFindIdCard, 1);
    m_reader->setDefault(ScriptedReader::GetSamStatus, 1);
    // Fourteen failing ticks raise no alarm and leave the timer running.
    for (int i = 0; i < 14; ++i)
        tick();
    QCOMPARE(int(m_rooms.alerts.size()), 0);
    QVERIFY(m_form->timer()->isActive());
    // The fifteenth tick raises the alarm: three alerts, each followed by a 200 ms pause.
    tick();
    QCOMPARE(status(), QStringLiteral("警告！二代身份证验证机具断开连接或者出现故障，请检查！"));
    QCOMPARE(int(m_rooms.alerts.size()), 3);
    QCOMPARE(m_pause->pauses, (QList<int>{200, 200, 200}));
    QCOMPARE(button("SpeedButton1")->text(), QStringLiteral("建立连接"));
    QVERIFY(!m_form->session().readingActive());
    // The busy flag stays set and the timer stops, so nothing polls the unplugged reader. The
    // reader's port 1001 is closed.
    QVERIFY(m_form->session().timerBusy());
    QVERIFY(!m_form->timer()->isActive());
    QCOMPARE(m_reader->ports(ScriptedReader::ClosePort), QList<int32_t>{1001});
    QVERIFY(button("SpeedButton3")->isEnabled());  // the three buttons keep their state

    // Plugged in again: one press reconnects and polling resumes.
    m_reader->setDefault(ScriptedReader::StartFindIdCard, 128);
    m_reader->setDefault(ScriptedReader::GetSamStatus, 144);
    m_form->SpeedButton1Click();
    QVERIFY(m_form->session().readingActive());
    QVERIFY(!m_form->session().timerBusy());
    QVERIFY(m_form->timer()->isActive());
    QCOMPARE(button("SpeedButton1")->text(), QStringLiteral("停止读卡"));
    // The first tick after reconnecting reads a card at once.
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    tick();
    QCOMPARE(status(), QStringLiteral("读卡成功！请放下一张！"));
}

void TForm1Test::foreignerCardView()
{
    start();
    m_reader->setCard(CardBlocks::foreignerBlock(), CardBlocks::photo());
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    readCard();
    // Nationality and sex are shown as Chinese and English pairs joined by a slash.
    QCOMPARE(text("lblFNational"), QStringLiteral("加拿大/CAN"));
    QCOMPARE(text("lblFSex"), QStringLiteral("女/F"));
    QCOMPARE(text("esSex"), QStringLiteral("女/F"));
    QCOMPARE(text("lblFBirth"), QStringLiteral("1980.01.15"));
    QCOMPARE(text("lblFValidyDate"), QStringLiteral("2015.05.25-长期"));
    QCOMPARE(text("esName"), QStringLiteral("史密斯"));
    QCOMPARE(text("esID"), QStringLiteral("CAN110090030101"));
    QCOMPARE(text("lblFissueOrg"), QStringLiteral("公安部/Ministry of Public Securty"));
    QCOMPARE(text("esIssue"), QStringLiteral("公安部/Ministry of Public Securty"));
    QCOMPARE(text("Label16"), QStringLiteral("外国人永久居留身份证"));
    // The foreign card layout (Image6) replaces the resident one (Image2), and the resident name
    // field is hidden.
    QVERIFY(!m_form->findChild<QWidget*>(QStringLiteral("Image6"))->isHidden());
    QVERIFY(m_form->findChild<QWidget*>(QStringLiteral("Image2"))->isHidden());
    QVERIFY(m_form->findChild<QWidget*>(QStringLiteral("esName"))->isHidden());
    // The birth label is placed at the scaled form of (412, 257), so the check holds at any scale.
    QCOMPARE(m_form->findChild<QWidget*>(QStringLiteral("lblFBirth"))->pos(), QPoint(m_form->scale()(412), m_form->scale()(257)));
    // Setting a target stays disabled for foreign cards.
    QVERIFY(!button("SpeedButton3")->isEnabled());
    QVERIFY(!m_form->findChild<QLabel*>(QStringLiteral("ImgFhead"))->pixmap().isNull());

    // An unknown nationality shows the code alone.
    m_reader->setCard(CardBlocks::foreignerBlock(QStringLiteral("XYZ110090030101"), QStringLiteral("XYZ")),
                      CardBlocks::photo());
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    readCard();
    // An unknown code leaves the part before the slash empty.
    QCOMPARE(text("lblFNational"), QStringLiteral("/XYZ"));
    QVERIFY(!button("SpeedButton3")->isEnabled());

    // The next resident card brings the resident view back and enables target setting.
    m_reader->setCard(CardBlocks::residentBlock(), CardBlocks::photo());
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    readCard();
    QVERIFY(button("SpeedButton3")->isEnabled());
    QVERIFY(m_form->findChild<QWidget*>(QStringLiteral("Image6"))->isHidden());
    QCOMPARE(text("Label16"), QStringLiteral("第二代居民身份证"));
    QCOMPARE(text("esName"), QStringLiteral("张伟"));
    // The foreign fields are cleared once a resident card is shown.
    QCOMPARE(text("lblFNational"), QString());
}

void TForm1Test::permitView()
{
    start();
    m_reader->setCard(CardBlocks::permitBlock(), CardBlocks::photo());
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    readCard();
    QCOMPARE(status(), QStringLiteral("读卡成功！请放下一张！"));
    // A permit is read without any dialog.
    QVERIFY(m_dialogs->shown.isEmpty());
    QCOMPARE(text("Label16"), QStringLiteral("港澳台居民居住证"));
    QCOMPARE(text("esName"), QStringLiteral("陈家明"));
    // Permits carry no ethnicity, so that field is empty.
    QCOMPARE(text("esFolk"), QString());
    QCOMPARE(text("esID"), QStringLiteral("810000199003070023"));
    QCOMPARE(text("esPassNum"), QStringLiteral("H12345678"));
    QCOMPARE(text("esIssueCount"), QStringLiteral("01"));
    // The pass number, the issue count and their two labels are shown together with the resident
    // layout and name.
    for (const char* name : {"Label27", "Label28", "esPassNum", "esIssueCount", "Image2", "esName"})
        QVERIFY2(!m_form->findChild<QWidget*>(QLatin1String(name))->isHidden(), name);
    QVERIFY(m_form->findChild<QWidget*>(QStringLiteral("Image6"))->isHidden());
    QVERIFY(button("SpeedButton3")->isEnabled());
    // A permit is stored like a resident card, under its own ID number.
    QCOMPARE(int(m_rooms.stored.size()), 1);
    QCOMPARE(Gbk::toUnicode(m_rooms.stored.first().idCardNum), QStringLiteral("810000199003070023"));

    // A resident card after it: the resident title, the permit's fields hidden and empty.
    m_reader->setCard(CardBlocks::residentBlock(), CardBlocks::photo());
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    readCard();
    QCOMPARE(text("Label16"), QStringLiteral("第二代居民身份证"));
    QCOMPARE(text("esPassNum"), QString());
    // The permit's four fields go back to hidden.
    for (const char* name : {"Label27", "Label28", "esPassNum", "esIssueCount"})
        QVERIFY2(m_form->findChild<QWidget*>(QLatin1String(name))->isHidden(), name);
}

void TForm1Test::unsupportedKindToldNotStored()
{
    start();
    CardBlocks::Permit odd;
    // The kind "K" is not one the form supports.
    odd.kind = QStringLiteral("K");
    m_reader->setCard(CardBlocks::permitBlock(odd), CardBlocks::photo());
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    tick();
    QCOMPARE(status(), QStringLiteral("不支持的证件类型"));
    // No follow-up is scheduled, so the next tick stores nothing.
    QVERIFY(!m_form->session().followUpPending());
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("不支持的证件类型")});
    tick();
    QCOMPARE(int(m_rooms.stored.size()), 0);
    // The unsupported card's name and ID are never shown.
    QCOMPARE(text("esName"), QString());
    QCOMPARE(text("esID"), QString());
}

// Creates the application object and runs every slot. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TForm1Test)
#include "TForm1Test.moc"
