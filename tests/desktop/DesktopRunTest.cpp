// The real program on a desktop as an operator meets it: an X server with a window manager
// (openbox) and a tray host (trayer), real message boxes, mouse and keys from xdotool. Window state
// is read through X (xdotool, xwininfo, xprop), texts through the accessibility bus. A picture of
// each state is kept in desktop-shots/ of the test's folder.
#include "AccessibleScreen.h"
#include "AtspiCalls.h"
#include "ProgramUnderTest.h"

#include <atspi/atspi.h>

#include <QDir>
#include <functional>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>
#include <QtTest>

namespace {
const QString MainTitle = ProgramUnderTest::title();
const QString SetupTitle = QStringLiteral("参数设置");
const QString NoticeTitle = QStringLiteral("提示信息");

constexpr auto run = &ProgramUnderTest::run;

QString xdotool(const QStringList& args)
{
    return run(QStringLiteral("xdotool"), args);
}

// The inside of a window on the screen, as X has it.
QRect insideOf(const QString& id)
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    auto number = [&info](const char* key) {
        const QRegularExpression re(QLatin1String(key) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
}

// A button of a window of process pid found on the accessibility bus, its box on the screen; the
// grids' cells are not walked (thousands of them).
QRect buttonOnScreen(qint64 pid, const QString& title, const QString& name)
{
    using namespace AtspiCalls;
    QRect found;
    std::function<void(AtspiAccessible*, int)> walk = [&](AtspiAccessible* parent, int depth) {
        GError* error = nullptr;
        const int count = atspi_accessible_get_child_count(parent, &error);
        if (failed(error) || depth > 12)
            return;
        for (int i = 0; i < count && found.isEmpty(); ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, i, &error);
            if (failed(error) || !child)
                continue;
            const QString role = takeUtf8(atspi_accessible_get_role_name(child, &error));
            failed(error);
            const QString childName = takeUtf8(atspi_accessible_get_name(child, &error));
            failed(error);
            if (role == QLatin1String("push button") && childName == name && hasState(child, ATSPI_STATE_SHOWING))
                found = screenExtents(child);
            else if (role != QLatin1String("table"))
                walk(child, depth + 1);
            g_object_unref(child);
        }
    };
    AtspiAccessible* desktop = atspi_get_desktop(0);
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, &error);
    for (int i = 0; !failed(error) && i < apps && found.isEmpty(); ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (failed(error) || !app)
            continue;
        if (atspi_accessible_get_process_id(app, &error) == static_cast<guint>(pid) && !failed(error)) {
            atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
            const int windows = atspi_accessible_get_child_count(app, &error);
            for (int j = 0; !failed(error) && j < windows; ++j) {
                AtspiAccessible* top = atspi_accessible_get_child_at_index(app, j, &error);
                if (failed(error) || !top)
                    continue;
                if (takeUtf8(atspi_accessible_get_name(top, &error)) == title && !failed(error))
                    walk(top, 0);
                g_object_unref(top);
            }
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

QString activeWindow()
{
    const QString id = xdotool({QStringLiteral("getactivewindow")});
    return id;
}
}  // namespace

class DesktopRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void setupMessageLeavesDialogRunning();
    void baudRateFlowLeavesProgramTakingClicks();
    void trayAnswersWhileDialogIsOpen();
    void photoExportReachedFromToolbar();
    void titleBarDragEndsTopmost();

private:
    // Visible windows of the program whose title is exactly title.
    QStringList windows(const QString& title) const
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--pid"), QString::number(m_program.processId()), QStringLiteral("--name"),
                        QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString window(const QString& title) const { return windows(title).value(0); }
    bool waitForWindow(const QString& title, int ms = 15000) const
    {
        return QTest::qWaitFor([&] { return !windows(title).isEmpty(); }, ms);
    }
    bool waitForNoWindow(const QString& title, int ms = 15000) const
    {
        return QTest::qWaitFor([&] { return windows(title).isEmpty(); }, ms);
    }
    // A click at x, y inside the window (its own coordinates).
    void click(const QString& id, int x, int y, int button = 1) const
    {
        const QRect inside = insideOf(id);
        xdotool({QStringLiteral("mousemove"), QString::number(inside.x() + x), QString::number(inside.y() + y),
                 QStringLiteral("click"), QString::number(button)});
        QTest::qWait(150);
    }
    void keys(const QStringList& names) const
    {
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + names);
        QTest::qWait(150);
    }
    void type(const QString& text) const
    {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
        QTest::qWait(150);
    }
    void shot(const QString& name) const
    {
        QTest::qWait(300);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), m_shots.filePath(name + QStringLiteral(".png"))});
    }
    QStringList buttonsOf(const QString& title) const
    {
        QStringList names;
        for (const ShownWidget& w : AccessibleScreen::widgets(m_program.processId(), title))
            if (w.role == QLatin1String("push button") && w.showing)
                names.append(w.name);
        return names;
    }
    // Escape on the window once it is the active one (focus comes back a moment after a dialog above
    // it closes, and a key sent before that goes elsewhere); the bounds allow a loaded sanitizer build.
    bool closeWithEscape(const QString& id, const QString& title) const;
    // The main window answers: its setup button opens the setup dialog, Escape closes it again.
    void programTakesClicks();
    QString openSetup();
    QString trayIcon() const;

    ProgramUnderTest m_harness;
    QDir m_shots;
    QProcess m_windowManager;
    QProcess m_trayHost;
    QProcess m_program;
};

