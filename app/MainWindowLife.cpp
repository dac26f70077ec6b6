/*
 * Manages the main window's life on the operator's desktop: it wires the tray icon, the Pop1 menu
 * and the buttons. It also filters events on the form, its pictures and its card fields, and
 * routes them to the mode, hide, clear and dialog methods. Tray clicks go through WM_TRAYNOTIFY to
 * bringForward, which picks the one window that should come forward. After a photo, armAfterPhoto
 * stamps start times that autoHideAndClearChecks compares with HideLimit and ClearLimit on each
 * session tick. m_settling, m_placedAt and m_frameExtra are shared by move handling, centring and
 * the mode switch, so moves the program or window manager makes are not taken as operator drags.
 */
#include "MainWindowLife.h"

#include "Artwork.h"
#include "AuditTrail.h"
#include "Clock.h"
#include "DirectSettings.h"
#include "Gbk.h"
#include "GeneralError.h"
#include "ProgramFolder.h"
#include "ProgramTitle.h"
#include "SettingsChanges.h"
#include "TAboutBox.h"
#include "TFComSet.h"
#include "TFSetup.h"
#include "TForm1.h"
#include "TrayBesideModal.h"
#include "ui/AdminGate.h"
#include "ui/WindowStacking.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {
// The about box is found only by this exact window title, both for the tray menu's busy test and
// in bringForward.
const QString AboutTitle = QStringLiteral("关于Quellry");
// The card's edit fields; each gets the event filter, so Return or Enter in any of them reaches
// esNameKeyDown.
const char* const CardFields[] = {"esName", "esSex",   "esFolk",  "esBirth", "esAddr",
                                  "esID",   "esIssue", "esBegin", "esEnd",   "esNewAddr"};

// The first window of the program that is showing and carries this title.
QWidget* windowTitled(const QString& title)
{
    // Only visible windows count, so a hidden dialog that still exists neither blocks the tray
    // menu nor is brought forward; nullptr when none matches.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// The first showing window of one of the program's window classes.
QWidget* windowOfClass(const char* className)
{
    // inherits() tests the meta-object class name, so only classes declared with Q_OBJECT can be
    // found this way; nullptr when none shows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            return w;
    return nullptr;
}

void makeForeground(QWidget* w)
{
    // raise changes the stacking order and activateWindow asks for keyboard focus; both are wanted
    // to bring a window forward.
    w->raise();
    w->activateWindow();
}

// Changes one window flag without hiding or re-creating a window that shows.
void setWindowFlagInPlace(QWidget* w, Qt::WindowType flag, bool on)
{
    WindowStacking::setFlagInPlace(w, flag, on);
}
}  // namespace

