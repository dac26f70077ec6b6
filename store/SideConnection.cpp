/*
 * Opens a second connection to a RecordSource's file for a worker thread. The constructor copies
 * only the driver and file name. open() registers the connection under a fresh name, sets the log,
 * sync and cache modes, and publishes the driver handle under m_lock, where interrupt() from any
 * thread can reach it. close() withdraws the handle before it removes the connection.
 */
#include "SideConnection.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {
QString nextSideName()
{
    static QAtomicInt counter;
    // fetchAndAddRelaxed returns the old value, so successive side connections get distinct names
    // such as idvera-side-0, then idvera-side-1.
    return QStringLiteral("idvera-side-%1").arg(counter.fetchAndAddRelaxed(1));
}
}  // namespace

SideConnection::SideConnection(const RecordSource& of) : m_dialect(of.dialect()), m_connection(nextSideName())
{
    const QSqlDatabase main = of.database();
    m_driver = main.driverName();
    m_databaseName = main.databaseName();
}

SideConnection::~SideConnection()
{
    close();
}

bool SideConnection::open(QString* error)
{
    QString engineError;
    {
        // The inner scope ends this QSqlDatabase object before close() runs, so no copy of it is
        // still alive when the connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(m_driver, m_connection);
        db.setDatabaseName(m_databaseName);
        db.setConnectOptions(m_dialect.connectOptions(false, BusyTimeoutMs));
        if (m_databaseName.isEmpty() || !db.open()) {
            engineError = m_databaseName.isEmpty() ? QStringLiteral("no database") : db.lastError().text();
        } else {
            // The same durability as the store's own connection: the log mode is the file's.
            QSqlQuery q(db);
            if (!q.exec(m_dialect.logMode()) || !q.next()) {
                engineError = q.lastError().text();
            } else {
                const bool wal = m_dialect.logInUse(q.value(0).toString());
                q.finish();
                // Commits wait for the disk only when the write-ahead log did not take; with the
                // log in use, NORMAL is enough.
                if (!q.exec(m_dialect.syncMode(!wal)) || !q.exec(m_dialect.cacheSize()))
                    engineError = q.lastError().text();
            }
        }
        if (engineError.isEmpty()) {
            QMutexLocker locked(&m_lock);
            m_handle = db.driver()->handle();
            // An interrupt() that came before the handle existed takes effect here, once the
            // connection is open.
            if (m_interrupted)
                m_dialect.interrupt(m_handle);
        }
    }
    if (!engineError.isEmpty()) {
        close();
        if (error)
            *error = engineError.trimmed();
        return false;
    }
    return true;
}

RecordSource SideConnection::records() const
{
    return RecordSource::ofConnection(m_connection, m_dialect);
}

void SideConnection::close()
{
    {
        QMutexLocker locked(&m_lock);
        // The handle is cleared first, so a concurrent interrupt() never reaches the handle of a
        // closed connection.
        m_handle.clear();
    }
    // This check makes a second close(), such as the one from the destructor, do nothing.
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

void SideConnection::interrupt()
{
    QMutexLocker locked(&m_lock);
    m_interrupted = true;
    if (m_handle.isValid())
        m_dialect.interrupt(m_handle);
}

bool SideConnection::interrupted() const
{
    QMutexLocker locked(&m_lock);
    return m_interrupted;
}
