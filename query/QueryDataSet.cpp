/*
 * Holds one query's rows in memory and serves them through a filtered view. m_rows keeps every row
 * read, and m_visible holds the indexes of those the filter keeps; the row arguments of value,
 * setCurrentRow and locate count visible rows. Every change to the rows or the view runs inside
 * resetRows, and afterScroll follows whenever the current row may have moved.
 */
#include "QueryDataSet.h"

#include "RowCursor.h"

QueryDataSet::QueryDataSet(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

void QueryDataSet::attach(const RecordSource& source)
{
    // Closing first means rows read from the previous source are never shown as the new one's.
    close();
    m_source = source;
}

namespace {

// A row's values as the filter compares them: the texts the grids show.
RowFilter::ValueOf valuesOf(const QSqlRecord& r)
{
    // r is captured by reference, so the lambda lives only as long as one matches call on that
    // record.
    return [&r](const QString& column, bool* ok) {
        const int at = r.indexOf(column);
        *ok = at >= 0;
        return at >= 0 ? r.value(at).toString() : QString();
    };
}

}  // namespace

void QueryDataSet::resetRows(const std::function<void()>& change)
{
    // The change runs between the two signals, so a model never reads rows halfway through it.
    emit aboutToReset();
    change();
    emit reset();
}

bool QueryDataSet::open(QString* error)
{
    close();
    RowCursor q;
    if (!m_source.open(m_query, m_maxRows, &q, error))
        return false;
    const QSqlRecord fields = q.fields();
    RowFilter filter;
    bool filtered = m_filtered;
    QString filterError;
    // Outside the export's data set, a text that does not parse only turns filtering off; the rows
    // are then held unfiltered.
    if (filtered && !RowFilter::parse(m_filterText, &filter, &filterError))
        filtered = false;
    // This reads m_filtered, not filtered, so a filter that was asked for but did not parse still
    // fails the export's opening below.
    const bool dropRejected = m_holdsMatchingOnly && m_filtered;
    if (dropRejected) {
        for (const RowFilter::Condition& c : filter.conditions()) {
            if (filtered && fields.indexOf(c.column) < 0) {
                filterError = QStringLiteral("Filter expression: unknown field \"%1\"").arg(c.column);
                filtered = false;
                break;
            }
        }
        // After a parse failure, filtered is already false and filterError holds the parse
        // message, so both kinds of failure return here before any row is read.
        if (!filtered) {
            if (error)
                *error = filterError;
            return false;
        }
    }

    // A rejected row is judged on the filter's columns alone; only a kept one is copied whole.
    const RowFilter::ValueOf currentValues = [&q, &fields](const QString& column, bool* ok) {
        const int at = fields.indexOf(column);
        *ok = at >= 0;
        return at >= 0 ? q.value(at).toString() : QString();
    };
    QList<QSqlRecord> rows;
    // The cap counts kept rows: with maxRows 100 and a filter keeping one row in ten, about 1000
    // rows are read.
    while (q.next() && (m_maxRows <= 0 || rows.size() < m_maxRows)) {
        if (!dropRejected || filter.matches(currentValues))
            rows.append(q.record());
    }
    // m_filtered is set before rebuildVisible, which reads it.
    resetRows([&] {
        m_rows = rows;
        m_fields = fields;
        m_open = true;
        m_filtered = filtered;
        rebuildVisible(filter);
        m_current = m_visible.isEmpty() ? -1 : 0;
    });
    emit afterScroll();
    return true;
}

void QueryDataSet::close()
{
    if (!m_open)
        return;
    resetRows([&] {
        m_open = false;
        m_rows.clear();
        m_visible.clear();
        m_current = -1;
    });
}

bool QueryDataSet::setFiltered(bool on, QString* error)
{
    RowFilter filter;
    if (on) {
        QString parseError;
        if (!RowFilter::parse(m_filterText, &filter, &parseError)) {
            if (error)
                *error = parseError;
            on = false;
        } else if (m_open) {
            for (const RowFilter::Condition& c : filter.conditions()) {
                // Columns can only be checked against the fields of an open data set.
                if (fieldIndex(c.column) < 0) {
                    if (error)
                        *error = QStringLiteral("Filter expression: unknown field \"%1\"").arg(c.column);
                    on = false;
                    filter = RowFilter();
                    break;
                }
            }
        }
        if (!on) {
            // The recursive call clears the filter and shows every row, so a failed switch never
            // leaves an old filter in place.
            setFiltered(false);
            return false;
        }
    }
    // Switching off while already off does nothing; switching on while on still rebuilds, so a
    // changed filter text takes effect.
    if (on == m_filtered && !on)
        return true;
    resetRows([&] {
        m_filtered = on;
        rebuildVisible(filter);
        m_current = m_visible.isEmpty() ? -1 : 0;
    });
    if (m_open)
        emit afterScroll();
    return true;
}

void QueryDataSet::rebuildVisible(const RowFilter& filter)
{
    m_visible.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        // A row lacking a filter column is hidden, because matches fails when valueOf reports the
        // column missing.
        if (!m_filtered || filter.matches(valuesOf(m_rows.at(i))))
            m_visible.append(i);
    }
}

QStringList QueryDataSet::fieldNames() const
{
    QStringList names;
    for (int i = 0; i < m_fields.count(); ++i)
        names.append(m_fields.fieldName(i));
    return names;
}

int QueryDataSet::fieldIndex(const QString& field) const
{
    return m_fields.indexOf(field);
}

void QueryDataSet::setCurrentRow(int row)
{
    // Out-of-range rows and the current row are ignored, so afterScroll fires only on a real move.
    if (row < 0 || row >= m_visible.size() || row == m_current)
        return;
    m_current = row;
    emit afterScroll();
}

QVariant QueryDataSet::value(int row, const QString& field) const
{
    if (row < 0 || row >= m_visible.size())
        return {};
    const QSqlRecord& r = m_rows.at(m_visible.at(row));
    const int at = r.indexOf(field);
    return at >= 0 ? r.value(at) : QVariant();
}

QVariant QueryDataSet::outputValue(int row, const QString& field) const
{
    const QVariant v = value(row, field);
    // A NULL is returned as it is; the mask sees only non-NULL values.
    return m_outputMask && !v.isNull() ? m_outputMask(field, v) : v;
}

bool QueryDataSet::locate(const QString& field, const QString& text)
{
    for (int row = 0; row < m_visible.size(); ++row) {
        // Text forms are compared, and the first visible match wins.
        if (value(row, field).toString().compare(text, Qt::CaseInsensitive) == 0) {
            setCurrentRow(row);
            return true;
        }
    }
    return false;
}
