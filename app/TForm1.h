#pragma once
#include "CounterDisplay.h"
#include "CounterSession.h"
#include "DpiScale.h"
#include "FillComponent.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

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

/// The main window: a card lying on the counter desk, its controls and what they show. The reading
/// itself is the counter session's.
class TForm1 : public QWidget, public CounterDisplay {
    Q_OBJECT
public:
    TForm1(ReaderDevice* reader, PhotoDecoder* decoder, QWidget* parent = nullptr);
    ~TForm1() override;

    /// Opens the database while the window is created; without it the program does not start.
    void setStoreOpener(std::function<bool(QString* error)> open) { m_openStore = std::move(open); }

    // Start-up, reading, exit.
    void FormCreate();
    void SpeedButton1Click() { m_session.toggleReading(); }
    void Timer1Timer() { m_session.tick(); }
    void SpeedButton4Click();

    CounterSession& session() { return m_session; }
    const CounterSession& session() const { return m_session; }

    // Display state.
    bool CardNumberPanelShown = false;
    bool SimpleMode = false;

    // Settings read at start.
    FillComponent settings;
    QByteArray rareFontName;

    /// The database could not be opened while the window was created: the program must not run.
    bool startFailed() const { return m_startFailed; }
    /// The thirteen markers of target setting, S1 to S13.
    const QList<TargetMarker*>& markers() const { return m_markers; }

    ReaderCommand& reader() { return m_session.reader(); }
    ReadCycle& readCycle() { return m_session.readCycle(); }
    QTimer* timer() const { return m_session.timer(); }
    const DpiScale& scale() const { return m_scale; }
    /// A lasting notice shown after every status text (empty: none), e.g. a service that did not start.
    void setStatusNotice(const QString& notice);
    /// The text a card field or label of the window shows.
    QString shownText(const char* objectName) const;

    // CounterDisplay
    void setStatus(const QString& text) override;
    QString statusText() const override;
    void clearCard(bool foreignerToo) override;
    void showReadTime(const QString& text) override;
    void showCard(const ShownCard& card) override;
    void updateCard(const ShownCard& card) override;
    const ShownCard& shownCard() const override { return m_card; }
    bool showPhoto(const QString& bmpFile, bool foreignerCard) override;
    void showConnection(Connection state) override;
    void setReaderButtonsEnabled(bool enabled) override;
    void markEndDate(bool expired) override;
    void closeWindow() override;

signals:
    /// The database is open: the window's life in the tray begins.
    void startingUp();
    /// The settings file was read into the settings record.
    void settingsLoaded();
    /// Exit: the settings are about to be saved.
    void aboutToSaveSettings();
    /// Exit: reading stopped, the window is about to close.
    void exiting();
    /// A card was read and shown; its follow-up comes on the next tick.
    void cardRead();
    /// The follow-up of a read ran to its end (expiry checked, fingerprints compared, check stored).
    void followUpDone();
    /// The card fields were emptied: a new read begins, or the automatic clear.
    void cardCleared();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_statusBase;  // the last status text set, without the notice
    QString m_statusNotice;
    void buildControls();
    void setResidentViewVisible(bool resident);
    void setShownText(const char* objectName, const QString& text);
    void setPhoto(QLabel* place, const QPixmap& pixmap);

    DpiScale m_scale;
    CounterSession m_session;
    std::function<bool(QString* error)> m_openStore;
    QMenu* m_pop1 = nullptr;
    bool m_exiting = false;
    bool m_startFailed = false;
    QList<TargetMarker*> m_markers;
    QList<QWidget*> m_residentView;
    QList<QWidget*> m_permitView;
    QList<QLabel*> m_foreignerLabels;
    ShownCard m_card;  // always what the fields show
};
