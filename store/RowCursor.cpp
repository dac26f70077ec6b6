/*
 * Wraps the query that RecordSource::open hands over, and answers empty when it holds none. When
 * the source renamed columns, names come from m_named while values still come from the query by
 * position.
 */
#include "RowCursor.h"

#include <QSqlQuery>

RowCursor::RowCursor() = default;
RowCursor::~RowCursor() = default;

bool RowCursor::isActive() const
{
    return m_query && m_query->isActive();
}

QSqlRecord RowCursor::fields() const
{
    if (!m_query)
        return {};
    return m_named.isEmpty() ? m_query->record() : m_named;
}

bool RowCursor::next()
{
    return m_query && m_query->next();
}

QVariant RowCursor::value(int column) const
{
    return m_query ? m_query->value(column) : QVariant();
}

QSqlRecord RowCursor::record() const
{
    if (!m_query)
        return {};
    if (m_named.isEmpty())
        return m_query->record();
    // Copies the renamed fields, then fills in the current row's values.
    QSqlRecord row = m_named;
    for (int i = 0; i < row.count(); ++i)
        row.setValue(i, m_query->value(i));
    return row;
}

QSqlError RowCursor::error() const
{
    return m_query ? m_query->lastError() : QSqlError();
}
