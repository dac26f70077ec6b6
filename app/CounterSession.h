#pragma once
#include "CardView.h"
#include "CounterDisplay.h"
#include "FillComponent.h"
#include "ReadCycle.h"
#include "ReaderCommand.h"

#include <QObject>

#include <array>

class CounterRooms;
class PhotoDecoder;
class QTimer;
class ReaderDevice;

/// The counter's reading: reader discovery, the polling timer and its tick, the follow-up of a
/// read (newest address, expiry, fingerprints, store, print), the disconnection alarm and exit.
/// No widgets: it shows through a CounterDisplay and reaches every other room through one
/// CounterRooms.
class CounterSession : public QObject, private CardView {
    Q_OBJECT
public:
    CounterSession(ReaderDevice* reader, PhotoDecoder* decoder, const FillComponent& settings, CounterDisplay& display,
                   QObject* parent = nullptr);
    ~CounterSession() override;

    /// The rooms around the session; null (the default) reaches none of them.
    void setRooms(CounterRooms* rooms) { m_rooms = rooms; }

    /// Sets the session up for a new run: working files named by now, nothing pending.
    void prepare();
    /// Asks the scanner whether fingerprints can be compared, then looks for the reader.
    void connectReader();
    /// The start button: stops reading, or looks for the reader and starts.
    void toggleReading();
    /// One tick of the polling timer.
    void tick();
    /// At exit: stops reading; the window closes once the reader is let go.
    void stopForExit();

    // Switches read at start and changed by the setup dialog.
    bool saveRawData = true;  // bSaveSrv
    bool autoPrint = false;   // bAutoPrint

    bool readingActive() const { return m_readingActive; }
    qint32 readerPort() const { return m_readerPort; }
    bool followUpPending() const { return m_followUpPending; }
    bool promptAllowed() const { return m_promptAllowed; }
    bool timerBusy() const { return m_timerBusy; }
    bool fingerprintCompareSupported() const { return m_fingerprintCompare; }
    quint32 samPart1() const { return m_samPart1; }
    quint32 samPart2() const { return m_samPart2; }
    int fp1() const { return m_fp1; }
    int fp2() const { return m_fp2; }
    const QString& workFileStem() const { return m_workFileStem; }
    /// An automatic print is under way (set when it is posted, cleared by the print).
    bool autoPrinting() const { return m_autoPrinting; }
    void setAutoPrinting(bool on) { m_autoPrinting = on; }

    ReaderCommand& reader() { return m_command; }
    ReadCycle& readCycle() { return m_cycle; }
    QTimer* timer() const { return m_timer; }

signals:
    /// Each tick, before anything else (the window's automatic hide and clear).
    void tickStarted();
    /// A photo was shown (the window comes forward, the countdowns start).
    void photoDisplayed();
    /// A card was read and shown; its follow-up comes on the next tick.
    void cardRead();
    /// The follow-up of a read ran to its end (expiry checked, fingerprints compared, check stored).
    void followUpDone();

private:
    // CardView, for the read cycle
    void setStatus(const QString& text) override;
    void clearCard(bool foreignerToo) override;
    void showReadTime(const QString& text) override;
    void alert() override;
    void showCard(const ShownCard& card) override;
    void fillTargets(bool foreignerCard) override;
    bool showPhoto(const QString& bmpFile, bool foreignerCard) override;
    void photoShown() override;
    void stopPolling() override;

    bool probePort(qint32 port);
    void readSerialPortList();
    void startReading();
    void stopReading();
    void readingStoppedByFailure();
    bool runTick(QString* error);
    bool followUp(QString* error);
    bool checkExpiry(QString* error);
    void readNewAddress();
    void disconnectionAlarm();
    ReadCycleOptions cycleOptions() const;

    const FillComponent& m_settings;
    CounterDisplay& m_display;
    CounterRooms* m_rooms = nullptr;
    ReaderCommand m_command;
    ReadCycle m_cycle;
    QTimer* m_timer = nullptr;

    bool m_readingActive = false;
    qint32 m_readerPort = 0;
    std::array<int, 256> m_serialPortList{};
    bool m_timerBusy = false;
    bool m_followUpPending = false;
    bool m_promptAllowed = true;
    bool m_closingRequested = false;
    bool m_fingerprintCompare = false;
    QString m_workFileStem;
    quint32 m_samPart1 = 0;
    quint32 m_samPart2 = 0;
    int m_fp1 = -1;
    int m_fp2 = -1;
    bool m_autoPrinting = false;
};
