/*
 * Runs one reader session: connecting probes port ranges until one answers, then a single QTimer
 * drives tick, which calls ReadCycle::ReadCardOnce and sets the next interval from the result. A
 * successful read only marks a follow-up, which the next tick runs: newest address, expiry,
 * fingerprint comparison, storing and printing. Output goes to CounterDisplay, while outside
 * services go through m_rooms, which may be null, and every call checks it first. m_timerBusy
 * keeps ticks from overlapping and stays set after a failure until reading is started again.
 */
#include "CounterSession.h"

#include "CardRecordOf.h"
#include "CardText.h"
#include "Clock.h"
#include "CounterRooms.h"
#include "Gbk.h"
#include "GeneralError.h"
#include "ReaderDevice.h"
#include "SerialPorts.h"
#include "ui/Dialogs.h"
#include "ui/Pause.h"

#include <QDate>
#include <QTimer>

#include <algorithm>

namespace {
// The date the window shows, read as the program's date form; a text that is no date fails the
// follow-up, told with the field and the text itself.
bool dateOfField(const QString& field, const QString& text, QDate* date, QString* error)
{
    *date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // Empty text or any other layout, such as slashes instead of dashes, gives an invalid date and
    // the error text.
    if (!date->isValid())
        *error = QStringLiteral("%1“%2”不是有效的日期！").arg(field, text);
    return date->isValid();
}

quint32 littleEndian32(const unsigned char* p)
{
    // The first byte is the least significant: bytes 01 02 03 04 give 0x04030201.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
}  // namespace

// m_cycle receives m_command by reference in the initialiser list, so m_command must be declared
// before m_cycle.
CounterSession::CounterSession(ReaderDevice* reader, PhotoDecoder* decoder, const FillComponent& settings,
                               CounterDisplay& display, QObject* parent)
    : QObject(parent), m_settings(settings), m_display(display), m_command(reader), m_cycle(m_command, *this)
{
    m_cycle.setPhotoDecoder(decoder);
    // The lambdas read m_rooms when called, so rooms set after construction are still used;
    // without rooms they answer empty and -1.
    m_cycle.setRegionText(
        [this](const QByteArray& number) { return m_rooms ? m_rooms->regionText(number) : QByteArray(); });
    m_cycle.setCountryNames(
        [this](const char* code, char* name) { return m_rooms ? m_rooms->chineseCountryName(code, name) : -1; });
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    // Only the first interval: every tick sets the next one.
    m_timer->setInterval(100);
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &CounterSession::tick);
}

CounterSession::~CounterSession()
{
    // The port is closed only when reading is active, since a port that failed to open was never
    // left open.
    if (m_readingActive && m_command.device()) {
        m_command.device()->closePort(m_readerPort);
        m_readingActive = false;
    }
}

void CounterSession::prepare()
{
    m_closingRequested = false;
    m_command.setCardStillOn(false);
    m_followUpPending = false;
    // The time-of-day stem names this run's work files; leftovers from earlier runs are removed
    // right after.
    m_workFileStem = Clock::current().now().toString(QStringLiteral("hhmmsszzz"));
    m_cycle.setWorkFileStem(m_workFileStem);
    ReadCycle::RemoveLeftoverWorkFiles();
    m_autoPrinting = false;
    m_promptAllowed = true;
}

void CounterSession::connectReader()
{
    const QString version = m_rooms ? m_rooms->scannerVersion() : QString();
    // Comparison is on only when the scanner version starts with "Ver2"; an empty version turns it
    // off.
    m_fingerprintCompare = version.left(4) == QLatin1String("Ver2");
    toggleReading();
}

// ---------------------------------------------------------------------------------------------
// Reader connection

bool CounterSession::probePort(qint32 port)
{
    ReaderDevice* device = m_command.device();
    // The port is remembered even when it fails, so later closePort calls use the last port
    // probed.
    m_readerPort = port;
    m_command.setPort(port);
    if (!device || device->openPort(port) != ReaderCommand::Success)
        return false;  // a port that did not open is not closed
    // Two calls in a row: a security module that is slow to wake answers the second.
    const bool first = device->getSamStatus(port) == ReaderCommand::Success;
    const bool second = device->getSamStatus(port) == ReaderCommand::Success;
    // Either answer is enough for the port to count as found.
    if (first || second) {
        m_readingActive = true;
        return true;
    }
    device->closePort(port);
    return false;
}

void CounterSession::readSerialPortList()
{
    // Zeroing first makes a zero mark the end of the list; at most the array's size of ports is
    // copied.
    m_serialPortList.fill(0);
    const QList<int> ports = SerialPorts::numbers(m_rooms ? m_rooms->serialPortMap() : SerialPorts::systemMap());
    std::copy_n(ports.begin(), std::min<qsizetype>(ports.size(), qsizetype(m_serialPortList.size())),
                m_serialPortList.begin());
}

