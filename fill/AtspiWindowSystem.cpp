/*
 * Finds and fills other applications' windows over the AT-SPI accessibility bus, using plain D-Bus
 * calls on a private connection. prepare() runs once and decides whether any later call goes out
 * at all. call() is the single path to the bus: it bounds each wait by the deadline and flags
 * timeouts. Bus objects are (service, path) refs that get numeric WindowIds through m_refs and
 * m_ids. forEachTopLevel walks the desktop's applications and their windows, and the window
 * queries build on it and on ref() lookups.
 */
#include "AtspiWindowSystem.h"

#include "Gbk.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>

#include <atspi/atspi-constants.h>
#include <unistd.h>

namespace {
// Handles kept at most; beyond this all are released at the next search (ids are never reused, so
// old ones just miss).
constexpr int HandleLimit = 4096;
// Bounds the descent through GetAccessibleAtPoint in windowAt. An accessible tree that keeps
// answering the same point with new objects stops after 64 steps.
constexpr int DepthLimit = 64;

const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString ComponentInterface = QStringLiteral("org.a11y.atspi.Component");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString NullPath = QStringLiteral("/org/a11y/atspi/null");
// Name of the private connection that prepare() registers and each call() looks up again; all
// instances share it.
const QString ConnectionName = QStringLiteral("idvera-accessibility-bus");

// Reads an AT-SPI object reference, a (so) structure of bus name and object path, from a reply
// value. Anything that is not a marshalled structure yields a null Ref.
AtspiWindowSystem::Ref refFrom(const QVariant& value)
{
    AtspiWindowSystem::Ref ref;
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return ref;
    const auto arg = value.value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::StructureType)
        return ref;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> ref.service >> path;
    arg.endStructure();
    ref.path = path.path();
    return ref;
}

// Reply values may arrive still marshalled as a QDBusArgument or already as plain values; both
// forms are turned into T here.
template <typename T> T cast(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<T>(value.value<QDBusArgument>());
    return value.value<T>();
}
}  // namespace

bool AtspiWindowSystem::Ref::isNull() const
{
    // The AT-SPI null path is how the bus says "no object", so it counts as null, like an empty
    // service or path.
    return service.isEmpty() || path.isEmpty() || path == NullPath;
}

AtspiWindowSystem::AtspiWindowSystem() = default;
AtspiWindowSystem::~AtspiWindowSystem() = default;

bool AtspiWindowSystem::enableSessionAccessibility(QString* error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (error)
            *error = bus.lastError().message();
        return false;
    }
    // Sets the IsEnabled property of org.a11y.Status on the bus launcher through the standard
    // Properties interface. The value is wrapped in a QDBusVariant so that it goes out as a
    // variant.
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
    // Setting Unavailable first means every early return below leaves the layer switched off for
    // good. Only a connected bus turns it Ready.
    m_state = State::Unavailable;
    // Without a session bus there is no accessibility bus either.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS"))
        return;
    // A failure here leaves the applications that are already on the bus reachable: go on.
    enableSessionAccessibility();
    // AT_SPI_BUS_ADDRESS, when set, names the accessibility bus directly. Otherwise the launcher
    // on the session bus is asked for its address, and a missing or empty reply leaves the state
    // Unavailable.
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, CallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        address = reply.arguments().constFirst().toString();
    }
    // One connection for the process, shared by every instance; it lives until the process ends.
    if (QDBusConnection::connectToBus(address, ConnectionName).isConnected())
        m_state = State::Ready;
}

void AtspiWindowSystem::setDeadline(QDeadlineTimer deadline)
{
    m_deadline = deadline;
    // An unbounded deadline keeps the previous timedOut() flag; only a new bound starts clean.
    if (!deadline.isForever())
        m_timedOut = false;
}

QList<QVariant> AtspiWindowSystem::call(const Ref& object, const QString& interface, const QString& method,
                                        const QList<QVariant>& args)
{
    prepare();
    if (m_state != State::Ready || object.isNull())
        return {};
    // The wait is the smaller of the time left and CallTimeoutMs: with 500 ms left a call waits
    // 500 ms, with 5000 ms left it waits 2000 ms. A deadline already passed costs no call at all
    // and marks the timeout.
    int wait = CallTimeoutMs;
    if (!m_deadline.isForever()) {
        const qint64 left = m_deadline.remainingTime();
        if (left <= 0) {
            m_timedOut = true;
            return {};
        }
        wait = int(qMin<qint64>(left, CallTimeoutMs));
    }
    QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(args);
    // Blocks without running the event loop; the connection is served on the D-Bus library's thread.
    const QDBusMessage reply = QDBusConnection(ConnectionName).call(message, QDBus::Block, wait);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply.arguments();
    // Only the no-reply and timeout error names count as an unanswered call. Any other error, such
    // as an unknown interface, is a plain failure and leaves timedOut() alone.
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
        error == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        m_timedOut = true;
    return {};
}

