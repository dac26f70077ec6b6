#pragma once
#include <Qt>

class QWidget;

/// Window flags changed on showing windows without re-creating their native windows: a re-created
/// window gets a new id, loses its place with the window manager, and a modal dialog's run ends.
class WindowStacking {
public:
    /// One flag on or off; a window that shows keeps its native window, its place and its modality.
    static void setFlagInPlace(QWidget* w, Qt::WindowType flag, bool on);
    /// Stays-on-top on or off; put on top, the window is raised too.
    static void setTopmost(QWidget* w, bool on);
    static bool topmost(const QWidget* w);
};
