#pragma once
#include "WindowSystem.h"

#include <QByteArray>
#include <QList>
#include <QRect>

/// A fake desktop: windows with titles, classes, screen rectangles and parents, stacked in the
/// order they were added (later ones on top). It records every text it was asked to set. The
/// applications of the top-level windows in `hung` do not answer: a call that reaches one gives up
/// as at a deadline, and so does every later call until the next deadline is set.
class FakeWindowSystem final : public WindowSystem {
public:
    struct Window {
        WindowId id = 0;
        WindowId parent = 0;
        QByteArray title; // also the text a setText replaces
        QByteArray className;
        QRect rect; // screen coordinates
    };
    struct TextSet {
        WindowId window;
        QByteArray text;
    };

    /// Adds a window; a child's rectangle is given relative to its parent's.
    WindowId addWindow(const QByteArray& title, const QByteArray& className, const QRect& rect, WindowId parent = 0);
    void removeWindow(WindowId window); // and its children
    const Window* window(WindowId id) const;
    QByteArray textOf(WindowId id) const { return window(id) ? window(id)->title : QByteArray(); }

    void prepare() override { ++prepared; }
    WindowId windowAt(QPoint screenPos) override;
    QByteArray className(WindowId window) override;
    WindowId parent(WindowId window) override;
    QByteArray title(WindowId window) override;
    QRect windowRect(WindowId window) override;
    WindowId findTopLevel(const QByteArray& title) override;
    bool setText(WindowId window, const char* text) override;
    void setDeadline(QDeadlineTimer deadline) override;
    bool timedOut() const override { return m_timedOut; }

    QList<TextSet> textsSet;
    int prepared = 0;
    QList<WindowId> hung;
    QDeadlineTimer deadline{QDeadlineTimer::Forever}; // the last one set

private:
    WindowId deepestAt(WindowId within, QPoint screenPos) const;
    // False (and timed out) when the call cannot be answered.
    bool answers(WindowId window);
    bool m_timedOut = false;

    QList<Window> m_windows;
    WindowId m_nextId = 0x100;
};
