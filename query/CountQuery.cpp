/*
 * Answers one status-line figure from its source and caches each figure's value against the
 * source's change stamp, so repeated opens skip the database while nothing has changed. attach and
 * setCount close the query, and tNum reads 0 until open succeeds.
 */
#include "CountQuery.h"

CountQuery::CountQuery(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

void CountQuery::attach(const RecordSource& source)
{
    close();
    m_source = source;
}

void CountQuery::setCount(RecordCount what)
{
    close();
    m_count = what;
}

bool CountQuery::open(QString* error)
{
    m_open = false;
    if (!m_source.isOpen()) {
        // The store's own message for a database that is not open.
        qint64 none = 0;
        m_source.count(m_count, &none, error);
        return false;
    }
    const QString stamp = m_source.changeStamp();
    const auto hit = m_cache.constFind(int(m_count));
    // An empty stamp never matches, so such a source is asked every time.
    if (!stamp.isEmpty() && hit != m_cache.cend() && hit->stamp == stamp) {
        m_value = hit->value;
        m_open = true;
        return true;
    }
    ++m_executions;
    qint64 value = 0;
    if (!m_source.count(m_count, &value, error))
        return false;
    m_value = value;
    m_cache.insert(int(m_count), {stamp, m_value});
    m_open = true;
    return true;
}
