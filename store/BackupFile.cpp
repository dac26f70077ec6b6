/*
 * Views a backup database file read-only on a connection that belongs to each BackupFile object,
 * after first trial-reading it on a throwaway connection. trial() opens the file, reads the holder
 * list and the checks to their last row, then asks the counts, and maps any engine failure to a
 * Refusal. open() switches the object's own connection to a new path, and the destructor closes
 * and removes that connection.
 */
#include "BackupFile.h"

#include "RowCursor.h"

#include <QSqlQuery>

namespace {

// Read-only; the probe makes a file that is no database fail here and not at the first list.
bool openReadOnly(QSqlDatabase& db, const SqlDialect& dialect, const QString& path, QSqlError* error = nullptr)
{
    db.setDatabaseName(path);
    db.setConnectOptions(dialect.connectOptions(true, 5000));
    if (!db.open()) {
        if (error)
            *error = db.lastError();
        return false;
    }
    QSqlQuery probe(db);
    if (probe.exec(dialect.probe()) && probe.next())
        return true;
    if (error)
        *error = probe.lastError();
    // A file that opens but fails the probe is closed here, so the connection is not left open on
    // a file that is not a database.
    db.close();
    return false;
}

// MissingObject, an absent table or column, means the file is not ours. Every other failure kind,
// busy included, falls through to Failed.
BackupFile::Refusal refusalOf(SqlDialect::Failure failure)
{
    switch (failure) {
    case SqlDialect::Failure::NotADatabase:
        return BackupFile::Refusal::NotADatabase;
    case SqlDialect::Failure::Damaged:
        return BackupFile::Refusal::Damaged;
    case SqlDialect::Failure::MissingObject:
        return BackupFile::Refusal::NotOurData;
    default:
        return BackupFile::Refusal::Failed;
    }
}

}  // namespace

// The object's address in hex makes the connection name unique per live object. trial() adds
// "-trial" to it for its temporary connection.
BackupFile::BackupFile(const SqlDialect& dialect)
    : m_dialect(dialect), m_connection(QStringLiteral("SeeDcon-%1").arg(quintptr(this), 0, 16)),
      m_source(m_connection, dialect)
{
    QSqlDatabase::addDatabase(m_dialect.driverName(), m_connection);
}

BackupFile::~BackupFile()
{
    close();
    QSqlDatabase::removeDatabase(m_connection);
}

BackupFile::Refusal BackupFile::trial(const QString& path, const RecordQuery& holderList, int holderRows) const
{
    const QString trialName = m_connection + QStringLiteral("-trial");
    Refusal why = Refusal::None;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect.driverName(), trialName);
        QSqlError error;
        if (!openReadOnly(db, m_dialect, path, &error)) {
            why = refusalOf(m_dialect.failureOf(error));
        } else {
            const RecordSource trial(trialName, m_dialect);
            for (const RecordQuery& query : {holderList, RecordQuery::checksOf(QString())}) {
                RowCursor rows;
                SqlDialect::Failure failure = SqlDialect::Failure::None;
                bool ok = trial.open(query, query.kind == RecordQuery::Kind::Holders ? holderRows : 0, &rows, nullptr,
                                     &failure);
                // Every row is read to the end so that damage in any page they touch shows up as a
                // cursor error, tested next.
                while (ok && rows.next()) {
                }
                if (ok && rows.error().isValid()) {
                    failure = m_dialect.failureOf(rows.error());
                    ok = false;
                }
                if (!ok) {
                    why = refusalOf(failure);
                    break;
                }
            }
            qint64 n = 0;
            // Counted first; then the holder count as the window asks it, which may be
            // answered by a kept figure of the file's own.
            for (const RecordCount what : {RecordCount::Checks, RecordCount::Holders}) {
                SqlDialect::Failure failure = SqlDialect::Failure::None;
                if (why == Refusal::None && !trial.count(what, &n, nullptr, false, &failure))
                    why = refusalOf(failure);
            }
            // This runs only when everything before it passed. A holder count that still fails
            // here, without a failure kind, is taken as a file of another program.
            if (why == Refusal::None && !trial.count(RecordCount::Holders, &n))
                why = Refusal::NotOurData;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(trialName);
    return why;
}

bool BackupFile::open(const QString& path)
{
    // Passing false fetches the connection without opening it; closing it first makes the reopen
    // switch files.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.close();
    return openReadOnly(db, m_dialect, path);
}

void BackupFile::close()
{
    QSqlDatabase::database(m_connection, false).close();
}