void CounterSession::startReading()
{
    // Probing runs in order: 1001 to 1016, then the serial ports from the map, then 21 to 24,
    // stopping at the first port that answers.
    m_readingActive = true;
    bool found = false;
    for (qint32 p = 1001; p <= 1016 && !found; ++p)
        found = probePort(p);
    if (!found) {
        m_readingActive = false;
        readSerialPortList();
        // The serial list ends at its first zero entry.
        for (int i = 0; i < 16 && !found && m_serialPortList[i] != 0; ++i)
            found = probePort(m_serialPortList[i]);
    }
    for (qint32 p = 21; p <= 24 && !found; ++p)
        found = probePort(p);

    // With no port found the timer is never started, and the reader buttons stay disabled.
    if (!found) {
        Dialogs::current().messageBox(
            QStringLiteral("QuellryQL900--第二代居民身份证验证终端连接失败！\n\r请检查原因后重试！"),
            QStringLiteral("通讯出错"), Dialogs::Icon::Warning);
        m_display.setReaderButtonsEnabled(false);
        return;
    }
    unsigned char samId[16] = {};
    // Only a full 16-byte answer updates the two parts, taken from bytes 4 to 7 and 8 to 11;
    // otherwise the earlier values stay.
    if (m_command.run(ReaderCommand::SamId, samId) == 16) {
        m_samPart1 = littleEndian32(samId + 4);
        m_samPart2 = littleEndian32(samId + 8);
    }
    m_display.setReaderButtonsEnabled(true);
    // Clearing the busy flag lets the first tick run; after readingStoppedByFailure or a lost
    // reader it is still set.
    m_timerBusy = false;
    m_timer->start();
    m_promptAllowed = true;
    m_display.showConnection(CounterDisplay::Connection::Reading);
    m_display.setStatus(m_fingerprintCompare ? QStringLiteral("连接正确,支持指纹比对，请放卡")
                                             : QStringLiteral("连接Quellry验证机具正确！请放卡"));
}

void CounterSession::stopReading()
{
    m_timer->stop();
    if (m_command.device())
        m_command.device()->closePort(m_readerPort);  // failures ignored
    m_readingActive = false;
    m_display.showConnection(CounterDisplay::Connection::Stopped);
    m_display.setStatus(QStringLiteral("请连接Quellry二代身份证验证机具后点击“开始读卡”！"));
    m_display.setReaderButtonsEnabled(false);
}

void CounterSession::readingStoppedByFailure()
{
    // stopReading leaves m_timerBusy set, so stray ticks return until startReading clears it.
    stopReading();  // the timer stays busy until reading starts again
    m_display.setStatus(QStringLiteral("读卡已停止：本张卡处理出错，请点击“开始读卡”继续读卡！"));
}

void CounterSession::toggleReading()
{
    if (m_readingActive)
        stopReading();
    else
        startReading();
}

void CounterSession::stopForExit()
{
    // When not reading nothing is stopped and the closing flag stays unset.
    if (!m_readingActive)
        return;
    m_closingRequested = true;
    stopReading();
}

// ---------------------------------------------------------------------------------------------
// Polling

ReadCycleOptions CounterSession::cycleOptions() const
{
    ReadCycleOptions o;
    o.bContinueRead = m_settings.bContinueRead;
    o.bReadFP = m_settings.bReadFP;
    o.bSaveSrv = saveRawData;
    o.AutoFill = m_settings.AutoFill;
    return o;
}

void CounterSession::tick()
{
    emit tickStarted();
    // A tick that arrives while another is still running, for example during a modal dialog or a
    // pause, returns at once; tickStarted is still emitted.
    if (m_timerBusy)
        return;
    m_timerBusy = true;
    // The timer stays stopped for the whole tick and restarts only when runTick asks, at the
    // interval it chose; 300 is the default when it sets none.
    m_timer->stop();
    m_timer->setInterval(300);
    // A failed follow-up is shown and stops reading, and the window says so: one press of the
    // start button resumes. The disconnection alarm stops polling too, on purpose.
    // Anything else that escapes the tick goes to the general error handling, and stops reading too.
    bool restart = false;
    QString error;
    // Either an escaped failure or a reported error ends in readingStoppedByFailure, leaving the
    // busy flag set.
    if (!RunGuarded([this, &restart, &error] { restart = runTick(&error); }) || !error.isEmpty()) {
        if (!error.isEmpty())
            ShowGeneralError(error);
        readingStoppedByFailure();
        return;
    }
    // A false result, the lost reader, leaves the timer stopped and the busy flag set until
    // reading starts again.
    if (restart) {
        m_timerBusy = false;
        m_timer->start();
    }
}

