/*
 * Points at a SystemClock until install swaps in another clock; nullptr restores it.
 */
#include "Clock.h"

namespace {
SystemClock g_system;
Clock* g_clock = &g_system;
}  // namespace

Clock& Clock::current()
{
    return *g_clock;
}

void Clock::install(Clock* clock)
{
    g_clock = clock ? clock : &g_system;
}