void DesktopRunTest::initTestCase()
{
    for (const char* tool : {"openbox", "trayer", "xdotool", "xwininfo", "xprop", "import"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is needed (scripts/deps/desktop.txt)").arg(QLatin1String(tool))));
    QVERIFY(QDir().mkpath(QStringLiteral("desktop-shots")));
    m_shots = QDir(QStringLiteral("desktop-shots"));

    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY(m_windowManager.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                  .contains(QLatin1String("not found")),
                             10000);
    m_trayHost.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                      QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                      QStringLiteral("120"), QStringLiteral("--height"), QStringLiteral("32")});
    QVERIFY(m_trayHost.waitForStarted());
    QTest::qWait(500);

    QVERIFY(m_harness.install());
    // A serial reader on port 1: the setup dialog offers its baud rate.
    QFile ini(m_harness.sim(QStringLiteral("reader.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[reader]\nport=1\nbaud=115200\n");
    ini.close();
    QString error;
    QVERIFY2(AccessibleScreen::enable(&error), qPrintable(error));

    QProcessEnvironment env = m_harness.environment();
    env.insert(QStringLiteral("HOME"), m_harness.home());  // documents folder and settings of this run only
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));  // not a Chinese machine
    env.remove(QStringLiteral("LANGUAGE"));
    m_harness.start(&m_program, env);
    QVERIFY(m_program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!windows(MainTitle).isEmpty() || m_program.state() == QProcess::NotRunning, 20000);
    QVERIFY2(m_program.state() == QProcess::Running, "the program ended at its start: its messages are above");
    QTest::qWait(1500);  // connected to the virtual reader
    shot(QStringLiteral("main-window"));
}

void DesktopRunTest::cleanupTestCase()
{
    for (QProcess* p : {&m_program, &m_trayHost, &m_windowManager}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
}

QString DesktopRunTest::openSetup()
{
    const QString main = window(MainTitle);
    if (main.isEmpty())
        return {};
    click(main, 343 + 37, 522 + 15);  // 参数设置
    if (!waitForWindow(SetupTitle))
        return {};
    QTest::qWait(300);
    return window(SetupTitle);
}

bool DesktopRunTest::closeWithEscape(const QString& id, const QString& title) const
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        if (!QTest::qWaitFor([&] { return activeWindow() == id || windows(title).isEmpty(); }, 5000))
            continue;
        if (windows(title).isEmpty())
            return true;
        keys({QStringLiteral("Escape")});
        if (waitForNoWindow(title, 15000))
            return true;
    }
    shot(QStringLiteral("escape-left-open-") + id);
    return false;
}

void DesktopRunTest::programTakesClicks()
{
    const QString setup = openSetup();
    QVERIFY2(!setup.isEmpty(), "the main window no longer answers its setup button");
    QVERIFY2(closeWithEscape(setup, SetupTitle), "Escape did not close the setup dialog");
}