bool CounterSession::runTick(QString* error)
{
    // A read and its follow-up take separate ticks: the read sets a 10 ms interval, and the next
    // tick runs the follow-up.
    if (m_followUpPending) {
        // Cleared first: a follow-up that fails is not run a second time for the same read.
        m_followUpPending = false;
        m_timer->setInterval(300);
        return followUp(error);
    }
    m_cycle.setOptions(cycleOptions());
    const int result = m_cycle.ReadCardOnce();
    switch (result) {
    case ReadCycle::Read:
    case ReadCycle::ReadWithFingerprints:
    case ReadCycle::ReadWithoutFingerprints:
        m_timer->setInterval(10);
        if (result == ReadCycle::Read)
            m_display.setStatus(QStringLiteral("读卡成功！请放下一张！"));
        else if (result == ReadCycle::ReadWithFingerprints)
            m_display.setStatus(QStringLiteral("读卡成功,存在指纹信息(") +
                                (m_rooms ? m_rooms->fingerprintSummary(m_command.fingerprints()) : QString()) +
                                QStringLiteral(")！请放下一张！"));
        else
            m_display.setStatus(QStringLiteral("读卡成功,无指纹信息！请放下一张！"));
        // Keeps the no-card prompt from replacing the success message until a failure allows it
        // again.
        m_promptAllowed = false;
        m_followUpPending = true;
        emit cardRead();
        break;
    case ReadCycle::StillThere:
        m_timer->setInterval(300);  // the pace of a read and its follow-up, without either
        break;
    case ReadCycle::NoCard:
        m_timer->setInterval(50);
        // The prompt is withheld while the status line shows a fingerprint comparison message.
        if (m_promptAllowed && !m_display.statusText().contains(QStringLiteral("指纹比对")))
            m_display.setStatus(QStringLiteral("请放卡！"));
        break;
    case ReadCycle::SelectFailed:
        m_timer->setInterval(50);
        m_display.setStatus(QStringLiteral("选卡失败，请重新放卡！"));
        m_promptAllowed = true;
        break;
    case ReadCycle::ReadFailed:
        m_timer->setInterval(50);
        m_display.setStatus(QStringLiteral("读固定信息失败，请重新放卡！"));
        m_promptAllowed = true;
        break;
    case ReadCycle::UnsupportedKind:
        m_timer->setInterval(300);
        m_display.setStatus(ReadCycle::UnsupportedKindMessage());
        m_promptAllowed = true;
        break;
    case ReadCycle::ReaderGone:
        // Returning false keeps the timer stopped after the alarm.
        disconnectionAlarm();
        return false;
    // Any other result keeps polling every 50 ms without touching the status line.
    default:
        m_timer->setInterval(50);
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// After a read

void CounterSession::readNewAddress()
{
    m_display.setStatus(QStringLiteral("正在读最新住址..."));
    unsigned char buffer[ReaderCommand::BufferSize] = {};
    // The missing-address result is checked first; after that, the answer's length decides between
    // a record, nothing usable and a failure.
    const int n = m_command.run(ReaderCommand::NewAddress, buffer);
    if (m_command.lastResult() == ReaderCommand::NoNewAddress) {
        m_display.setStatus(QStringLiteral("无最新住址！"));
    } else if (m_command.lastResult() == ReaderCommand::Success && n >= 70) {
        // Only the first 70 bytes are kept, and the address is decoded from them with offset 0 and
        // length 35.
        const QByteArray record(reinterpret_cast<const char*>(buffer), 70);
        m_cycle.strInfo.newAddress = CardText::decodeField(record, 0, 35);
        ShownCard card = m_display.shownCard();
        card.newAddress = Gbk::toUnicode(m_cycle.strInfo.newAddress);
        m_display.updateCard(card);
        // The newest address goes into its own target only when AutoFill is on.
        if (m_settings.AutoFill && m_rooms)
            m_rooms->fillNewAddress(m_display.shownCard());
        m_display.setStatus(QStringLiteral("读最新住址成功！"));
    } else if (m_command.lastResult() == ReaderCommand::Success && n >= 2) {
        // Less than one record: nothing usable, as if the card held none.
        m_display.setStatus(QStringLiteral("无最新住址！"));
    } else {
        // A failed read lets the no-card prompt return.
        m_promptAllowed = true;
        m_display.setStatus(QStringLiteral("读最新住址失败！"));
    }
}

bool CounterSession::checkExpiry(QString* error)
{
    const QDate today = Clock::current().today();
    const ShownCard& card = m_display.shownCard();
    // A long-term card has no end date, so only its begin date is parsed and checked.
    const bool longTerm = card.end == QStringLiteral("长期");
    QDate begin;
    QDate end;
    if (!dateOfField(QStringLiteral("有效期起"), card.begin, &begin, error))
        return false;
    if (!longTerm && !dateOfField(QStringLiteral("有效期止"), card.end, &end, error))
        return false;
    // Expired means before the begin date or after the end date: with 2020-01-01 to 2030-01-01 and
    // today 2031-05-01 it alerts and marks the end date red. An expired card still returns true,
    // so the follow-up goes on.
    const bool expired = today < begin || (!longTerm && today > end);
    if (!expired)
        return true;
    alert();
    m_display.setStatus(QStringLiteral("身份证已过期！"));
    if (!longTerm)
        m_display.markEndDate(true);
    return true;
}

bool CounterSession::followUp(QString* error)
{
    if (m_settings.bReadNewAddr)
        readNewAddress();
    // The red mark from the previous card is cleared before the new check.
    m_display.markEndDate(false);
    // Card data marked faulty skips the expiry check.
    if (!m_cycle.CardDataFaulty && !checkExpiry(error))
        return false;
    // -1 stays in both results whenever no comparison runs.
    m_fp1 = -1;
    m_fp2 = -1;
    const unsigned char* fp = m_command.fingerprints();
    // Comparison runs only with scanner support, non-zero bytes at offsets 6 and 518 of the
    // fingerprint data, and rooms present.
    if (m_fingerprintCompare && fp[6] != 0 && fp[518] != 0 && m_rooms) {
        m_timer->stop();
        const QPair<int, int> result = m_rooms->compareFingers(m_display.shownCard().number, fp);
        m_fp1 = result.first;
        m_fp2 = result.second;
        m_timer->start();
    }
    // A check is stored only when AutoPushDatabase is on, the card data is not faulty and rooms
    // exist; a refused store becomes the tick's error and stops reading.
    if (m_settings.AutoPushDatabase && !m_cycle.CardDataFaulty && m_rooms) {
        CardRecordInput record = CardRecordOf(m_display.shownCard());
        record.samPart1 = m_samPart1;
        record.samPart2 = m_samPart2;
        record.fp1 = m_fp1;
        record.fp2 = m_fp2;
        // The photo path is built from this run's work-file stem.
        record.photoFile = m_cycle.workFile(QStringLiteral(".jpg"));
        record.maxRecord = m_settings.MaxRecord;
        QString storeError;
        if (!m_rooms->storeCheck(record, &storeError)) {
            *error = QStringLiteral("身份证记录保存失败：") + storeError;
            return false;
        }
    }
    if (autoPrint) {
        m_autoPrinting = true;
        // Posted, not sent: the print runs after this tick.
        if (m_rooms)
            QMetaObject::invokeMethod(
                this, [this] { m_rooms->printAfterStore(); }, Qt::QueuedConnection);
    }
    emit followUpDone();
    return true;
}

void CounterSession::disconnectionAlarm()
{
    m_timer->setInterval(50);
    // When an exit is waiting for the reader the window is closed, and the rest of the alarm still
    // runs.
    if (m_closingRequested)
        m_display.closeWindow();
    m_display.setStatus(QStringLiteral("警告！二代身份证验证机具断开连接或者出现故障，请检查！"));
    // Three alerts 200 ms apart, then the timer stops and the port is closed.
    alert();
    Pause::current().pause(200);
    alert();
    Pause::current().pause(200);
    alert();
    m_timer->stop();
    Pause::current().pause(200);
    if (m_command.device())
        m_command.device()->closePort(m_readerPort);  // failures ignored
    m_readingActive = false;
    // Lost shows the reconnect caption; m_timerBusy stays set until startReading.
    m_display.showConnection(CounterDisplay::Connection::Lost);
}

// ---------------------------------------------------------------------------------------------
// The read cycle's view

void CounterSession::setStatus(const QString& text)
{
    m_display.setStatus(text);
}

void CounterSession::clearCard(bool foreignerToo)
{
    m_display.clearCard(foreignerToo);
}

void CounterSession::showReadTime(const QString& text)
{
    m_display.showReadTime(text);
}

void CounterSession::alert()
{
    if (m_rooms)
        m_rooms->alert(m_settings.BEEP);
}

void CounterSession::showCard(const ShownCard& card)
{
    m_display.showCard(card);
}

// The flag is ignored.
void CounterSession::fillTargets(bool)
{
    // The read cycle decided already: AutoFill on, and a resident card not faulty.
    if (m_rooms)
        m_rooms->fill(m_display.shownCard());
}

bool CounterSession::showPhoto(const QString& bmpFile, bool foreignerCard)
{
    return m_display.showPhoto(bmpFile, foreignerCard);
}

void CounterSession::photoShown()
{
    emit photoDisplayed();
}

void CounterSession::stopPolling()
{
    // Only the timer stops: the port stays open and the busy flag is unchanged.
    m_timer->stop();
}
