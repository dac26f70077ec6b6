/*
 * Opens a connection of its own for reading the central database, refuses a schema newer than this
 * program's, completes an older one and then makes the session read-only. Each instance gets a
 * connection name from a process-wide counter, and any failure in open removes the connection
 * again, so isOpen and source reflect only a fully checked connection.
 */
#include "CentralView.h"

#include "CentralDatabase.h"

#include <QAtomicInt>
#include <QSqlQuery>

namespace {
const char* const ReadOnlySql = "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";

QString nextName()
{
    static QAtomicInt counter;
    return QStringLiteral("idvera-central-view-%1").arg(counter.fetchAndAddRelaxed(1));
}
}  // namespace

CentralView::CentralView() : m_connection(nextName()) {}

CentralView::~CentralView()
{
    close();
}

bool CentralView::open(const QString& connection, QString* error, int connectTimeoutSeconds)
{
    // Reopening first drops the previous connection under the same name.
    close();
    QString why;
    QString options = connection;
    // A timeout already in the string is kept; "host=h" with 5 becomes "host=h connect_timeout=5".
    if (!options.contains(QLatin1String("connect_timeout")))
        options += QStringLiteral(" connect_timeout=%1").arg(connectTimeoutSeconds);
    bool ok = CentralDatabase::open(m_connection, options, &why);
    if (ok) {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        // Reading needs no more than reading: a supervisor's role with SELECT only, or a standby,
        // opens a database of this version; an older one is completed as a counter would.
        int version = 0;
        ok = CentralDatabase::storedVersion(db, &version, &why);
        if (ok && version > CentralDatabase::SchemaVersion) {
            why = CentralDatabase::unknownVersion(version);
            ok = false;
        } else if (ok && version < CentralDatabase::SchemaVersion) {
            ok = CentralDatabase::ensureSchema(db, &why);
        }
        // Read-only is set only after ensureSchema, which has to write.
        QSqlQuery q(db);
        if (ok && !q.exec(QString::fromLatin1(ReadOnlySql))) {
            why = CentralDatabase::reasonOf(q.lastError());
            ok = false;
        }
    }
    if (!ok) {
        close();
        if (error)
            *error = why;
    }
    return ok;
}

void CentralView::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

bool CentralView::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

RecordSource CentralView::source() const
{
    // Closed, it hands out an empty RecordSource.
    return isOpen() ? RecordSource::ofConnection(m_connection, SqlDialect::postgres()) : RecordSource();
}
