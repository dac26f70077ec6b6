#pragma once
#include <QList>
#include <QObject>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>

#include "RecordQuery.h"
#include "RecordSource.h"
#include "RowFilter.h"

// A read-only data set of the query window: the rows of one query the store answers, as they
// were when opened (at most maxRows when set), a filter over those rows and a current row. The
// grids show it through DataSetGridModel. A data set can be attached to another database (a
// backup file) between openings. All calls from the UI thread.
class QueryDataSet : public QObject {
    Q_OBJECT
public:
    explicit QueryDataSet(const QString& name, QObject* parent = nullptr);

    // Closes the data set and makes it read that database from now on.
    void attach(const RecordSource& source);
    RecordSource source() const { return m_source; }

    void setQuery(const RecordQuery& query) { m_query = query; }
    RecordQuery query() const { return m_query; }
    // The card number the checks or the photo are read of, at every opening.
    void setCardNum(const QString& cardNum) { m_query.cardNum = cardNum; }
    // 0: no cap. The cap is the data set's, not the query's: filters see only these rows.
    void setMaxRows(int maxRows) { m_maxRows = maxRows; }

    // Reads the query's rows and holds them; the first visible row becomes current.
    bool open(QString* error = nullptr);
    void close();
    bool isOpen() const { return m_open; }

    // The filter text is kept while filtering is off; switching it on parses it and fails,
    // leaving the rows unfiltered, when it does not parse or names a column the rows lack.
    void setFilterText(const QString& filter) { m_filterText = filter; }
    QString filterText() const { return m_filterText; }
    bool setFiltered(bool on, QString* error = nullptr);
    bool isFiltered() const { return m_filtered; }
    // The export's data set: an opening with filtering on holds only the rows the filter keeps
    // (a whole store is not held to show a few of it), and fails when the filter does not parse
    // or names a column the rows lack, rather than holding every row.
    void setHoldsMatchingOnly(bool on) { m_holdsMatchingOnly = on; }

    // Rows after the filter.
    int recordCount() const { return int(m_visible.size()); }
    int heldCount() const { return int(m_rows.size()); }
    QStringList fieldNames() const;
    int fieldIndex(const QString& field) const;  // letter case ignored; -1 when missing

    int currentRow() const { return m_current; }
    // Moves to a visible row; emits afterScroll when the row changes.
    void setCurrentRow(int row);
    QVariant value(int row, const QString& field) const;
    QVariant value(const QString& field) const { return value(m_current, field); }
    /// What leaves the counter: value() through the output mask, when one is set (de-identified
    /// exports). Filters, look-ups and the window always see the stored values.
    QVariant outputValue(int row, const QString& field) const;
    void setOutputMask(std::function<QVariant(const QString& field, const QVariant& value)> mask)
    {
        m_outputMask = std::move(mask);
    }
    // Moves to the first visible row whose field equals value (letter case ignored).
    bool locate(const QString& field, const QString& value);

signals:
    void aboutToReset();
    void reset();
    // The current row changed, or the data set was opened or refiltered.
    void afterScroll();

private:
    std::function<QVariant(const QString&, const QVariant&)> m_outputMask;
    void rebuildVisible(const RowFilter& filter);
    void resetRows(const std::function<void()>& change);

    RecordSource m_source;
    RecordQuery m_query;
    int m_maxRows = 0;
    bool m_open = false;
    QString m_filterText;
    bool m_filtered = false;
    bool m_holdsMatchingOnly = false;
    QSqlRecord m_fields;
    QList<QSqlRecord> m_rows;
    QList<int> m_visible;  // indexes into m_rows
    int m_current = -1;
};