// Parented to the form, so it is destroyed with it.
MainWindowLife::MainWindowLife(TForm1& form) : QObject(&form), m_form(form)
{
    setObjectName(QStringLiteral("MainWindowLife"));
    // The hooks default to the real desktop: the menu pops up at the pointer and blocks until
    // closed, tray support is asked of Qt, and the about box runs its own modal loop.
    popupMenu = [](QMenu* menu) { menu->exec(QCursor::pos()); };
    trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    runAboutBox = [](QWidget* box) { static_cast<QDialog*>(box)->exec(); };

    // m_comSet is made first because TFSetup's constructor takes it.
    m_comSet = new TFComSet(&form);
    m_setup = new TFSetup(form, *this, m_comSet, &form);

    // Looked up by object name and used without checks here and in WM_TRAYNOTIFY, so the form must
    // already carry a menu Pop1 with actions N1, N2 and N3.
    m_pop1 = form.findChild<QMenu*>(QStringLiteral("Pop1"));
    auto action = [this](const char* name) { return m_pop1->findChild<QAction*>(QLatin1String(name)); };
    // N2 clicks the query button rather than opening the window itself; click() emits pressed too,
    // so the handler below that lowers the main window runs as well.
    connect(action("N2"), &QAction::triggered, this, [this] {
        if (auto* b = m_form.findChild<QPushButton*>(QStringLiteral("SpeedButton6")))
            b->click();
    });
    // N3 switches mode exactly as a double click on the card does.
    connect(action("N3"), &QAction::triggered, this, [this] { RunGuarded([this] { Image2DblClick(); }); });
    connect(action("N1"), &QAction::triggered, this, [this] { RunGuarded([this] { N1Click(); }); });

    // The form is filtered for close, move, show and minimise, the pictures for clicks and drags,
    // and the card fields for Return.
    form.installEventFilter(this);
    for (const char* name : {"Image1", "Image2", "Image3", "Image6"})
        control(name)->installEventFilter(this);
    for (const char* name : CardFields)
        control(name)->installEventFilter(this);
    // control() returns a plain QWidget; these casts take the named controls to be push buttons.
    connect(static_cast<QPushButton*>(control("SpeedButton5")), &QPushButton::clicked, this,
            [this] { SpeedButton5Click(); });
    connect(static_cast<QPushButton*>(control("SpeedButton10")), &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButton10Click(); }); });
    // Opening the query window lowers the main window first.
    connect(static_cast<QPushButton*>(control("SpeedButton6")), &QPushButton::pressed, this,
            [this] { setTopmost(&m_form, false); });

    // The tray exists from the form's start-up signal to its exit signal, and the exit signal also
    // lets the close event pass from then on.
    connect(&form, &TForm1::startingUp, this, &MainWindowLife::trayStartup);
    connect(&form, &TForm1::exiting, this, &MainWindowLife::trayRemove);
    // Limits are taken on each settings load; a feature that is off gets a limit of 0.
    connect(&form, &TForm1::settingsLoaded, this, [this] {
        HideLimit = m_form.settings.bAutoHide ? m_form.settings.nAutoHideTime : 0;
        ClearLimit = m_form.settings.bAutoClear ? m_form.settings.nAutoClearTime : 0;
    });
    // Each displayed photo arms the timers and each session tick checks them.
    connect(&form.session(), &CounterSession::photoDisplayed, this, &MainWindowLife::armAfterPhoto);
    connect(&form.session(), &CounterSession::tickStarted, this, &MainWindowLife::autoHideAndClearChecks);
    // An open setup dialog hands its times over before the settings are written.
    connect(&form, &TForm1::aboutToSaveSettings, this, [this] {
        if (m_setup->isVisible())
            m_setup->takeOverTimesAtExit();
    });
}

MainWindowLife::~MainWindowLife() = default;

QWidget* MainWindowLife::control(const char* name) const
{
    // findChild searches all descendants by object name and returns nullptr if none matches;
    // callers use the result directly, so each name passed must exist.
    return m_form.findChild<QWidget*>(QLatin1String(name));
}

// ---------------------------------------------------------------------------------------------
// Tray

void MainWindowLife::trayStartup()
{
    // The program ends only through its exit button or the tray menu.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt::Tool is set only when a tray exists; otherwise the taskbar button is the way back, as in
    // hideMainWindow.
    if (trayAvailable())
        m_form.setWindowFlag(Qt::Tool, true);  // no taskbar button: the tray icon stands for it
    // Parented to this object, so the icon is deleted with it.
    m_tray = new QSystemTrayIcon(m_form.windowIcon(), this);
    m_tray->setObjectName(QStringLiteral("TrayIcon"));
    m_tray->setToolTip(ProgramTitle());
    // Context is a right click and Trigger a single left click; other reasons such as a double or
    // middle click are ignored.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Context)
            RunGuarded([this] { WM_TRAYNOTIFY(RightButtonDown); });
        else if (reason == QSystemTrayIcon::Trigger)
            RunGuarded([this] { WM_TRAYNOTIFY(LeftButtonDown); });
    });
    m_tray->show();
    new TrayBesideModal(m_tray);  // the icon answers while a modal window is open
}