void DesktopRunTest::setupMessageLeavesDialogRunning()
{
    const QString setup = openSetup();
    QVERIFY(!setup.isEmpty());
    shot(QStringLiteral("setup-dialog"));
    // The title is the caption alone.
    QCOMPARE(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), setup}), SetupTitle);

    click(setup, 28 + 16, 102 + 11);  // 秒后清除显示
    keys({QStringLiteral("ctrl+a")});
    type(QStringLiteral("0"));
    click(setup, 64 + 75, 158 + 11);  // into the next box: the zero is refused
    QVERIFY2(waitForWindow(NoticeTitle), "no message about the zero time");
    shot(QStringLiteral("setup-zero-message"));
    QTRY_COMPARE_WITH_TIMEOUT(buttonsOf(NoticeTitle), QStringList{QStringLiteral("确定")}, 15000);
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window(NoticeTitle)});
    keys({QStringLiteral("Return")});
    QVERIFY(waitForNoWindow(NoticeTitle));

    // The same dialog goes on: same native window, still showing, and it takes typing.
    QCOMPARE(window(SetupTitle), setup);
    const QString picture = m_harness.home(QStringLiteral("bk.png"));
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));
    }
    click(setup, 64 + 75, 132 + 11);  // 背景图片
    keys({QStringLiteral("ctrl+a")});
    type(picture);
    shot(QStringLiteral("setup-picture-typed"));
    click(setup, 112 + 37, 210 + 10);  // 确 定
    QVERIFY2(waitForNoWindow(SetupTitle), "the setup dialog did not close by its OK button");
    // The picture is taken over: its path is kept for the next start.
    const auto settings = [this] {
        QFile f(m_harness.home(QStringLiteral("FillInfo.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(settings().contains(picture.toUtf8()), 15000);
    shot(QStringLiteral("main-window-with-picture"));

    programTakesClicks();
}

void DesktopRunTest::baudRateFlowLeavesProgramTakingClicks()
{
    const QString setup = openSetup();
    QVERIFY(!setup.isEmpty());
    click(setup, 200 + 45, 6 + 10);  // 波特率更改
    QVERIFY2(waitForWindow(QStringLiteral("端口设置")), "no baud-rate dialog");
    const QString comSet = window(QStringLiteral("端口设置"));
    click(comSet, 108 + 50, 22 + 11);
    keys({QStringLiteral("ctrl+a")});
    type(QStringLiteral("57600"));
    shot(QStringLiteral("baud-rate-dialog"));
    click(comSet, 36 + 37, 72 + 12);  // 确 定
    QVERIFY2(waitForWindow(NoticeTitle), "no message after setting the rate");
    shot(QStringLiteral("baud-rate-set"));
    QCOMPARE(buttonsOf(NoticeTitle), QStringList{QStringLiteral("确定")});
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window(NoticeTitle)});
    keys({QStringLiteral("Return")});
    QVERIFY(waitForNoWindow(NoticeTitle));

    QCOMPARE(window(SetupTitle), setup);
    click(setup, 112 + 37, 210 + 10);  // 确 定
    QVERIFY2(waitForNoWindow(SetupTitle), "the setup dialog did not close by its OK button");
    programTakesClicks();
}

QString DesktopRunTest::trayIcon() const
{
    // The program's small window inside the tray host's strip along the top edge.
    for (const QString& id : xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                      QString::number(m_program.processId())})
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRect r = insideOf(id);
        // Embedded in the tray host (it carries the embedding record), not a tooltip or a menu.
        if (r.y() < 40 && r.width() <= 40 && r.height() <= 40 && r.x() > 1000 &&
            !run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_XEMBED_INFO")})
                 .contains(QLatin1String("not found")))
            return id;
    }
    return {};
}

void DesktopRunTest::trayAnswersWhileDialogIsOpen()
{
    QString icon;
    QTRY_VERIFY_WITH_TIMEOUT(!(icon = trayIcon()).isEmpty(), 10000);
    const QString setup = openSetup();
    QVERIFY(!setup.isEmpty());

    // Another program's window in front of the program's, and active.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.setGeometry(0, 0, 1280, 1000);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    const QString otherId = QString::number(other.winId());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), otherId});
    QTRY_COMPARE(activeWindow(), otherId);

    click(icon, 8, 8, 1);
    QTRY_VERIFY2_WITH_TIMEOUT(activeWindow() == setup, "a left click on the tray icon did not bring the dialog forward",
                              15000);
    shot(QStringLiteral("tray-left-click-during-setup"));

    const auto shownWindows = [this] {
        const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                         QString::number(m_program.processId())})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return QSet<QString>(ids.begin(), ids.end());
    };
    const QSet<QString> before = shownWindows();
    click(icon, 8, 8, 3);
    QTRY_VERIFY2_WITH_TIMEOUT(!(shownWindows() - before).isEmpty(), "a right click on the tray icon showed no menu",
                              15000);
    shot(QStringLiteral("tray-menu-during-setup"));
    keys({QStringLiteral("Escape")});
    QTRY_VERIFY_WITH_TIMEOUT((shownWindows() - before).isEmpty(), 15000);

    other.hide();
    QVERIFY2(closeWithEscape(setup, SetupTitle), "Escape did not close the setup dialog");
    programTakesClicks();
}

