#pragma once
#include "WindowSystem.h"

/// Other applications' windows on Windows, through the user interface's ANSI window calls.
/// A WindowId is the window handle itself. Texts pass in the system's ANSI code page, which is
/// the program's working encoding there, so they are handed over as they are.
class Win32WindowSystem final : public WindowSystem {
public:
    WindowId windowAt(QPoint screenPos) override;
    QByteArray className(WindowId window) override;
    WindowId parent(WindowId window) override;
    QByteArray title(WindowId window) override;
    QRect windowRect(WindowId window) override;
    WindowId findTopLevel(const QByteArray& title) override;
    bool setText(WindowId window, const char* text) override;
};
