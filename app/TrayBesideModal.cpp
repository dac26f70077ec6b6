#include "TrayBesideModal.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {
bool isIconWindow(const QObject* o)
{
    return o->isWidgetType() && qstrcmp(o->metaObject()->className(), "QSystemTrayIconSys") == 0;
}
}  // namespace

TrayBesideModal::TrayBesideModal(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    if (QWidget* icon = iconWindow())
        unblock(icon);
}

bool TrayBesideModal::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && isIconWindow(watched))
        unblock(static_cast<QWidget*>(watched));
    return false;
}

QWidget* TrayBesideModal::iconWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isIconWindow(w))
            return w;
    return nullptr;
}

bool TrayBesideModal::unblocked(const QWidget* iconWindow)
{
    const QWindow* handle = iconWindow->windowHandle();
    return handle && handle->type() == Qt::Popup;
}

void TrayBesideModal::unblock(QWidget* iconWindow)
{
    // Only the native window's kind changes (in place: the tray host keeps the window it docked);
    // the widget stays an ordinary window for Qt's widget code.
    QWindow* handle = iconWindow->windowHandle();
    if (!handle || handle->type() == Qt::Popup)
        return;
    handle->setFlags((handle->flags() & ~Qt::WindowType_Mask) | Qt::Popup | Qt::FramelessWindowHint |
                     Qt::BypassWindowManagerHint);
}
