/*
 * Keeps an in-memory desktop for the fill tests: windows sit in one list in the order they were
 * added, which is also their stacking order, later ones on top. Each lookup and setText first goes
 * through answers(), which climbs to the top-level ancestor and fails if that window is in hung. A
 * failure sets a timed-out flag, and under a finite deadline every later call then fails until
 * setDeadline installs a new finite deadline.
 */
#include "FakeWindowSystem.h"

#include "Gbk.h"

// The rect is turned into screen coordinates once, when the window is added; a parent of 0 or an
// unknown id leaves it as given.
WindowId FakeWindowSystem::addWindow(const QByteArray& title, const QByteArray& className, const QRect& rect,
                                     WindowId parent)
{
    QRect screenRect = rect;
    if (const Window* p = window(parent))
        screenRect.translate(p->rect.topLeft());
    m_windows.append({m_nextId, parent, title, className, screenRect});
    return m_nextId++;
}

void FakeWindowSystem::removeWindow(WindowId id)
{
    // Children are collected first and removed depth-first before the window itself, so no list is
    // changed while it is being walked.
    QList<WindowId> children;
    for (const Window& w : m_windows) {
        if (w.parent == id)
            children.append(w.id);
    }
    for (WindowId child : children)
        removeWindow(child);
    m_windows.removeIf([id](const Window& w) { return w.id == id; });
}

const FakeWindowSystem::Window* FakeWindowSystem::window(WindowId id) const
{
    for (const Window& w : m_windows) {
        if (w.id == id)
            return &w;
    }
    return nullptr;
}

WindowId FakeWindowSystem::deepestAt(WindowId within, QPoint screenPos) const
{
    // Scans from the last added window, the topmost, and descends into the first child that
    // contains the point; in TestFill, (870,170) goes through the counter at (850,100) to its box
    // at screen (860,160).
    for (auto it = m_windows.crbegin(); it != m_windows.crend(); ++it) {
        if (it->parent == within && it->rect.contains(screenPos))
            return deepestAt(it->id, screenPos);
    }
    return within;
}

void FakeWindowSystem::setDeadline(QDeadlineTimer d)
{
    deadline = d;
    // A Forever deadline leaves the flag alone, so timedOut() still reports how the last bounded
    // run ended.
    if (!d.isForever())
        m_timedOut = false;
}

bool FakeWindowSystem::answers(WindowId id)
{
    if (m_timedOut && !deadline.isForever())
        return false;
    // An unknown id stops the climb at itself.
    WindowId top = id;
    while (const Window* w = window(top)) {
        if (w->parent == 0)
            break;
        top = w->parent;
    }
    if (hung.contains(top)) {
        m_timedOut = true;
        return false;
    }
    return true;
}

WindowId FakeWindowSystem::windowAt(QPoint screenPos)
{
    const WindowId at = deepestAt(0, screenPos);
    return answers(at) ? at : 0;
}

QByteArray FakeWindowSystem::className(WindowId id)
{
    if (!answers(id))
        return {};
    const Window* w = window(id);
    return w ? w->className : QByteArray();
}

WindowId FakeWindowSystem::parent(WindowId id)
{
    if (!answers(id))
        return 0;
    const Window* w = window(id);
    return w ? w->parent : 0;
}

QByteArray FakeWindowSystem::title(WindowId id)
{
    return answers(id) ? textOf(id) : QByteArray();
}

QRect FakeWindowSystem::windowRect(WindowId id)
{
    if (!answers(id))
        return {};
    const Window* w = window(id);
    return w ? w->rect : QRect();
}

WindowId FakeWindowSystem::findTopLevel(const QByteArray& title)
{
    const QString wanted = Gbk::toUnicode(title);
    // Every application is asked in turn until one has the window.
    for (const Window& w : m_windows) {
        // In add order; the first hung application stops the search with 0, even when a later
        // window has the title.
        if (w.parent != 0)
            continue;
        if (!answers(w.id))
            return 0;
        if (Gbk::toUnicode(w.title).compare(wanted, Qt::CaseInsensitive) == 0)
            return w.id;
    }
    return 0;
}

bool FakeWindowSystem::setText(WindowId id, const char* text)
{
    if (!answers(id))
        return false;
    for (Window& w : m_windows) {
        if (w.id == id) {
            w.title = QByteArray(text);
            textsSet.append({id, w.title});
            return true;
        }
    }
    return false;
}
