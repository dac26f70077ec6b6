#include "AtspiWindowSystem.h"

#include "AtspiCalls.h"
#include "Gbk.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <atspi/atspi.h>
#include <unistd.h>

namespace {
// Handles kept at most; beyond this all are released at the next search (ids are never reused, so
// old ones just miss).
constexpr int HandleLimit = 4096;
constexpr int DepthLimit = 64;
} // namespace

using namespace AtspiCalls;

AtspiWindowSystem::AtspiWindowSystem() = default;

AtspiWindowSystem::~AtspiWindowSystem()
{
    releaseAll();
}

bool AtspiWindowSystem::enableSessionAccessibility(QString* error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (error)
            *error = bus.lastError().message();
        return false;
    }
    QDBusMessage set =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = bus.call(set, QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error)
            *error = reply.errorMessage();
        return false;
    }
    return true;
}

void AtspiWindowSystem::prepare()
{
    if (m_state != State::Unknown)
        return;
    // Without a session bus there is no accessibility bus either; never let the bus library try to
    // launch one of its own.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        m_state = State::Unavailable;
        return;
    }
    // A failure here leaves the applications that are already on the bus reachable: go on.
    enableSessionAccessibility();
    // The bus library connects once per process and answers "already done" to any later try, even
    // after a failed first one: remember how that first try went.
    static const bool connected = [] {
        atspi_set_timeout(CallTimeoutMs, CallTimeoutMs);
        const int rc = atspi_init(); // 1: another part of the process connected it before
        return rc == 0 || rc == 1;
    }();
    m_state = connected ? State::Ready : State::Unavailable;
}

WindowId AtspiWindowSystem::idOf(AtspiAccessible* a)
{
    if (!a)
        return 0;
    if (const auto it = m_ids.constFind(a); it != m_ids.cend()) {
        g_object_unref(a); // the table already holds a reference
        return it.value();
    }
    const WindowId id = m_nextId++;
    m_accessibles.insert(id, a);
    m_ids.insert(a, id);
    return id;
}

AtspiAccessible* AtspiWindowSystem::accessible(WindowId window) const
{
    return m_accessibles.value(window, nullptr);
}

void AtspiWindowSystem::releaseAll()
{
    for (AtspiAccessible* a : std::as_const(m_accessibles))
        g_object_unref(a);
    m_accessibles.clear();
    m_ids.clear();
}

