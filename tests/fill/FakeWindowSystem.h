#pragma once
#include "WindowSystem.h"

#include <QByteArray>
#include <QList>
#include <QRect>

/// A fake desktop: windows with titles, classes, screen rectangles and parents, stacked in the
/// order they were added (later ones on top). It records every text it was asked to set.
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

    QList<TextSet> textsSet;
    int prepared = 0;

private:
    WindowId deepestAt(WindowId within, QPoint screenPos) const;

    QList<Window> m_windows;
    WindowId m_nextId = 0x100;
};
