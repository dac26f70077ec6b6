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
    return m_query ? m_query->record() : QSqlRecord();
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
    return m_query ? m_query->record() : QSqlRecord();
}

QSqlError RowCursor::error() const
{
    return m_query ? m_query->lastError() : QSqlError();
}
