#include "CountQuery.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

CountQuery::CountQuery(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

void CountQuery::attach(const QString& connectionName)
{
    close();
    m_connection = connectionName;
}

void CountQuery::setStatement(const QString& statement)
{
    close();
    m_statement = statement;
}

QString CountQuery::changeStamp() const
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (db.driverName() != QLatin1String("QSQLITE"))
        return {};  // no cheap change marker: always ask
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT total_changes()")) || !q.next())
        return {};
    const QString changes = q.value(0).toString();
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return {};
    // The handle tells one open session of the connection from another (a reopened backup).
    const QVariant handle = db.driver()->handle();
    const quintptr session = handle.isValid() ? *static_cast<const quintptr*>(handle.constData()) : 0;
    return QStringLiteral("%1|%2|%3|%4").arg(session).arg(db.databaseName(), changes, q.value(0).toString());
}

void CountQuery::setShortcut(const QString& statement, const QString& table, const QString& shortcut)
{
    m_shortcuts.insert(statement, {table, shortcut});
}

bool CountQuery::open(QString* error)
{
    m_open = false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("Connection \"%1\" is not open").arg(m_connection);
        return false;
    }
    const QString stamp = changeStamp();
    const auto hit = m_cache.constFind(m_statement);
    if (!stamp.isEmpty() && hit != m_cache.cend() && hit->stamp == stamp) {
        m_value = hit->value;
        m_open = true;
        return true;
    }
    QString text = m_statement;
    if (const auto s = m_shortcuts.constFind(m_statement); s != m_shortcuts.cend()) {
        if (db.tables().contains(s->table, Qt::CaseInsensitive))
            text = s->statement;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    ++m_executions;
    if (!q.exec(text)) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    const int at = q.record().indexOf(QStringLiteral("tNum"));
    m_value = (at >= 0 && q.next()) ? q.value(at).toLongLong() : 0;
    m_cache.insert(m_statement, {stamp, m_value});
    m_open = true;
    return true;
}
