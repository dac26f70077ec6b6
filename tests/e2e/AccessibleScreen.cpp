/*
 * Reads the widgets of another process's top-level window from the AT-SPI accessibility bus.
 * widgets looks for the application whose process id matches, then for a top-level child whose
 * name equals the title. collect walks that child depth-first and records the role, name, text,
 * screen box, window-relative box and showing state of each node. enable has to run before the
 * program starts so that the program joins the bus.
 */
#include "AccessibleScreen.h"

#include "AtspiCalls.h"
#include "AtspiWindowSystem.h"

#include <atspi/atspi.h>

using namespace AtspiCalls;

namespace {
// This value is passed as both timeouts of the bus library, so a program that does not answer
// stalls a call for at most 3 s.
constexpr int CallTimeoutMs = 3000;
// collect returns without appending anything when it is called with a depth above 16.
constexpr int DepthLimit = 16;

QString textOf(AtspiAccessible* a)
{
    AtspiText* text = atspi_accessible_get_text_iface(a);
    if (!text)
        return {};
    GError* error = nullptr;
    const int count = atspi_text_get_character_count(text, &error);
    QString s;
    if (!failed(error) && count > 0) {
        // Characters 0 to count make up the whole contents. On an error the partial string is
        // dropped.
        s = takeUtf8(atspi_text_get_text(text, 0, count, &error));
        if (failed(error))
            s.clear();
    }
    g_object_unref(text);
    return s;
}

void collect(AtspiAccessible* parent, QPoint origin, int depth, QList<ShownWidget>* out)
{
    GError* error = nullptr;
    // The count is asked for before the depth test, so both a failing node and one that is too
    // deep end their branch.
    const int count = atspi_accessible_get_child_count(parent, &error);
    if (failed(error) || depth > DepthLimit)
        return;
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, i, &error);
        if (failed(error) || !child)
            continue;
        ShownWidget w;
        w.role = takeUtf8(atspi_accessible_get_role_name(child, &error));
        failed(error);
        w.name = takeUtf8(atspi_accessible_get_name(child, &error));
        failed(error);
        w.text = textOf(child);
        w.screenBox = screenExtents(child);
        // With the window's inside at (100, 50), a widget at screen (365, 541) gets the box (265,
        // 491).
        w.box = w.screenBox.translated(-origin);
        w.showing = hasState(child, ATSPI_STATE_SHOWING);
        out->append(w);
        // Each child comes right after its parent in the list, which gives a depth-first preorder.
        collect(child, origin, depth + 1, out);
        g_object_unref(child);
    }
}
}  // namespace

bool AccessibleScreen::enable(QString* error)
{
    // The same switch the program's target fill throws.
    return AtspiWindowSystem::enableSessionAccessibility(error);
}

QList<ShownWidget> AccessibleScreen::widgets(qint64 pid, const QString& title)
{
    // The bus library connects once per process: 1 means an earlier call did.
    static const bool connected = [] {
        atspi_set_timeout(CallTimeoutMs, CallTimeoutMs);
        const int rc = atspi_init();
        return rc == 0 || rc == 1;
    }();
    QList<ShownWidget> found;
    if (!connected)
        return found;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return found;
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, &error);
    // The search stops at the first application and window that yield any widget. A matching
    // window without children lets the search go on.
    for (int i = 0; !failed(error) && i < apps && found.isEmpty(); ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (failed(error) || !app)
            continue;
        const guint appPid = atspi_accessible_get_process_id(app, &error);
        if (!failed(error) && appPid == static_cast<guint>(pid)) {
            // No event loop here keeps a cache up to date: every answer comes fresh from the program.
            atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
            const int windows = atspi_accessible_get_child_count(app, &error);
            for (int j = 0; !failed(error) && j < windows && found.isEmpty(); ++j) {
                AtspiAccessible* top = atspi_accessible_get_child_at_index(app, j, &error);
                if (failed(error) || !top)
                    continue;
                const QString name = takeUtf8(atspi_accessible_get_name(top, &error));
                if (!failed(error) && name == title)
                    collect(top, screenExtents(top).topLeft(), 0, &found);
                g_object_unref(top);
            }
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}