QVariant AtspiWindowSystem::property(const Ref& object, const QString& interface, const QString& name)
{
    const QList<QVariant> reply =
        call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
    // Properties.Get answers with a variant, whose content is unwrapped here. An empty reply gives
    // an invalid QVariant, which title() and findTopLevel check for.
    return reply.isEmpty() ? QVariant() : reply.constFirst().value<QDBusVariant>().variant();
}

AtspiWindowSystem::Ref AtspiWindowSystem::refCall(const Ref& object, const QString& interface, const QString& method,
                                                  const QList<QVariant>& args)
{
    const QList<QVariant> reply = call(object, interface, method, args);
    return reply.isEmpty() ? Ref() : refFrom(reply.constFirst());
}

int AtspiWindowSystem::childCount(const Ref& object)
{
    return property(object, AccessibleInterface, QStringLiteral("ChildCount")).toInt();
}

AtspiWindowSystem::Ref AtspiWindowSystem::childAt(const Ref& object, int index)
{
    return refCall(object, AccessibleInterface, QStringLiteral("GetChildAtIndex"), {index});
}

quint64 AtspiWindowSystem::states(const Ref& object)
{
    const QList<QVariant> reply = call(object, AccessibleInterface, QStringLiteral("GetState"));
    if (reply.isEmpty())
        return 0;
    // GetState returns the state set as two 32-bit words, low word first. They are joined so that
    // state number n is bit n; for example, state 34 is bit 2 of the second word. Fewer than two
    // words count as no states.
    const auto words = cast<QList<uint>>(reply.constFirst());
    return words.size() < 2 ? 0 : quint64(words[0]) | quint64(words[1]) << 32;
}

