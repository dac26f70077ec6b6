#pragma once
#include "WindowSystem.h"

#include <QHash>
#include <QString>
#include <QVariant>

/// Other applications' windows on a Linux desktop, reached over the accessibility bus (AT-SPI). A
/// top-level window is an accessible frame (or window, dialog, filler: matched by title, not by
/// role) of an application; the window at a point is the deepest accessible there; class names are
/// the toolkit and the role ("GTK text", "Qt text").
///
/// The bus is spoken to directly through a D-Bus connection of our own, served by the D-Bus
/// library's own thread: no accessibility event is ever received, and nothing of the bus is handled
/// on the program's event loop, so a call can never wait on a dispatch it is inside of. Each call
/// is a request with a bounded wait: at most until the deadline (setDeadline), or CallTimeoutMs
/// without one; an application that does not answer by then costs no more. The program's own
/// process is left out: it answers the bus on the thread that waits for the answer. Without a
/// session bus every operation finds nothing, at once.
class AtspiWindowSystem final : public WindowSystem {
public:
    /// Milliseconds one call on the bus may take without a deadline.
    static constexpr int CallTimeoutMs = 2000;

    AtspiWindowSystem();
    ~AtspiWindowSystem() override;
    AtspiWindowSystem(const AtspiWindowSystem&) = delete;
    AtspiWindowSystem& operator=(const AtspiWindowSystem&) = delete;

    /// Switches the session's accessibility on (so that applications started from now on show
    /// themselves on the bus) and connects to the accessibility bus. Done once.
    void prepare() override;
    WindowId windowAt(QPoint screenPos) override;
    QByteArray className(WindowId window) override;
    WindowId parent(WindowId window) override;
    QByteArray title(WindowId window) override;
    QRect windowRect(WindowId window) override;
    WindowId findTopLevel(const QByteArray& title) override;
    bool setText(WindowId window, const char* text) override;
    void setDeadline(QDeadlineTimer deadline) override;
    bool timedOut() const override { return m_timedOut; }

    /// Whether the bus could be reached at the last prepare().
    bool isAvailable() const { return m_state == State::Ready; }
    /// Sets the session's accessibility switch; false when the session bus does not answer.
    static bool enableSessionAccessibility(QString* error = nullptr);

    /// An object on the bus: the application's connection and the object's path.
    struct Ref {
        QString service;
        QString path;
        bool isNull() const;
        bool operator==(const Ref&) const = default;
    };

private:
    enum class State { Unknown, Ready, Unavailable };
    // One call; its reply's arguments, or an empty list on any failure (a late answer also sets
    // timedOut()).
    QList<QVariant> call(const Ref& object, const QString& interface, const QString& method,
                         const QList<QVariant>& args = {});
    QVariant property(const Ref& object, const QString& interface, const QString& name);
    Ref refCall(const Ref& object, const QString& interface, const QString& method, const QList<QVariant>& args = {});
    int childCount(const Ref& object);
    Ref childAt(const Ref& object, int index);
    quint64 states(const Ref& object);
    QRect extents(const Ref& object);
    template <typename Visit> void forEachTopLevel(Visit visit);
    WindowId idOf(const Ref& object);
    Ref ref(WindowId window) const { return m_refs.value(window); }

    State m_state = State::Unknown;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    bool m_timedOut = false;
    QHash<WindowId, Ref> m_refs;
    QHash<QString, WindowId> m_ids;  // service + path
    WindowId m_nextId = 1;
};
