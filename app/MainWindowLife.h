#pragma once
#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class TFComSet;
class TFSetup;
class TForm1;

/// How the main window lives beside the operator's other software: in the tray instead of the
/// taskbar, in normal or simple mode, hiding and clearing itself after a read, with the setup,
/// baud-rate and about dialogs. Attaches itself to the window's hooks and controls; all calls
/// from the UI thread.
class MainWindowLife : public QObject {
    Q_OBJECT
public:
    /// Tray callback values: the mouse message that happened on the icon.
    enum TrayMouse { RightButtonDown = 516, LeftButtonDown = 513 };

    explicit MainWindowLife(TForm1& form);
    ~MainWindowLife() override;

    // The tray icon's callback; also sent (a direct call) by the read cycle to bring the window forward.
    void WM_TRAYNOTIFY(int mouseMessage);
    void Image2DblClick();
    void SpeedButton5Click();
    void SpeedButton10Click();
    void N1Click();
    void Image3Click();
    void esNameKeyDown(int key);

    // Read cycle and Timer1.
    void armAfterPhoto();
    void autoHideAndClearChecks();
    void clearDisplay();
    /// Hides the main window, or minimises it when the desktop has no tray to bring it back from.
    void hideMainWindow();

    /// The pictures after the setup dialog was closed with OK.
    void applyPictures(const QString& background, const QString& logo);

    bool HidePending = false;
    QDateTime HideStart;
    qint32 HideLimit = 0;
    bool ClearPending = false;
    QDateTime ClearStart;
    qint32 ClearLimit = 0;

    TFSetup* setup() const { return m_setup; }
    TFComSet* comSet() const { return m_comSet; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    QMenu* pop1() const { return m_pop1; }
    bool topmost(const QWidget* w) const;

    /// Pops the tray menu up and returns when it has closed; tests replace it.
    std::function<void(QMenu*)> popupMenu;
    /// Whether the desktop shows tray icons; tests may pretend it does.
    std::function<bool()> trayAvailable;
    /// Which of the query window's report dialogs is open, 1 to 5, or 0; set where the reports are wired.
    std::function<int()> reportDialogKind = [] { return 0; };
    /// Shows the about box modally; tests replace it to look at the box without a nested loop.
    std::function<void(QWidget* box)> runAboutBox;

    static void setTopmost(QWidget* w, bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void trayStartup();
    void trayRemove();
    void bringForward();
    void centre();
    void windowMoved(bool fromWindowManager);
    QWidget* control(const char* name) const;

    TForm1& m_form;
    QMenu* m_pop1 = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    TFSetup* m_setup = nullptr;
    TFComSet* m_comSet = nullptr;
    bool m_exiting = false;
    QSize m_frameExtra;  // title bar and borders of normal mode
    static constexpr int SettleMs = 1000;
    QDeadlineTimer m_settling{0};  // till then the window manager may still be placing the window
    QPoint m_placedAt;             // where the window was last seen
};