void DesktopRunTest::photoExportReachedFromToolbar()
{
    // A holder in the list: a card laid on the virtual reader.
    QVERIFY(QFile::copy(ProgramUnderTest::demo(QStringLiteral("resident-zhang-wei.id2")),
                        m_harness.sim(QStringLiteral("card.id2"))));
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(m_harness.home(QStringLiteral("Data"))).entryList(QDir::Files).isEmpty(), 10000);
    QTest::qWait(1000);  // stored on the follow-up tick
    shot(QStringLiteral("main-window-resident"));

    const QString main = window(MainTitle);
    QVERIFY(!main.isEmpty());
    click(main, 577 + 37, 522 + 15);  // 数据查询
    QVERIFY2(waitForWindow(QStringLiteral("数据查询")), "no query window");
    QTest::qWait(800);
    shot(QStringLiteral("query-window"));

    // 照片 shows at the window's size: reached with the mouse, not behind the toolbar's arrow.
    QRect photo;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(photo = buttonOnScreen(m_program.processId(), QStringLiteral("数据查询"), QStringLiteral("照片"))).isEmpty(),
        10000);
    xdotool({QStringLiteral("mousemove"), QString::number(photo.center().x()), QString::number(photo.center().y()),
             QStringLiteral("click"), QStringLiteral("1")});
    const QString query = window(QStringLiteral("数据查询"));
    QVERIFY2(waitForWindow(QStringLiteral("导出照片")), "the 照片 button opened no file dialog");
    shot(QStringLiteral("photo-export-dialog"));
    const QStringList buttons = buttonsOf(QStringLiteral("导出照片"));
    QVERIFY2(buttons.contains(QStringLiteral("取消")), qPrintable(buttons.join(u',')));
    keys({QStringLiteral("Escape")});
    QVERIFY(waitForNoWindow(QStringLiteral("导出照片")));
    QVERIFY2(closeWithEscape(query, QStringLiteral("数据查询")), "Escape did not close the query window");
}

void DesktopRunTest::titleBarDragEndsTopmost()
{
    const QString icon = trayIcon();
    QVERIFY(!icon.isEmpty());
    click(icon, 8, 8, 1);  // brought forward from the tray: topmost
    QVERIFY(waitForWindow(MainTitle));
    const QString main = window(MainTitle);
    const auto above = [&main] {
        return run(QStringLiteral("xprop"), {QStringLiteral("-id"), main, QStringLiteral("_NET_WM_STATE")})
            .contains(QLatin1String("_NET_WM_STATE_ABOVE"));
    };
    if (!QTest::qWaitFor(above, 5000)) {
        // A click the tray host did not pass on is the host's: a second one must do it.
        shot(QStringLiteral("tray-click-left-main-window-below"));
        qWarning("the first tray click left the main window below (screenshot saved); clicking again");
        click(icon, 8, 8, 1);
        if (!QTest::qWaitFor(above, 15000))
            QFAIL(qPrintable(
                QStringLiteral("brought forward from the tray, the main window is not topmost; its state: %1; "
                               "active window %2, tray icon %3")
                    .arg(run(QStringLiteral("xprop"), {QStringLiteral("-id"), main, QStringLiteral("_NET_WM_STATE")}),
                         activeWindow(), icon)));
    }
    // The program's own placing and the window manager's answers to it leave it topmost.
    QTest::qWait(1500);
    QVERIFY(above());

    // The operator drags the window by its title bar, as with the mouse.
    const QRect before = insideOf(main);
    const QPoint grip(before.x() + 200, before.y() - 8);
    xdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y())});
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 6; ++step) {
        xdotool({QStringLiteral("mousemove"), QString::number(grip.x() - 10 * step), QString::number(grip.y() + 8 * step)});
        QTest::qWait(60);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QTRY_VERIFY2_WITH_TIMEOUT(insideOf(main).topLeft() != before.topLeft(), "the drag did not move the window", 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(!above(), "moved by its title bar, the main window is still topmost", 15000);
    shot(QStringLiteral("main-window-dragged"));
    programTakesClicks();
}

QTEST_MAIN(DesktopRunTest)
#include "DesktopRunTest.moc"