void MainWindowLife::trayRemove()
{
    // From now on the form's close event passes, and the tray menu no longer falls through to
    // bringing a window forward.
    m_exiting = true;
    if (m_tray)
        m_tray->hide();
}

void MainWindowLife::WM_TRAYNOTIFY(int mouseMessage)
{
    // Right click: N1 (about) and N2 (query) are disabled while the main window, a query window or
    // the about box shows. Example: with the main window visible, the menu pops up with both
    // disabled, and after it closes the call falls through as a left click, bringing the showing
    // window forward. When nothing shows, the menu closes and nothing else happens.
    if (mouseMessage == RightButtonDown) {
        const bool busy = m_form.isVisible() || windowOfClass("TFreport") || windowTitled(AboutTitle);
        for (const char* name : {"N1", "N2"})
            m_pop1->findChild<QAction*>(QLatin1String(name))->setEnabled(!busy);
        popupMenu(m_pop1);
        // During exit the fall-through is skipped, so no window is brought back.
        if (!busy || m_exiting)
            return;
        mouseMessage = LeftButtonDown;
    }
    if (mouseMessage == LeftButtonDown)
        bringForward();
}

void MainWindowLife::bringForward()
{
    // Order matters: the first showing of about box, setup dialog, match window and query window
    // comes forward, and the main window only when none of them shows.
    if (QWidget* about = windowTitled(AboutTitle)) {
        makeForeground(about);
        setTopmost(&m_form, true);
        setTopmost(about, true);
        // Place and outer size, title bar and borders included, as the tray has always given it.
        const DpiScale& s = m_form.scale();
        // The decoration is measured so that the fixed client size gives the outer size wanted.
        // Example: if s returns 314 and 178 and the frame adds 8 by 31, the outer size is 414 by
        // 278 and the client size 406 by 247.
        const QSize decoration = about->frameGeometry().size() - about->size();
        about->setFixedSize(QSize(s(314) + 100, s(178) + 100) - decoration);
        // For a top-level window, move sets the frame's top-left corner.
        about->move(100, 100);
        return;
    }
    if (m_setup->isVisible()) {
        // The m_comSet dialog, opened from setup, is preferred while it shows.
        makeForeground(m_comSet->isVisible() ? static_cast<QWidget*>(m_comSet) : m_setup);
        return;
    }
    if (QWidget* match = windowOfClass("TFMatch")) {
        makeForeground(match);
        return;
    }
    // With the query window open, both it and the main window lose topmost so its own dialogs can
    // rise above them; the first open dialog found comes forward, else the query window is made
    // topmost.
    if (QWidget* query = windowOfClass("TFreport")) {
        setTopmost(&m_form, false);
        setTopmost(query, false);
        QWidget* open = nullptr;
        // These titles must match the dialogs' window titles exactly.
        for (const char* title : {"导出文件", "数据库备份", "导出照片"})
            if (!open)
                open = windowTitled(QString::fromUtf8(title));
        if (!open)
            open = windowOfClass("TFDlgSee");
        if (!open)
            open = windowOfClass("TBakSee");
        // The query window records which of its report dialogs is open, 1 to 5.
        const int kind = reportDialogKind();
        // kind counts from 1: kind 3 looks up the third title, and 0 or any value outside 1 to 5
        // skips the lookup.
        static const char* const reportTitles[] = {"打开", "另存为", "页面设置", "设计器 - Untitled", "打印"};
        if (!open && kind >= 1 && kind <= 5)
            open = windowTitled(QString::fromUtf8(reportTitles[kind - 1]));
        if (open)
            makeForeground(open);
        else
            setTopmost(query, true);
        return;
    }
    // A minimised window is restored first, so it comes back at its normal size.
    if (m_form.isMinimized())
        m_form.showNormal();
    m_form.setVisible(true);
    makeForeground(&m_form);
    m_form.show();
    // Asserted anew: the window manager may have dropped the state the widget still records.
    setTopmost(&m_form, false);
    setTopmost(&m_form, true);
}

