/*
 * Drives the program under test on an X display by running xdotool, xwininfo, xprop and import and
 * reading the text that run gives back. Windows are found by exact title among the visible windows
 * of the process held by the QProcess reference, so the program must be started before any lookup.
 * Every input goes through xdotool and is followed by a short pause, and activate has to succeed
 * before keys are sent. Widget boxes and button texts come from AccessibleScreen, and pictures go
 * to the folder created at construction.
 */
#include "DesktopDriver.h"

#include "AccessibleScreen.h"
#include "ProgramUnderTest.h"

#include <QRegularExpression>
#include <QtTest>

namespace {
constexpr auto run = &ProgramUnderTest::run;
}

DesktopDriver::DesktopDriver(const QProcess& program, const QString& shotFolder) : m_program(program)
{
    // mkpath also creates missing parents and succeeds when the folder already exists, so several
    // drivers may share one folder.
    QDir().mkpath(shotFolder);
    m_shots = QDir(shotFolder);
}

bool DesktopDriver::startWindowManager(QProcess* windowManager)
{
    windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!windowManager->waitForStarted())
        return false;
    // The manager counts as ready once xprop finds _NET_SUPPORTING_WM_CHECK on the root window
    // instead of answering "not found". This is polled for up to 10 s, and the result is false too
    // when openbox never launches.
    return QTest::qWaitFor(
        [] {
            return !run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                        .contains(QLatin1String("not found"));
        },
        10000);
}

QString DesktopDriver::xdotool(const QStringList& args)
{
    return run(QStringLiteral("xdotool"), args);
}

QRect DesktopDriver::insideOf(const QString& id)
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    auto number = [&info](const char* key) {
        // Each key builds a pattern such as "Width:\s*(-?\d+)", so "Absolute upper-left X:  -5"
        // gives -5. A key that is absent gives an empty capture, which toInt turns into 0.
        const QRegularExpression re(QLatin1String(key) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
}

QString DesktopDriver::activeWindow()
{
    return xdotool({QStringLiteral("getactivewindow")});
}

QStringList DesktopDriver::windows(const QString& title) const
{
    // The title is anchored and escaped, so only that exact title matches, with no longer titles
    // and no regex characters. One id comes back per line, and SkipEmptyParts drops the trailing
    // newline, so no match yields an empty list.
    return xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(m_program.processId()), QStringLiteral("--name"),
                    QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool DesktopDriver::waitForWindow(const QString& title, int ms) const
{
    return QTest::qWaitFor([&] { return !windows(title).isEmpty(); }, ms);
}

bool DesktopDriver::waitForNoWindow(const QString& title, int ms) const
{
    return QTest::qWaitFor([&] { return windows(title).isEmpty(); }, ms);
}

void DesktopDriver::click(const QString& id, int x, int y, int button) const
{
    // The offsets are added to the absolute inside origin: for a window at (100, 50), a click at
    // (44, 113) moves the pointer to (144, 163).
    const QRect inside = insideOf(id);
    xdotool({QStringLiteral("mousemove"), QString::number(inside.x() + x), QString::number(inside.y() + y),
             QStringLiteral("click"), QString::number(button)});
    // The pause gives the program time to handle the click before the next command.
    QTest::qWait(150);
}

void DesktopDriver::clickOnScreen(const QRect& box) const
{
    xdotool({QStringLiteral("mousemove"), QString::number(box.center().x()), QString::number(box.center().y()),
             QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(150);
}

void DesktopDriver::keys(const QStringList& names) const
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + names);
    QTest::qWait(150);
}

void DesktopDriver::type(const QString& text) const
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    QTest::qWait(150);
}

bool DesktopDriver::activate(const QString& id, int ms) const
{
    // The wait still confirms that X reports this id as active before returning, and it gives
    // false after ms milliseconds.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    return QTest::qWaitFor([&] { return activeWindow() == id; }, ms);
}

bool DesktopDriver::closeWithEscape(const QString& title) const
{
    // There are at most three rounds. If no window is left, the call succeeds. A failed activation
    // skips to the next round without pressing Escape.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString id = window(title);
        if (id.isEmpty())
            return true;
        if (!activate(id))
            continue;
        keys({QStringLiteral("Escape")});
        if (waitForNoWindow(title, 15000))
            return true;
    }
    // The window may have closed late, so this checks once more before saving a screenshot named
    // after the remaining window's id.
    if (windows(title).isEmpty())
        return true;
    shot(QStringLiteral("escape-left-open-") + window(title));
    return false;
}

QStringList DesktopDriver::buttonsOf(const QString& title) const
{
    QStringList names;
    for (const ShownWidget& w : AccessibleScreen::widgets(m_program.processId(), title))
        if (w.role == QLatin1String("push button") && w.showing)
            names.append(w.name);
    return names;
}

QRect DesktopDriver::widgetOnScreen(const QString& title, const QString& name) const
{
    for (const ShownWidget& w : AccessibleScreen::widgets(m_program.processId(), title))
        if (w.name == name && w.showing)
            return w.screenBox;
    return {};
}

void DesktopDriver::shot(const QString& name) const
{
    // The 300 ms pause lets the screen settle before import grabs the root window.
    QTest::qWait(300);
    run(QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), m_shots.filePath(name + QStringLiteral(".png"))});
}
