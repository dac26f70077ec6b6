// The real program on a desktop as an operator meets it: an X server with a window manager
// (openbox) and a tray host (trayer), real message boxes, mouse and keys from xdotool. Window state
// is read through X (xdotool, xwininfo, xprop), texts through the accessibility bus. A picture of
// each state is kept in desktop-shots/ of the test's folder.
#include "AccessibleScreen.h"
#include "AtspiCalls.h"
#include "DesktopDriver.h"
#include "ProgramUnderTest.h"

#include <atspi/atspi.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QWidget>
#include <QtTest>
#include <functional>

namespace {
const QString MainTitle = ProgramUnderTest::title();
const QString SetupTitle = QStringLiteral("参数设置");
const QString NoticeTitle = QStringLiteral("提示信息");

constexpr auto run = &ProgramUnderTest::run;

constexpr auto xdotool = &DesktopDriver::xdotool;
constexpr auto insideOf = &DesktopDriver::insideOf;
constexpr auto activeWindow = &DesktopDriver::activeWindow;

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
    // The main window answers: its setup button opens the setup dialog, Escape closes it again.
    void programTakesClicks();
    QString openSetup();
    QString trayIcon() const;

    ProgramUnderTest m_harness;
    QProcess m_windowManager;
    QProcess m_trayHost;
    QProcess m_program;
    DesktopDriver m_desk{m_program, QStringLiteral("desktop-shots")};
};

void DesktopRunTest::initTestCase()
{
    for (const char* tool : {"openbox", "trayer", "xdotool", "xwininfo", "xprop", "import"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is needed (scripts/deps/desktop.txt)").arg(QLatin1String(tool))));
    QVERIFY2(DesktopDriver::startWindowManager(&m_windowManager), "the window manager did not start");
    m_trayHost.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                      QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                      QStringLiteral("32")});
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
    env.insert(QStringLiteral("HOME"), m_harness.home());           // documents folder and settings of this run only
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));  // not a Chinese machine
    env.remove(QStringLiteral("LANGUAGE"));
    m_harness.start(&m_program, env);
    QVERIFY(m_program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!m_desk.windows(MainTitle).isEmpty() || m_program.state() == QProcess::NotRunning, 20000);
    QVERIFY2(m_program.state() == QProcess::Running, "the program ended at its start: its messages are above");
    QTest::qWait(1500);  // connected to the virtual reader
    m_desk.shot(QStringLiteral("main-window"));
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
    const QString main = m_desk.window(MainTitle);
    if (main.isEmpty())
        return {};
    m_desk.click(main, 343 + 37, 522 + 15);  // 参数设置
    if (!m_desk.waitForWindow(SetupTitle))
        return {};
    QTest::qWait(300);
    return m_desk.window(SetupTitle);
}

void DesktopRunTest::programTakesClicks()
{
    const QString setup = openSetup();
    QVERIFY2(!setup.isEmpty(), "the main window no longer answers its setup button");
    QVERIFY2(m_desk.closeWithEscape(SetupTitle), "Escape did not close the setup dialog");
}

