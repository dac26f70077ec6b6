#include "Win32WindowSystem.h"

#include <windows.h>

namespace {
HWND handle(WindowId window)
{
    return reinterpret_cast<HWND>(static_cast<quintptr>(window));
}

WindowId idOf(HWND window)
{
    return static_cast<WindowId>(reinterpret_cast<quintptr>(window));
}
}  // namespace

WindowId Win32WindowSystem::windowAt(QPoint screenPos)
{
    POINT p{screenPos.x(), screenPos.y()};
    return idOf(WindowFromPoint(p));
}

QByteArray Win32WindowSystem::className(WindowId window)
{
    char buffer[128] = {};  // class names are at most 127 characters here
    const int length = GetClassNameA(handle(window), buffer, sizeof buffer);
    return QByteArray(buffer, length > 0 ? length : 0);
}

WindowId Win32WindowSystem::parent(WindowId window)
{
    return idOf(GetParent(handle(window)));
}

QByteArray Win32WindowSystem::title(WindowId window)
{
    const int length = GetWindowTextLengthA(handle(window));
    if (length <= 0)
        return {};
    QByteArray text(length + 1, '\0');
    const int copied = GetWindowTextA(handle(window), text.data(), length + 1);
    text.resize(copied > 0 ? copied : 0);
    return text;
}

QRect Win32WindowSystem::windowRect(WindowId window)
{
    RECT r;
    if (!GetWindowRect(handle(window), &r))
        return {};
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

WindowId Win32WindowSystem::findTopLevel(const QByteArray& title)
{
    // The title comparison of this call ignores letter case.
    return idOf(FindWindowA(nullptr, title.constData()));
}

bool Win32WindowSystem::setText(WindowId window, const char* text)
{
    // Sent, not posted: returns once the window has handled it. The message ignores its first
    // parameter; 128 is the value always passed with it.
    SendMessageA(handle(window), WM_SETTEXT, 128, reinterpret_cast<LPARAM>(text));
    return true;
}

std::unique_ptr<WindowSystem> createPlatformWindowSystem()
{
    return std::make_unique<Win32WindowSystem>();
}