void MainWindowLife::setTopmost(QWidget* w, bool on)
{
    // Static, so it serves any window; only turning it on raises the window, since a lowered
    // window keeps its place in the stack.
    setWindowFlagInPlace(w, Qt::WindowStaysOnTopHint, on);
    if (on)
        w->raise();
}

bool MainWindowLife::topmost(const QWidget* w) const
{
    // Answers from the flags the widget records, not from the window manager.
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void MainWindowLife::hideMainWindow()
{
    // With a tray the window is hidden outright, and the tray icon brings it back through
    // bringForward.
    if (trayAvailable())
        m_form.hide();
    else
        m_form.showMinimized();  // no tray to come back from: the taskbar keeps it reachable
}

bool MainWindowLife::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_form) {
        // Until trayRemove sets m_exiting, every close is refused.
        if (event->type() == QEvent::Close && !m_exiting) {
            // Closing puts the window away; the program goes on in the tray.
            event->ignore();
            hideMainWindow();
            return true;
        }
        // spontaneous() is true for moves the window system reports and false for moves the
        // program makes; windowMoved counts only the first as possible drags.
        if (event->type() == QEvent::Move)
            windowMoved(event->spontaneous());
        // Each show starts the settle time of SettleMs, in which window-manager moves are not
        // taken as drags.
        if (event->type() == QEvent::Show)
            m_settling.setRemainingTime(SettleMs);
        // With a tray, minimising turns into hiding. This is queued to the event loop so it runs
        // after the state change, and the minimised bit is cleared so the window shows normal next
        // time.
        if (event->type() == QEvent::WindowStateChange && m_form.isMinimized() && trayAvailable()) {
            QTimer::singleShot(0, this, [this] {
                m_form.setWindowState(m_form.windowState() & ~Qt::WindowMinimized);
                m_form.hide();
            });
        }
        // All other form events go on to the form.
        return false;
    }
    const QString name = watched->objectName();
    const auto type = event->type();
    // A double click on the photo, the card image or the foreigner image switches mode; the
    // background Image3 is not among them.
    if (type == QEvent::MouseButtonDblClick &&
        (name == QLatin1String("Image1") || name == QLatin1String("Image2") || name == QLatin1String("Image6"))) {
        RunGuarded([this] { Image2DblClick(); });
        return true;
    }
    if (name == QLatin1String("Image1")) {
        // In simple mode the photo is the window's handle.
        if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            m_form.SimpleMode && m_form.width() == m_form.scale()(415) && m_form.windowHandle()) {
            setTopmost(&m_form, false);
            m_form.windowHandle()->startSystemMove();
            return true;
        }
        // A release on the photo brings the form forward; the event still goes on to the photo.
        if (type == QEvent::MouseButtonRelease)
            makeForeground(&m_form);
        return false;
    }
    // A click on the background lowers the window; returning false lets the label have the event
    // too.
    if (name == QLatin1String("Image3") && type == QEvent::MouseButtonRelease) {
        Image3Click();
        return false;
    }
    // Return and Enter are consumed here, so the field itself does not act on them.
    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            esNameKeyDown(key);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Modes

