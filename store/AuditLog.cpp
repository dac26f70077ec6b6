/*
 * Keeps an append-only audit table in the SQL database of m_source. ensureTable creates the table,
 * triggers that abort any update, delete or replacing insert, and an index on Time; append adds
 * one row stamped with a given or current time and the host name; entries lists rows in a date
 * range, optionally for one action, newest first; actions lists the distinct actions for a filter.
 * ensureTable has to have run on a database before the other calls can find the table.
 */
#include "AuditLog.h"

#include "Clock.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

namespace {
const char* const CreateAuditLogSql =
    "CREATE TABLE IF NOT EXISTS AuditLog (Id INTEGER PRIMARY KEY AUTOINCREMENT, Time TEXT NOT NULL, "
    "Station TEXT, Action TEXT NOT NULL, Detail TEXT)";
const char* const CreateNoUpdateSql = "CREATE TRIGGER IF NOT EXISTS AuditLogNoUpdate BEFORE UPDATE ON AuditLog "
                                      "BEGIN SELECT RAISE(ABORT, 'the audit log is append-only'); END";
const char* const CreateNoDeleteSql = "CREATE TRIGGER IF NOT EXISTS AuditLogNoDelete BEFORE DELETE ON AuditLog "
                                      "BEGIN SELECT RAISE(ABORT, 'the audit log is append-only'); END";
// INSERT OR REPLACE would delete the old row without the delete trigger firing.
const char* const CreateNoReplaceSql = "CREATE TRIGGER IF NOT EXISTS AuditLogNoReplace BEFORE INSERT ON AuditLog "
                                       "WHEN NEW.Id IS NOT NULL AND EXISTS (SELECT 1 FROM AuditLog WHERE Id = NEW.Id) "
                                       "BEGIN SELECT RAISE(ABORT, 'the audit log is append-only'); END";
// Serves the Time range test in SelectSql.
const char* const CreateTimeIndexSql = "CREATE INDEX IF NOT EXISTS AuditLogTime ON AuditLog (Time)";
const char* const InsertSql = "INSERT INTO AuditLog (Time, Station, Action, Detail) VALUES (?,?,?,?)";
// The action is bound twice: an empty one makes the first test true for every row, while "Login"
// makes it false and keeps only Login rows.
const char* const SelectSql =
    "SELECT Id, Time, Station, Action, Detail FROM AuditLog WHERE Time >= ? AND Time < ? AND (? = '' OR Action = ?) "
    "ORDER BY Id DESC";
const char* const ActionsSql = "SELECT DISTINCT Action FROM AuditLog ORDER BY Action";

// Copies the query's last error into error when given and returns false, so callers can return it
// directly.
bool fail(const QSqlQuery& q, QString* error)
{
    if (error)
        *error = q.lastError().text();
    return false;
}
}  // namespace

bool AuditLog::ensureTable(QSqlDatabase& db)
{
    QSqlQuery q(db);
    // Runs in order and stops at the first failure, leaving earlier objects created; IF NOT EXISTS
    // makes a rerun on an existing database change nothing. No error text is returned.
    for (const char* sql :
         {CreateAuditLogSql, CreateNoUpdateSql, CreateNoDeleteSql, CreateNoReplaceSql, CreateTimeIndexSql})
        if (!q.exec(QString::fromLatin1(sql)))
            return false;
    return true;
}

bool AuditLog::append(const QString& action, const QString& detail, QString* error, const QString& at, bool* busy) const
{
    if (busy)
        *busy = false;
    QSqlQuery q(m_source.database());
    if (!q.prepare(QString::fromLatin1(InsertSql)))
        return fail(q, error);
    // The same text format entries compares against.
    q.addBindValue(at.isEmpty() ? Clock::current().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : at);
    q.addBindValue(QSysInfo::machineHostName());
    q.addBindValue(action);
    q.addBindValue(detail);
    if (q.exec())
        return true;
    // Set only when exec fails; a failed prepare leaves busy false.
    if (busy)
        *busy = m_source.dialect().failureOf(q.lastError()) == SqlDialect::Failure::Busy;
    return fail(q, error);
}

bool AuditLog::entries(const AuditFilter& filter, QList<AuditEntry>* rows, QString* error) const
{
    rows->clear();
    QSqlQuery q(m_source.database());
    q.setForwardOnly(true);
    if (!q.prepare(QString::fromLatin1(SelectSql)))
        return fail(q, error);
    // Times are text "yyyy-MM-dd hh:mm:ss": a day's rows sort between its date and the next one's.
    // Never a null string: it would bind as NULL, which compares with nothing.
    q.addBindValue(filter.from.isValid() ? filter.from.toString(Qt::ISODate) : QStringLiteral("0"));
    // One day past to, so every time on the last day passes: "D 23:59:59" sorts below "D+1".
    // "9999" sorts above any four-digit year.
    q.addBindValue(filter.to.isValid() ? filter.to.addDays(1).toString(Qt::ISODate) : QStringLiteral("9999"));
    const QString action = filter.action.isEmpty() ? QStringLiteral("") : filter.action;
    q.addBindValue(action);
    q.addBindValue(action);
    if (!q.exec())
        return fail(q, error);
    while (q.next())
        rows->append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                      q.value(4).toString()});
    return true;
}

QStringList AuditLog::actions() const
{
    QStringList list;
    QSqlQuery q(m_source.database());
    // A failed query yields an empty list with no error reported.
    if (q.exec(QString::fromLatin1(ActionsSql)))
        while (q.next())
            list.append(q.value(0).toString());
    return list;
}
