#include "WindowStacking.h"

#include <QWidget>
#include <QWindow>

void WindowStacking::setFlagInPlace(QWidget* w, Qt::WindowType flag, bool on)
{
    Qt::WindowFlags flags = w->windowFlags();
    flags.setFlag(flag, on);
    if (flags == w->windowFlags())
        return;
    // QWidget::setWindowFlags() hides the window and makes a new native one; the native window
    // is told directly instead, the widget's record of its flags follows.
    if (QWindow* handle = w->windowHandle()) {
        w->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        w->setWindowFlags(flags);
    }
}

void WindowStacking::setTopmost(QWidget* w, bool on)
{
    setFlagInPlace(w, Qt::WindowStaysOnTopHint, on);
    if (on)
        w->raise();
}

bool WindowStacking::topmost(const QWidget* w)
{
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}
