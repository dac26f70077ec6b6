#pragma once
#include "WindowSystem.h"

#include <QHash>

typedef struct _AtspiAccessible AtspiAccessible;

/// Other applications' windows on a Linux desktop, reached over the accessibility bus. A top-level
/// window is an accessible frame (or window, dialog, filler: matched by title, not by role) of an
/// application; the window at a point is the deepest accessible there; class names are roles.
/// The program's own process is left out: it answers the bus on the same thread that would wait
/// for the answer. Without a session bus every operation finds nothing, at once.
class AtspiWindowSystem final : public WindowSystem {
public:
    /// Milliseconds any one call on the bus may take before it is given up.
    static constexpr int CallTimeoutMs = 3000;

    AtspiWindowSystem();
    ~AtspiWindowSystem() override;
    AtspiWindowSystem(const AtspiWindowSystem&) = delete;
    AtspiWindowSystem& operator=(const AtspiWindowSystem&) = delete;

    /// Switches the session's accessibility on (so that applications started from now on show
    /// themselves on the bus) and connects to the bus. Done once.
    void prepare() override;
    WindowId windowAt(QPoint screenPos) override;
    QByteArray className(WindowId window) override;
    WindowId parent(WindowId window) override;
    QByteArray title(WindowId window) override;
    QRect windowRect(WindowId window) override;
    WindowId findTopLevel(const QByteArray& title) override;
    bool setText(WindowId window, const char* text) override;

    /// Whether the bus could be reached at the last prepare().
    bool isAvailable() const { return m_state == State::Ready; }
    /// Sets the session's accessibility switch; false when the session bus does not answer.
    static bool enableSessionAccessibility(QString* error = nullptr);

private:
    enum class State { Unknown, Ready, Unavailable };
    template <typename Visit> void forEachTopLevel(Visit visit);
    WindowId idOf(AtspiAccessible* accessible); // takes over the reference
    AtspiAccessible* accessible(WindowId window) const;
    void releaseAll();

    State m_state = State::Unknown;
    QHash<WindowId, AtspiAccessible*> m_accessibles;
    QHash<AtspiAccessible*, WindowId> m_ids;
    WindowId m_nextId = 1;
};
