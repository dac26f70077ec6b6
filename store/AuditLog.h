#pragma once
#include "RecordSource.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;

/// One row of the audit log: who did what to the personal data, when.
struct AuditEntry {
    qint64 id = 0;
    QString time;  // "yyyy-MM-dd hh:mm:ss"
    QString station;
    QString action;
    QString detail;
};

/// Which rows to show: days from and to (both included; an invalid date leaves that side open),
/// and one action (empty: all).
struct AuditFilter {
    QDate from;
    QDate to;
    QString action;
};

/// The table AuditLog in the card database. Rows are only ever added: triggers in the file refuse
/// every UPDATE and DELETE, whoever sends them.
class AuditLog {
public:
    explicit AuditLog(RecordSource source) : m_source(std::move(source)) {}

    /// Creates the table and its triggers where they are missing (older files).
    static bool ensureTable(QSqlDatabase& db);

    /// Adds a row stamped with this computer's name and time at ("yyyy-MM-dd hh:mm:ss"; empty: the
    /// clock's time now). *busy tells a row refused only because another connection holds the
    /// file's write lock (a purge): it can be added later.
    bool append(const QString& action, const QString& detail, QString* error = nullptr, const QString& at = {},
                bool* busy = nullptr) const;
    /// The rows that pass the filter, newest first.
    bool entries(const AuditFilter& filter, QList<AuditEntry>* rows, QString* error = nullptr) const;
    /// The actions that occur in the log, in order, for the filter's choice.
    QStringList actions() const;

private:
    RecordSource m_source;
};