void DesktopRunTest::setupMessageLeavesDialogRunning()
{
    const QString setup = openSetup();
    QVERIFY(!setup.isEmpty());
    m_desk.shot(QStringLiteral("setup-dialog"));
    // The title is the caption alone.
    QCOMPARE(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), setup}), SetupTitle);

    m_desk.click(setup, 28 + 16, 102 + 11);  // 秒后清除显示
    m_desk.keys({QStringLiteral("ctrl+a")});
    m_desk.type(QStringLiteral("0"));
    m_desk.click(setup, 64 + 75, 158 + 11);  // into the next box: the zero is refused
    QVERIFY2(m_desk.waitForWindow(NoticeTitle), "no message about the zero time");
    m_desk.shot(QStringLiteral("setup-zero-message"));
    QTRY_COMPARE_WITH_TIMEOUT(m_desk.buttonsOf(NoticeTitle), QStringList{QStringLiteral("确定")}, 15000);
    QVERIFY(m_desk.activate(m_desk.window(NoticeTitle)));
    m_desk.keys({QStringLiteral("Return")});
    QVERIFY(m_desk.waitForNoWindow(NoticeTitle));

    // The same dialog goes on: same native window, still showing, and it takes typing.
    QCOMPARE(m_desk.window(SetupTitle), setup);
    const QString picture = m_harness.home(QStringLiteral("bk.png"));
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));
    }
    m_desk.click(setup, 64 + 75, 132 + 11);  // 背景图片
    m_desk.keys({QStringLiteral("ctrl+a")});
    m_desk.type(picture);
    m_desk.shot(QStringLiteral("setup-picture-typed"));
    m_desk.click(setup, 112 + 37, 210 + 10);  // 确 定
    QVERIFY2(m_desk.waitForNoWindow(SetupTitle), "the setup dialog did not close by its OK button");
    // The picture is taken over: its path is kept for the next start.
    const auto settings = [this] {
        QFile f(m_harness.home(QStringLiteral("FillInfo.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(settings().contains(picture.toUtf8()), 15000);
    m_desk.shot(QStringLiteral("main-window-with-picture"));

    programTakesClicks();
}

void DesktopRunTest::baudRateFlowLeavesProgramTakingClicks()
{
    const QString setup = openSetup();
    QVERIFY(!setup.isEmpty());
    m_desk.click(setup, 200 + 45, 6 + 10);  // 波特率更改
    QVERIFY2(m_desk.waitForWindow(QStringLiteral("端口设置")), "no baud-rate dialog");
    const QString comSet = m_desk.window(QStringLiteral("端口设置"));
    m_desk.click(comSet, 108 + 50, 22 + 11);
    m_desk.keys({QStringLiteral("ctrl+a")});
    m_desk.type(QStringLiteral("57600"));
    m_desk.shot(QStringLiteral("baud-rate-dialog"));
    m_desk.click(comSet, 36 + 37, 72 + 12);  // 确 定
    QVERIFY2(m_desk.waitForWindow(NoticeTitle), "no message after setting the rate");
    m_desk.shot(QStringLiteral("baud-rate-set"));
    QCOMPARE(m_desk.buttonsOf(NoticeTitle), QStringList{QStringLiteral("确定")});
    QVERIFY(m_desk.activate(m_desk.window(NoticeTitle)));
    m_desk.keys({QStringLiteral("Return")});
    QVERIFY(m_desk.waitForNoWindow(NoticeTitle));

    QCOMPARE(m_desk.window(SetupTitle), setup);
    m_desk.click(setup, 112 + 37, 210 + 10);  // 确 定
    QVERIFY2(m_desk.waitForNoWindow(SetupTitle), "the setup dialog did not close by its OK button");
    programTakesClicks();
}

QString DesktopRunTest::trayIcon() const
{
    // The program's small window inside the tray host's strip along the top edge.
    for (const QString& id : xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--pid"), QString::number(m_program.processId())})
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

    m_desk.click(icon, 8, 8, 1);
    QTRY_VERIFY2_WITH_TIMEOUT(activeWindow() == setup, "a left click on the tray icon did not bring the dialog forward",
                              15000);
    m_desk.shot(QStringLiteral("tray-left-click-during-setup"));

    const auto shownWindows = [this] {
        const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(m_program.processId())})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return QSet<QString>(ids.begin(), ids.end());
    };
    const QSet<QString> before = shownWindows();
    m_desk.click(icon, 8, 8, 3);
    QTRY_VERIFY2_WITH_TIMEOUT(!(shownWindows() - before).isEmpty(), "a right click on the tray icon showed no menu",
                              15000);
    m_desk.shot(QStringLiteral("tray-menu-during-setup"));
    m_desk.keys({QStringLiteral("Escape")});
    QTRY_VERIFY_WITH_TIMEOUT((shownWindows() - before).isEmpty(), 15000);

    other.hide();
    QVERIFY2(m_desk.closeWithEscape(SetupTitle), "Escape did not close the setup dialog");
    programTakesClicks();
}

void DesktopRunTest::photoExportReachedFromToolbar()
{
    // A holder in the list: a card laid on the virtual reader.
    QVERIFY(QFile::copy(ProgramUnderTest::demo(QStringLiteral("resident-zhang-wei.id2")),
                        m_harness.sim(QStringLiteral("card.id2"))));
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(m_harness.home(QStringLiteral("Data"))).entryList(QDir::Files).isEmpty(), 10000);
    QTest::qWait(1000);  // stored on the follow-up tick
    m_desk.shot(QStringLiteral("main-window-resident"));

    const QString main = m_desk.window(MainTitle);
    QVERIFY(!main.isEmpty());
    m_desk.click(main, 577 + 37, 522 + 15);  // 数据查询
    QVERIFY2(m_desk.waitForWindow(QStringLiteral("数据查询")), "no query window");
    QTest::qWait(800);
    m_desk.shot(QStringLiteral("query-window"));

    // 照片 shows at the window's size: reached with the mouse, not behind the toolbar's arrow.
    QRect photo;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(photo = buttonOnScreen(m_program.processId(), QStringLiteral("数据查询"), QStringLiteral("照片"))).isEmpty(),
        10000);
    xdotool({QStringLiteral("mousemove"), QString::number(photo.center().x()), QString::number(photo.center().y()),
             QStringLiteral("click"), QStringLiteral("1")});
    const QString query = m_desk.window(QStringLiteral("数据查询"));
    QVERIFY2(m_desk.waitForWindow(QStringLiteral("导出照片")), "the 照片 button opened no file dialog");
    m_desk.shot(QStringLiteral("photo-export-dialog"));
    const QStringList buttons = m_desk.buttonsOf(QStringLiteral("导出照片"));
    QVERIFY2(buttons.contains(QStringLiteral("取消")), qPrintable(buttons.join(u',')));
    m_desk.keys({QStringLiteral("Escape")});
    QVERIFY(m_desk.waitForNoWindow(QStringLiteral("导出照片")));
    QVERIFY2(m_desk.closeWithEscape(QStringLiteral("数据查询")), "Escape did not close the query window");
}

