/*
 * Puts the program's own top-level widgets in front of the platform window layer. A point over one
 * of our windows, and any id carrying OwnBit, is answered from Qt; everything else passes through
 * to the platform. Our windows get ids when first seen and keep them for the overlay's life.
 */
#include "OwnWindowsOverlay.h"

#include "Gbk.h"

#include <QApplication>

OwnWindowsOverlay::OwnWindowsOverlay(WindowSystem& platform) : m_platform(platform) {}

WindowId OwnWindowsOverlay::idOf(QWidget* window)
{
    if (!window)
        return 0;
    // Any child widget maps to its top-level window, so one window has one id. The list only
    // grows, so an index once handed out never moves.
    window = window->window();
    int index = m_widgets.indexOf(window);
    if (index < 0) {
        m_widgets.append(window);
        index = int(m_widgets.size()) - 1;
    }
    return OwnBit | WindowId(index);
}

QWidget* OwnWindowsOverlay::widgetOf(WindowId window) const
{
    if (!(window & OwnBit))
        return nullptr;
    const auto index = qsizetype(window & ~OwnBit);
    // A widget destroyed since leaves a null QPointer in its slot, so its id then gives nullptr,
    // as does an index past the list.
    return index < m_widgets.size() ? m_widgets.at(index).data() : nullptr;
}

WindowId OwnWindowsOverlay::windowAt(QPoint screenPos)
{
    // Our windows are asked first, since the platform layer may not see them and would report the
    // window behind.
    if (QWidget* own = QApplication::topLevelAt(screenPos))
        return idOf(own);
    return m_platform.windowAt(screenPos);
}

QByteArray OwnWindowsOverlay::className(WindowId window)
{
    if (window & OwnBit) {
        const QWidget* w = widgetOf(window);
        return w ? QByteArray(w->metaObject()->className()) : QByteArray();
    }
    return m_platform.className(window);
}

WindowId OwnWindowsOverlay::parent(WindowId window)
{
    // Our windows are always top-level, so they have no parent.
    return (window & OwnBit) ? 0 : m_platform.parent(window);
}

QByteArray OwnWindowsOverlay::title(WindowId window)
{
    if (window & OwnBit) {
        const QWidget* w = widgetOf(window);
        return w ? Gbk::fromUnicode(w->windowTitle()) : QByteArray();
    }
    return m_platform.title(window);
}

QRect OwnWindowsOverlay::windowRect(WindowId window)
{
    if (window & OwnBit) {
        const QWidget* w = widgetOf(window);
        return w ? w->frameGeometry() : QRect();
    }
    return m_platform.windowRect(window);
}

WindowId OwnWindowsOverlay::findTopLevel(const QByteArray& title)
{
    // Another application's window is what a target names; ours are refused when recording.
    return m_platform.findTopLevel(title);
}

bool OwnWindowsOverlay::setText(WindowId window, const char* text)
{
    // Our own windows never receive a fill.
    return (window & OwnBit) ? false : m_platform.setText(window, text);
}