void MainWindowLife::Image2DblClick()
{
    m_settling.setRemainingTime(SettleMs);  // the frame comes or goes: the window manager moves the window
    const DpiScale& s = m_form.scale();
    // The mode is read from the width: at the simple width s(415) the switch goes to normal, and
    // at any other width it goes to simple.
    const bool toNormal = m_form.width() == s(415);
    QWidget* card = control("Image2");
    auto* n3 = m_pop1->findChild<QAction*>(QStringLiteral("N3"));
    // Set before the layout, so the Image1 drag test sees the new mode at once.
    m_form.SimpleMode = !toNormal;
    if (toNormal) {
        setWindowFlagInPlace(&m_form, Qt::FramelessWindowHint, false);
        n3->setText(QStringLiteral("简洁模式"));
        // The window's outer size is given; the decoration was measured before it went away.
        m_form.setFixedSize(s(800) - m_frameExtra.width(), s(600) - m_frameExtra.height());
        card->move(s(289), s(160));
    } else {
        // Measured while the frame is still there; the normal branch subtracts it so the outer
        // size comes back as s(800) by s(600). Example: a frame adding 8 by 31, with s returning
        // its argument, gives a client of 792 by 569.
        m_frameExtra = m_form.frameGeometry().size() - m_form.size();
        setWindowFlagInPlace(&m_form, Qt::FramelessWindowHint, true);
        n3->setText(QStringLiteral("正常模式"));
        m_form.setFixedSize(s(415), s(306));
        card->move(0, 0);
    }
    // The background covers the whole client area in either mode.
    control("Image3")->setGeometry(0, 0, m_form.width(), m_form.height());

    // Offsets are unscaled units from the card image's top-left; an entry moves up to two
    // controls, a target marker and its field, to the same spot.
    const struct {
        const char* names[2];
        int left, top;
    } offsets[] = {
        {{"Label1", nullptr}, 32, 34},     {{"S1", "esName"}, 88, 28},
        {{"Label14", nullptr}, 32, 66},    {{"S2", "esSex"}, 88, 64},
        {{"Label8", nullptr}, 132, 66},    {{"S3", "esFolk"}, 184, 64},
        {{"Label10", nullptr}, 32, 98},    {{"S4", "esBirth"}, toNormal ? 89 : 88, 97},
        {{"Label9", nullptr}, 32, 132},    {{"S5", "esAddr"}, 88, 129},
        {{"Label7", nullptr}, 32, 211},    {{"S6", "esID"}, 152, 204},
        {{"Label3", nullptr}, 0, 266},     {{"S7", nullptr}, 52, 263},
        {{"esIssue", nullptr}, 52, 261},   {{"Label5", nullptr}, 287, 266},
        {{"S8", nullptr}, 342, 263},       {{"esBegin", nullptr}, 342, 261},
        {{"Label2", nullptr}, 0, 287},     {{"S10", nullptr}, 52, 284},
        {{"esNewAddr", nullptr}, 52, 282}, {{"Label13", nullptr}, 287, 287},
        {{"S9", nullptr}, 342, 284},       {{"esEnd", nullptr}, 342, 282},
        {{"Image1", nullptr}, 293, 45},    {{"Label26", nullptr}, toNormal ? 32 : 33, 230},
        {{"Label25", nullptr}, 190, 230},
    };
    // The card has just moved, so origin is (s(289), s(160)) in normal mode and (0,0) in simple
    // mode. Example: in simple mode with s returning its argument, esName lands at (88,28).
    const QPoint origin = card->pos();
    for (const auto& o : offsets)
        for (const char* name : o.names)
            if (name)
                control(name)->move(origin + QPoint(s(o.left), s(o.top)));

    // The titles and the logo show only in normal mode.
    for (const char* name : {"Label15", "Label16", "Label17", "Image4"})
        control(name)->setVisible(toNormal);

    // Normal mode gives the foreigner's view fixed unscaled positions; simple mode builds them
    // from the scaled card offsets.
    if (toNormal) {
        const struct {
            const char* name;
            int left, top;
        } places[] = {{"Image6", 313, 191},         {"lblFenglishName", 341, 208}, {"lblFchineseName", 341, 225},
                      {"lblFSex", 341, 257},        {"lblFBirth", 412, 257},       {"lblFNational", 341, 281},
                      {"lblFValidyDate", 341, 307}, {"lblFissueOrg", 341, 334},    {"lblFCardNo", 341, 360},
                      {"ImgFhead", 524, 218}};
        for (const auto& p : places)
            control(p.name)->move(p.left, p.top);
    } else {
        const int a = s(88) - 30;
        const int top = s(64);
        control("Image6")->move(30, 30);
        control("lblFenglishName")->move(a, top - 15);
        control("lblFchineseName")->move(a, top + 2);
        control("lblFSex")->move(a, top + 30);
        control("lblFNational")->move(a, s(97) + 22);
        control("lblFValidyDate")->move(a, s(129) + 17);
        control("lblFissueOrg")->move(a, s(129) + 43);
        control("lblFCardNo")->move(a, s(129) + 70);
        control("lblFBirth")->move(s(184) - 60, top + 30);
        // Placed after lblFchineseName has moved, because it reads that label's new y.
        control("ImgFhead")->move(s(184) + 50, control("lblFchineseName")->y() - 15);
    }

    // Each switch ends topmost and centred; centre restarts the settle time.
    setTopmost(&m_form, true);
    centre();
}

