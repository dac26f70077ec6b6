#pragma once
// Small wrappers over the accessibility bus library's calls, shared by the Linux window layer and
// the tests that look at the program through the same bus.
#include <QRect>
#include <QString>

#include <atspi/atspi.h>

namespace AtspiCalls {

// A failed call on the bus counts as "not found"; its error is dropped here.
inline bool failed(GError*& error)
{
    if (!error)
        return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

inline QString takeUtf8(gchar* text)
{
    const QString s = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return s;
}

inline bool hasState(AtspiAccessible* a, AtspiStateType state)
{
    AtspiStateSet* set = atspi_accessible_get_state_set(a);
    if (!set)
        return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

// The accessible's rectangle on the screen; null when it has none or an empty one.
inline QRect screenExtents(AtspiAccessible* a)
{
    AtspiComponent* component = atspi_accessible_get_component_iface(a);
    if (!component)
        return {};
    GError* error = nullptr;
    AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    if (failed(error) || !r)
        return {};
    const QRect rect(r->x, r->y, r->width, r->height);
    g_free(r);
    return rect.width() > 0 && rect.height() > 0 ? rect : QRect();
}

}  // namespace AtspiCalls
