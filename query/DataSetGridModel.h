#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include "QueryDataSet.h"

// A grid's view of a data set: its own columns (field, title, width), titles that can carry a
// sort mark, and optionally the holder grid's row colours. All calls from the UI thread.
class DataSetGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;
        int width = 64;
    };
    DataSetGridModel(QueryDataSet* dataSet, const QList<Column>& columns, QObject* parent = nullptr);

    const QList<Column>& columns() const { return m_columns; }
    void setTitle(int column, const QString& title);
    QString title(int column) const { return m_columns.value(column).title; }
    // Row colours by record number (from 1): even RGB(192,220,192) on RGB(0,0,128) text,
    // odd the tooltip background with RGB(0,0,255) text.
    void setRowColours(bool on) { m_rowColours = on; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QPointer<QueryDataSet> m_dataSet;
    QList<Column> m_columns;
    bool m_rowColours = false;
};
