#pragma once
#include "WindowSystem.h"

#include <QList>
#include <QPointer>
#include <QWidget>

/// The program's own top-level windows laid over the platform's desktop. The platform layer may
/// not see them (the accessibility bus leaves our own process out), yet a marker dropped on one of
/// them must be found there and not on the window behind it. Our widgets have no native children,
/// so the window at a point inside one of them is that top-level window itself.
class OwnWindowsOverlay final : public WindowSystem {
public:
    explicit OwnWindowsOverlay(WindowSystem& platform);

    /// The id under which a top-level widget of ours is known.
    WindowId idOf(QWidget* window);
    /// The widget behind an id of ours; nullptr for a platform window.
    QWidget* widgetOf(WindowId window) const;

    void prepare() override { m_platform.prepare(); }
    WindowId windowAt(QPoint screenPos) override;
    QByteArray className(WindowId window) override;
    WindowId parent(WindowId window) override;
    QByteArray title(WindowId window) override;
    QRect windowRect(WindowId window) override;
    WindowId findTopLevel(const QByteArray& title) override;
    bool setText(WindowId window, const char* text) override;
    void setDeadline(QDeadlineTimer deadline) override { m_platform.setDeadline(deadline); }
    bool timedOut() const override { return m_platform.timedOut(); }

private:
    static constexpr WindowId OwnBit = WindowId(1) << 62;
    WindowSystem& m_platform;
    QList<QPointer<QWidget>> m_widgets;
};
