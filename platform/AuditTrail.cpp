/*
 * Holds one sink for the whole process; record forwards to it, or drops the entry while the sink
 * is empty.
 */
#include "AuditTrail.h"

namespace {
AuditTrail::Sink& installed()
{
    static AuditTrail::Sink sink;
    return sink;
}
}  // namespace

namespace AuditTrail {
void record(const QString& action, const QString& detail)
{
    if (const Sink& sink = installed())
        sink(action, detail);
}

void install(Sink sink)
{
    installed() = std::move(sink);
}
}  // namespace AuditTrail
