#pragma once
#include <QString>

#include <functional>

/// Asks for the administrator password before a guarded action opens (the query window, setup,
/// backups, exports, prepared reports). The program installs its gate at start; without one, and
/// while no password is set, every action passes. Reading, showing, storing and filling never ask.
namespace AdminGate {
/// Receives what is about to open ("数据查询", "数据导出", ...); true lets it open.
using Gate = std::function<bool(const QString& action)>;
bool pass(const QString& action);
/// An empty gate lets everything pass again.
void install(Gate gate);
}  // namespace AdminGate