// visit(AtspiAccessible* topLevel) -> bool (true: stop). A visitor that keeps the object takes a
// reference of its own.
template <typename Visit> void AtspiWindowSystem::forEachTopLevel(Visit visit)
{
    // Every search starts a new look at the desktop: the handles of earlier ones may go then, never
    // in the middle of reading one window and its parents.
    if (m_accessibles.size() >= HandleLimit)
        releaseAll();
    prepare();
    if (m_state != State::Ready)
        return;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return;
    const guint ownPid = static_cast<guint>(getpid());
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, &error);
    bool stop = failed(error);
    for (int i = 0; !stop && i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (failed(error) || !app)
            continue;
        const guint pid = atspi_accessible_get_process_id(app, &error);
        if (failed(error) || pid == ownPid) {
            g_object_unref(app);
            continue;
        }
        // Nothing here listens for change events: read every answer fresh from the application.
        atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
        const int windows = atspi_accessible_get_child_count(app, &error);
        for (int j = 0; !failed(error) && !stop && j < windows; ++j) {
            AtspiAccessible* top = atspi_accessible_get_child_at_index(app, j, &error);
            if (failed(error) || !top)
                continue;
            stop = visit(top);
            g_object_unref(top);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
}

WindowId AtspiWindowSystem::windowAt(QPoint p)
{
    // Top-level windows carry no stacking order on the bus: the active one wins, otherwise the
    // last one listed that covers the point.
    AtspiAccessible* best = nullptr;
    forEachTopLevel([&](AtspiAccessible* top) {
        if (!hasState(top, ATSPI_STATE_SHOWING) || !screenExtents(top).contains(p))
            return false;
        if (best)
            g_object_unref(best);
        best = static_cast<AtspiAccessible*>(g_object_ref(top));
        return hasState(top, ATSPI_STATE_ACTIVE);
    });
    if (!best)
        return 0;

    AtspiAccessible* current = best;
    for (int depth = 0; depth < DepthLimit; ++depth) {
        AtspiComponent* component = atspi_accessible_get_component_iface(current);
        if (!component)
            break;
        GError* error = nullptr;
        AtspiAccessible* child =
            atspi_component_get_accessible_at_point(component, p.x(), p.y(), ATSPI_COORD_TYPE_SCREEN, &error);
        g_object_unref(component);
        if (failed(error) || !child)
            break;
        if (child == current) {
            g_object_unref(child);
            break;
        }
        g_object_unref(current);
        current = child;
    }
    return idOf(current);
}

QByteArray AtspiWindowSystem::className(WindowId window)
{
    AtspiAccessible* a = accessible(window);
    if (!a)
        return {};
    GError* error = nullptr;
    QString name = takeUtf8(atspi_accessible_get_role_name(a, &error));
    if (failed(error))
        return {};
    // Toolkits that tell their own class of the object add it after the role.
    if (GHashTable* attributes = atspi_accessible_get_attributes(a, &error)) {
        if (const auto* cls = static_cast<const gchar*>(g_hash_table_lookup(attributes, "class")))
            name += QLatin1Char(':') + QString::fromUtf8(cls);
        g_hash_table_unref(attributes);
    }
    failed(error);
    return Gbk::fromUnicode(name);
}

WindowId AtspiWindowSystem::parent(WindowId window)
{
    AtspiAccessible* a = accessible(window);
    if (!a)
        return 0;
    GError* error = nullptr;
    AtspiAccessible* p = atspi_accessible_get_parent(a, &error);
    if (failed(error) || !p)
        return 0;
    const AtspiRole role = atspi_accessible_get_role(p, &error);
    // The application (and the desktop above it) are not windows: a child of one is top-level.
    if (failed(error) || role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME) {
        g_object_unref(p);
        return 0;
    }
    return idOf(p);
}

QByteArray AtspiWindowSystem::title(WindowId window)
{
    AtspiAccessible* a = accessible(window);
    if (!a)
        return {};
    GError* error = nullptr;
    const QString name = takeUtf8(atspi_accessible_get_name(a, &error));
    return failed(error) ? QByteArray() : Gbk::fromUnicode(name);
}

QRect AtspiWindowSystem::windowRect(WindowId window)
{
    AtspiAccessible* a = accessible(window);
    return a ? screenExtents(a) : QRect();
}

WindowId AtspiWindowSystem::findTopLevel(const QByteArray& title)
{
    const QString wanted = Gbk::toUnicode(title);
    AtspiAccessible* found = nullptr;
    forEachTopLevel([&](AtspiAccessible* top) {
        GError* error = nullptr;
        const QString name = takeUtf8(atspi_accessible_get_name(top, &error));
        if (failed(error) || name.compare(wanted, Qt::CaseInsensitive) != 0)
            return false;
        found = static_cast<AtspiAccessible*>(g_object_ref(top));
        return true;
    });
    return idOf(found);
}

bool AtspiWindowSystem::setText(WindowId window, const char* text)
{
    AtspiAccessible* a = accessible(window);
    if (!a)
        return false;
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(a);
    if (!editable)
        return false; // not an input box: nothing can receive the text
    GError* error = nullptr;
    const QByteArray utf8 = Gbk::toUnicode(QByteArray(text)).toUtf8();
    // The call returns once the application has replied, i.e. handled the new text.
    const gboolean ok = atspi_editable_text_set_text_contents(editable, utf8.constData(), &error);
    g_object_unref(editable);
    return !failed(error) && ok;
}

std::unique_ptr<WindowSystem> createPlatformWindowSystem()
{
    return std::make_unique<AtspiWindowSystem>();
}