// A move the window manager reports that the program did not ask for is the operator dragging the
// title bar (the window manager tells the end of a drag only, or a move by keys): the window stops
// being topmost. Moves the program makes are known at once and their answers come back unchanged;
// shortly after showing and after a mode switch, the window manager places the window itself.
void MainWindowLife::windowMoved(bool fromWindowManager)
{
    // Example: a window dragged to a new point more than a second after showing comes in
    // spontaneous with m_settling expired, so topmost is dropped. The same report within the
    // settle second, or at the point already recorded, changes nothing.
    const QPoint now = m_form.pos();
    const bool operatorMoved = fromWindowManager && m_form.isVisible() && m_settling.hasExpired() && now != m_placedAt;
    // Every move updates the record, counted or not, so a repeated report of the same point is not
    // taken as a drag.
    m_placedAt = now;
    if (operatorMoved && topmost(&m_form))
        setTopmost(&m_form, false);
}

void MainWindowLife::centre()
{
    // The settle time starts before the move, so the window manager's answer to it is not taken as
    // a drag.
    m_settling.setRemainingTime(SettleMs);
    // Falls back to the primary screen; with no screen at all the window stays where it is.
    const QScreen* screen = m_form.screen() ? m_form.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize outer = m_form.frameGeometry().size();
    // Centres the outer frame over the whole screen geometry. Example: a 1920 by 1080 screen and
    // an outer size of 814 by 631 give (553, 224), integer division dropping the half.
    m_form.move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
}

void MainWindowLife::Image3Click()
{
    setTopmost(&m_form, false);
}

void MainWindowLife::SpeedButton5Click()
{
    // The panel's state is kept on the form and flips on each click.
    m_form.CardNumberPanelShown = !m_form.CardNumberPanelShown;
    for (const char* name : {"Label12", "Label4", "Label6", "Label11", "esCardGL", "esCardSN", "esCardDN"})
        control(name)->setVisible(m_form.CardNumberPanelShown);
    // Hiding also hides the S11 to S13 markers; showing does not bring them back.
    if (!m_form.CardNumberPanelShown)
        for (const char* name : {"S11", "S12", "S13"})
            control(name)->hide();
}

void MainWindowLife::esNameKeyDown(int key)
{
    // Without auto-hide, Return in a card field does nothing.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_form.settings.bAutoHide)
        hideMainWindow();
}

// ---------------------------------------------------------------------------------------------
// Automatic hide and clear

void MainWindowLife::armAfterPhoto()
{
    // Clock::current() is the same clock autoHideAndClearChecks reads, so both sides measure the
    // wait alike.
    const QDateTime now = Clock::current().now();
    if (m_form.settings.bAutoHide) {
        WM_TRAYNOTIFY(LeftButtonDown);  // sent: the window is forward before the read goes on
        HidePending = true;
        HideStart = now;
    }
    // Clear is armed whether or not auto-clear is on; autoHideAndClearChecks tests the flag.
    ClearPending = true;
    ClearStart = now;
}