QRect AtspiWindowSystem::extents(const Ref& object)
{
    const QList<QVariant> reply =
        call(object, ComponentInterface, QStringLiteral("GetExtents"), {uint(ATSPI_COORD_TYPE_SCREEN)});
    // GetExtents answers with an (iiii) structure. A zero or negative width or height gives a null
    // rectangle, which callers treat as no window.
    if (reply.isEmpty() || reply.constFirst().userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const auto arg = reply.constFirst().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    arg.beginStructure();
    arg >> x >> y >> width >> height;
    arg.endStructure();
    return width > 0 && height > 0 ? QRect(x, y, width, height) : QRect();
}

WindowId AtspiWindowSystem::idOf(const Ref& object)
{
    if (object.isNull())
        return 0;
    // The key joins service and path, so the same bus object gets back the same id until the
    // handles are released. Ids start at 1, so 0 stays free for "none".
    const QString key = object.service + QLatin1Char('\n') + object.path;
    if (const auto it = m_ids.constFind(key); it != m_ids.cend())
        return it.value();
    const WindowId id = m_nextId++;
    m_refs.insert(id, object);
    m_ids.insert(key, id);
    return id;
}

// visit(const Ref& topLevel) -> bool (true: stop).
template <typename Visit> void AtspiWindowSystem::forEachTopLevel(Visit visit)
{
    // Every search starts a new look at the desktop: the handles of earlier ones may go then, never
    // in the middle of reading one window and its parents.
    if (m_refs.size() >= HandleLimit) {
        m_refs.clear();
        m_ids.clear();
    }
    const Ref desktop{QStringLiteral("org.a11y.atspi.Registry"), RootPath};
    const Ref busDaemon{QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")};
    // Our own process is recognised by asking the bus daemon for each application's process id. An
    // application whose id cannot be read is skipped as well.
    const uint ownPid = uint(getpid());
    const int apps = childCount(desktop);
    for (int i = 0; i < apps; ++i) {
        const Ref app = childAt(desktop, i);
        if (app.isNull())
            continue;
        const QList<QVariant> pid = call(busDaemon, QStringLiteral("org.freedesktop.DBus"),
                                         QStringLiteral("GetConnectionUnixProcessID"), {app.service});
        if (pid.isEmpty() || pid.constFirst().toUInt() == ownPid)
            continue;
        const int windows = childCount(app);
        for (int j = 0; j < windows; ++j) {
            const Ref top = childAt(app, j);
            if (!top.isNull() && visit(top))
                return;
        }
    }
}

WindowId AtspiWindowSystem::windowAt(QPoint p)
{
    // Top-level windows carry no stacking order on the bus: the active one wins, otherwise the
    // last one listed that covers the point.
    Ref best;
    // A window counts only if it is showing and its extents hold the point. Each later hit
    // overwrites best, and an active one ends the walk at once.
    forEachTopLevel([&](const Ref& top) {
        const quint64 state = states(top);
        if (!(state & (quint64(1) << ATSPI_STATE_SHOWING)) || !extents(top).contains(p))
            return false;
        best = top;
        return (state & (quint64(1) << ATSPI_STATE_ACTIVE)) != 0;
    });
    if (best.isNull())
        return 0;
    // From the chosen window, the deepest accessible is reached by asking each level for its child
    // at the point. The descent stops when none is there or the same object answers.
    Ref current = best;
    for (int depth = 0; depth < DepthLimit; ++depth) {
        const Ref child = refCall(current, ComponentInterface, QStringLiteral("GetAccessibleAtPoint"),
                                  {p.x(), p.y(), uint(ATSPI_COORD_TYPE_SCREEN)});
        if (child.isNull() || child == current)
            break;
        current = child;
    }
    return idOf(current);
}

QByteArray AtspiWindowSystem::className(WindowId window)
{
    // An unknown or released id gives a null Ref, so every call below returns nothing and the
    // class name comes back empty.
    const Ref a = ref(window);
    const QList<QVariant> role = call(a, AccessibleInterface, QStringLiteral("GetRoleName"));
    if (role.isEmpty())
        return {};
    // The toolkit first, so that an operator tells a GTK box from a Qt one ("GTK text", "Qt text").
    QString toolkit =
        property(Ref{a.service, RootPath}, QStringLiteral("org.a11y.atspi.Application"), QStringLiteral("ToolkitName"))
            .toString();
    if (toolkit == QLatin1String("gtk"))
        toolkit = QStringLiteral("GTK");  // as the operator knows it
    QString name =
        toolkit.isEmpty() ? role.constFirst().toString() : toolkit + QLatin1Char(' ') + role.constFirst().toString();
    // Toolkits that tell their own class of the object add it after the role.
    const QList<QVariant> attributes = call(a, AccessibleInterface, QStringLiteral("GetAttributes"));
    // Attributes arrive as a string-to-string map. A non-empty "class" entry is appended after a
    // colon, so "GTK text" becomes "GTK text:" followed by that class.
    if (!attributes.isEmpty()) {
        const auto map = cast<QMap<QString, QString>>(attributes.constFirst());
        if (const QString cls = map.value(QStringLiteral("class")); !cls.isEmpty())
            name += QLatin1Char(':') + cls;
    }
    return Gbk::fromUnicode(name);
}

WindowId AtspiWindowSystem::parent(WindowId window)
{
    // The Parent property holds an object reference; a null one means the object has no parent.
    const Ref p = refFrom(property(ref(window), AccessibleInterface, QStringLiteral("Parent")));
    if (p.isNull())
        return 0;
    const QList<QVariant> role = call(p, AccessibleInterface, QStringLiteral("GetRole"));
    // The application (and the desktop above it) are not windows: a child of one is top-level.
    if (role.isEmpty())
        return 0;
    const uint r = role.constFirst().toUInt();
    if (r == ATSPI_ROLE_APPLICATION || r == ATSPI_ROLE_DESKTOP_FRAME)
        return 0;
    return idOf(p);
}

QByteArray AtspiWindowSystem::title(WindowId window)
{
    const QVariant name = property(ref(window), AccessibleInterface, QStringLiteral("Name"));
    return name.isValid() ? Gbk::fromUnicode(name.toString()) : QByteArray();
}

QRect AtspiWindowSystem::windowRect(WindowId window)
{
    return extents(ref(window));
}

WindowId AtspiWindowSystem::findTopLevel(const QByteArray& title)
{
    // The GBK title is turned into Unicode and compared case-insensitively with each top-level's
    // name. The first match ends the walk; no match leaves found null, so idOf gives 0.
    const QString wanted = Gbk::toUnicode(title);
    Ref found;
    forEachTopLevel([&](const Ref& top) {
        const QVariant name = property(top, AccessibleInterface, QStringLiteral("Name"));
        if (!name.isValid() || name.toString().compare(wanted, Qt::CaseInsensitive) != 0)
            return false;
        found = top;
        return true;
    });
    return idOf(found);
}

bool AtspiWindowSystem::setText(WindowId window, const char* text)
{
    // Not an input box (no editable text): the call fails and nothing receives the text. The reply
    // comes once the application has handled the new text.
    const QList<QVariant> reply = call(ref(window), QStringLiteral("org.a11y.atspi.EditableText"),
                                       QStringLiteral("SetTextContents"), {Gbk::toUnicode(QByteArray(text))});
    // SetTextContents answers with a boolean. An empty reply, from a failure or a timeout, counts
    // as not filled.
    return !reply.isEmpty() && reply.constFirst().toBool();
}

std::unique_ptr<WindowSystem> createPlatformWindowSystem()
{
    return std::make_unique<AtspiWindowSystem>();
}