void DesktopRunTest::titleBarDragEndsTopmost()
{
    const QString icon = trayIcon();
    QVERIFY(!icon.isEmpty());
    m_desk.click(icon, 8, 8, 1);  // brought forward from the tray: topmost
    QVERIFY(m_desk.waitForWindow(MainTitle));
    const QString main = m_desk.window(MainTitle);
    const auto above = [&main] {
        return run(QStringLiteral("xprop"), {QStringLiteral("-id"), main, QStringLiteral("_NET_WM_STATE")})
            .contains(QLatin1String("_NET_WM_STATE_ABOVE"));
    };
    if (!QTest::qWaitFor(above, 5000)) {
        // A click the tray host did not pass on is the host's: a second one must do it.
        m_desk.shot(QStringLiteral("tray-click-left-main-window-below"));
        qWarning("the first tray click left the main window below (screenshot saved); clicking again");
        m_desk.click(icon, 8, 8, 1);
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
        xdotool(
            {QStringLiteral("mousemove"), QString::number(grip.x() - 10 * step), QString::number(grip.y() + 8 * step)});
        QTest::qWait(60);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QTRY_VERIFY2_WITH_TIMEOUT(insideOf(main).topLeft() != before.topLeft(), "the drag did not move the window", 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(!above(), "moved by its title bar, the main window is still topmost", 15000);
    m_desk.shot(QStringLiteral("main-window-dragged"));
    programTakesClicks();
}

QTEST_MAIN(DesktopRunTest)
#include "DesktopRunTest.moc"