void MainWindowLife::autoHideAndClearChecks()
{
    const QDateTime now = Clock::current().now();
    // Seconds with a fraction, so the strict > waits until the whole limit has passed. Example:
    // with HideLimit 5 and a photo at t=0, a tick at 5.0 s does not hide, and the first tick after
    // it does.
    auto secondsSince = [&now](const QDateTime& start) { return start.msecsTo(now) / 1000.0; };
    if (m_form.settings.bAutoHide && HidePending && secondsSince(HideStart) > HideLimit) {
        HidePending = false;
        hideMainWindow();
        // After each hide the limit is taken from the settings again, replacing a 0 set at load
        // while the feature was off.
        HideLimit = m_form.settings.nAutoHideTime;
    }
    if (m_form.settings.bAutoClear && ClearPending && secondsSince(ClearStart) > ClearLimit) {
        ClearPending = false;
        clearDisplay();
        ClearLimit = m_form.settings.nAutoClearTime;
    }
}

void MainWindowLife::clearDisplay()
{
    // The resident fields and the photo; of a foreigner's view only the issuing authority.
    m_form.clearCard(false);
    ShownCard card = m_form.shownCard();
    card.foreignerIssuer.clear();
    m_form.updateCard(card);
}

// ---------------------------------------------------------------------------------------------
// Dialogs

void MainWindowLife::SpeedButton10Click()
{
    // If the gate refuses, nothing opens and nothing is recorded.
    if (!AdminGate::pass(QStringLiteral("参数设置")))
        return;
    // Both settings are taken before the dialog and compared after it closes, however it closed.
    const SettingsChanges before(m_form.settings, IniFile::programSettings());
    if (m_setup->exec() == QDialog::Accepted)
        applyPictures(m_setup->backgroundPath(), m_setup->logoPath());
    // Changed keys go into one audit entry, joined by commas; no change means no entry.
    if (const QStringList keys = before.changed(m_form.settings, IniFile::programSettings()); !keys.isEmpty())
        AuditTrail::record(QStringLiteral("更改设置"), keys.join(QLatin1Char(',')));
}

void MainWindowLife::applyPictures(const QString& background, const QString& logo)
{
    // One row per picture: its path, the label that shows it, the setting writer, the file looked
    // for in the program folder and the built-in artwork.
    const struct {
        const QString& path;
        const char* target;
        bool (*write)(const QByteArray&, QString*);
        const char* defaultFile;
        QImage (*builtIn)();
    } pictures[] = {{background, "Image3", DirectSettings::setBkPic, "bkPic.jpg", Artwork::background},
                    {logo, "Image4", DirectSettings::setLogoPic, "logoPic.bmp", Artwork::logo}};
    for (const auto& p : pictures) {
        auto* target = static_cast<QLabel*>(control(p.target));
        auto show = [target](const QPixmap& pixmap) {
            // The logo keeps its proportions inside its place; the background is stretched.
            target->setPixmap(target->hasScaledContents()
                                  ? pixmap
                                  : pixmap.scaled(target->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        };
        QString error;
        // A given path that exists is shown and stored as Gbk::fromUnicode encodes it; a failed
        // write is reported, but the picture stays shown.
        if (!p.path.isEmpty() && QFile::exists(p.path)) {
            const QPixmap pixmap(p.path);
            if (pixmap.isNull())
                continue;  // an unreadable picture is ignored, its path not kept
            show(pixmap);
            if (!p.write(Gbk::fromUnicode(p.path), &error))
                ShowGeneralError(error);
            continue;
        }
        // An empty or missing path clears the stored setting before the fallback is shown.
        if (!p.write(QByteArray(), &error))
            ShowGeneralError(error);
        // The folder's own picture when there is one, else the built-in one.
        const QPixmap own(ProgramFolder::file(QLatin1String(p.defaultFile)));
        show(own.isNull() ? QPixmap::fromImage(p.builtIn()) : own);
    }
}

void MainWindowLife::N1Click()
{
    // The box lives on the stack, so runAboutBox must be done with it before it returns.
    TAboutBox box(&m_form);
    runAboutBox(&box);
}
