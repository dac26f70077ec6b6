#include "AdminGate.h"

namespace {
// The one gate is a function-local static built on first use; until install runs it is empty, and
// pass returns true.
AdminGate::Gate& installed()
{
    static AdminGate::Gate gate;
    return gate;
}
}  // namespace

namespace AdminGate {
bool pass(const QString& action)
{
    const Gate& gate = installed();
    return !gate || gate(action);
}

void install(Gate gate)
{
    installed() = std::move(gate);
}
}  // namespace AdminGate
