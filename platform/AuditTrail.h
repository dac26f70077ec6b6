#pragma once
#include <QString>

#include <functional>

/// Where the rooms tell what they did with the personal data (an export, a backup, a changed
/// setting). The program installs a sink that adds a row to the audit log; without one nothing
/// is kept.
namespace AuditTrail {
using Sink = std::function<void(const QString& action, const QString& detail)>;
void record(const QString& action, const QString& detail = QString());
/// An empty sink keeps nothing again.
void install(Sink sink);
}  // namespace AuditTrail
