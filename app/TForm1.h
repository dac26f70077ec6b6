#pragma once
#include "CardView.h"
#include "DpiScale.h"
#include "FillComponent.h"
#include "ReadCycle.h"
#include "ReaderCommand.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TargetMarker;
class PhotoDecoder;
class ReaderDevice;

/// The main window: a card lying on the counter desk, the reader connection and the polling loop.
class TForm1 : public QWidget, public CardView {
    Q_OBJECT
public:
    /// Steps that belong to other rooms; each is empty until that room is wired in, and then
    /// simply does nothing.
    struct Hooks {
        std::function<void()> trayStartup;                  // tray icon and window style
        std::function<void()> settingsLoaded;               // limits that follow the loaded settings
        std::function<void()> trayRemove;                   // at exit
        std::function<QString()> scannerVersion;            // fingerprint scanner firmware version
        std::function<void()> fingerprintCheck;             // modal comparison window, sets Fp1 and Fp2
        std::function<bool(QString* error)> ensureSchema;   // database schema completion
        std::function<bool(QString* error)> storeCardRecord;  // holder, photo and check
        std::function<void(bool foreignerCard)> fillTargets;  // automatic fill of a read card
        std::function<void()> fillNewAddress;               // the newest address into its target
        std::function<void()> autoPrint;                    // print the card just read
        std::function<void()> autoHideAndClearChecks;       // start of every tick
        std::function<void()> armAfterPhoto;                // bring forward, arm the countdowns
        std::function<void()> beforeExit;                   // take over the setup dialog's times
        std::function<void()> closeQueryWindow;             // at exit
        std::function<void(int beep)> playAlert;            // one alert after BEEP
        std::function<QString(const unsigned char* fingerprints)> fingerprintSummary;  // fingers and quality
        std::function<QList<QPair<QByteArray, QByteArray>>()> serialPortMap;  // device name, port name
    };

    TForm1(ReaderDevice* reader, PhotoDecoder* decoder, QWidget* parent = nullptr);
    ~TForm1() override;

    Hooks hooks;

    // Start-up, reading, exit.
    void FormCreate();
    void SpeedButton1Click();
    void Timer1Timer();
    void SpeedButton4Click();
    void FormDestroy();
    void ReadSerialPortList();
    bool SamStatusOk();

    /// The serial-port map of this machine: one pair per serial device, /dev node and "COM"+(n+1).
    static QList<QPair<QByteArray, QByteArray>> SystemSerialPortMap();
    /// The port numbers of a serial-port map after the skip and number rules, ascending.
    static QList<int> SerialPortNumbers(const QList<QPair<QByteArray, QByteArray>>& map);

    // Connection state.
    bool ReadingActive = false;
    qint32 ReaderPort = 0;
    std::array<int, 256> SerialPortList{};
    bool TimerBusy = false;
    bool FollowUpPending = false;
    bool PromptAllowed = true;
    bool ClosingRequested = false;
    QString WorkFileStem;
    bool FingerprintCompareSupported = false;
    quint32 SamPart1 = 0;
    quint32 SamPart2 = 0;
    int Fp1 = -1;
    int Fp2 = -1;
    bool AutoPrinting = false;
    bool CardNumberPanelShown = false;
    bool SimpleMode = false;

    // Settings read at start.
    FillComponent settings;
    bool bSaveSrv = true;
    bool bAutoPrint = false;
    QByteArray rareFontName;

    /// The database could not be opened while the window was created: the program must not run.
    bool startFailed() const { return m_startFailed; }
    /// The thirteen markers of target setting, S1 to S13.
    const QList<TargetMarker*>& markers() const { return m_markers; }

    ReaderCommand& reader() { return m_command; }
    ReadCycle& readCycle() { return m_cycle; }
    QTimer* timer() const { return m_timer; }
    const DpiScale& scale() const { return m_scale; }
    QString statusText() const;
    /// A lasting notice shown after every status text (empty: none), e.g. a service that did not start.
    void setStatusNotice(const QString& notice);
    /// The card on display, field for field: what is stored, filled and sent on.
    const ShownCard& shownCard() const { return m_card; }
    /// Changes texts of the card on display (a newest address read later, a partial clear),
    /// without switching the view.
    void updateCard(const ShownCard& card);
    /// The text a card field or label of the window shows.
    QString shownText(const char* objectName) const;

    // CardView
    void setStatus(const QString& text) override;
    void clearCard(bool foreignerToo) override;
    void showReadTime(const QString& text) override;
    void alert() override;
    void showCard(const ShownCard& card) override;
    void fillTargets(bool foreignerCard) override;
    bool showPhoto(const QString& bmpFile, bool foreignerCard) override;
    void photoShown() override;
    void stopPolling() override;

signals:
    /// A card was read and shown; its follow-up comes on the next tick.
    void cardRead();
    /// The follow-up of a read ran to its end (expiry checked, fingerprints compared, check stored).
    void followUpDone();
    /// The card fields were emptied: a new read begins, or the automatic clear.
    void cardCleared();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_statusBase;    // the last status text set, without the notice
    QString m_statusNotice;
    void buildControls();
    template <class Control>
    Control* place(const char* name, int left, int top, int width, int height);
    QLabel* label(const char* name, const QString& text, int left, int top, int width, int height);
    QLineEdit* edit(const char* name, int left, int top, int width, int height);
    QPlainTextEdit* memo(const char* name, int left, int top, int width, int height);
    QPushButton* button(const char* name, const QString& text, int left);
    void setThreeButtonsEnabled(bool enabled);
    bool probePort(qint32 port);
    void startReading();
    void stopReading();
    void readingStoppedByFailure();
    bool runTick(QString* error);
    bool followUp(QString* error);
    bool checkExpiry(QString* error);
    void disconnectionAlarm();
    void readNewAddress();
    void setResidentViewVisible(bool resident);
    void setShownText(const char* objectName, const QString& text);
    void setPhoto(QLabel* place, const QPixmap& pixmap);
    void setEndBackground(const QColor& colour);
    ReadCycleOptions cycleOptions() const;

    DpiScale m_scale;
    ReaderCommand m_command;
    ReadCycle m_cycle;
    QTimer* m_timer = nullptr;
    QMenu* m_pop1 = nullptr;
    bool m_exiting = false;
    bool m_startFailed = false;
    QList<TargetMarker*> m_markers;
    QList<QWidget*> m_residentView;
    QList<QLabel*> m_foreignerLabels;
    ShownCard m_card;  // always what the fields show
};
