#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QPoint>
#include <QRect>

#include <memory>

/// A window of the desktop as one WindowSystem knows it; 0 is "no window". Meaningful only to the
/// WindowSystem that returned it, and only while that window exists.
using WindowId = quint64;

/// The few operations on other applications' windows that target setting and filling need.
/// Texts are in the program's working encoding (GBK bytes) on every platform.
/// All calls from the UI thread. Another application answers each call; one that does not answer
/// in time makes the call give up with "not found" (0, empty, false) and timedOut() true.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    /// Makes other applications' windows reachable before target setting or filling starts
    /// (on Linux: switches the session's accessibility on). Never blocks for long.
    virtual void prepare() {}
    /// The deepest visible window at a point in screen coordinates, child windows included.
    virtual WindowId windowAt(QPoint screenPos) = 0;
    /// The window's class name; empty when unknown.
    virtual QByteArray className(WindowId window) = 0;
    /// The parent window; 0 for a top-level window.
    virtual WindowId parent(WindowId window) = 0;
    /// The window's whole title (caption) text.
    virtual QByteArray title(WindowId window) = 0;
    /// The whole window rectangle in screen coordinates, frame and title bar included; null when unknown.
    virtual QRect windowRect(WindowId window) = 0;
    /// The first top-level window whose title equals the given one, letter case ignored; 0 when none.
    virtual WindowId findTopLevel(const QByteArray& title) = 0;
    /// Replaces the window's text with a zero-terminated text and returns once the window has
    /// handled it. False when the text could not be delivered.
    virtual bool setText(WindowId window, const char* text) = 0;

    /// The calls from now on give up at this deadline, all together (a fill of all slots, one
    /// recording); QDeadlineTimer::Forever goes back to the wait of each call on its own. A
    /// deadline that is not Forever starts a new stretch and clears timedOut().
    virtual void setDeadline(QDeadlineTimer deadline) { Q_UNUSED(deadline); }
    /// Whether a call since the last setDeadline() gave up because no answer came in time.
    virtual bool timedOut() const { return false; }
};

/// Sets a deadline for a stretch of calls and goes back to the calls' own waits at its end.
class WindowDeadline {
public:
    WindowDeadline(WindowSystem& windows, int ms) : m_windows(windows) { m_windows.setDeadline(QDeadlineTimer(ms)); }
    ~WindowDeadline() { m_windows.setDeadline(QDeadlineTimer(QDeadlineTimer::Forever)); }
    WindowDeadline(const WindowDeadline&) = delete;
    WindowDeadline& operator=(const WindowDeadline&) = delete;

private:
    WindowSystem& m_windows;
};

/// The platform's implementation, chosen at build time (accessibility bus on Linux, Win32 on Windows).
std::unique_ptr<WindowSystem> createPlatformWindowSystem();
