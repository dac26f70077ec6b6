/*
 * Presents a QueryDataSet as a flat table. Rows come from the set's record count, columns and
 * titles from the given list, and cell text from the set's value for a row and field. The set's
 * aboutToReset and reset signals are relayed as a model reset, so views redraw whenever the set
 * reloads.
 */
#include "DataSetGridModel.h"

#include <QBrush>
#include <QDateTime>
#include <QPalette>
#include <QToolTip>

DataSetGridModel::DataSetGridModel(QueryDataSet* dataSet, const QList<Column>& columns, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet), m_columns(columns)
{
    connect(dataSet, &QueryDataSet::aboutToReset, this, [this] { beginResetModel(); });
    connect(dataSet, &QueryDataSet::reset, this, [this] { endResetModel(); });
}

void DataSetGridModel::setTitle(int column, const QString& title)
{
    // Out-of-range columns are ignored.
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int DataSetGridModel::rowCount(const QModelIndex& parent) const
{
    // The QPointer goes null if the data set is destroyed, and the grid then shows no rows.
    return parent.isValid() || !m_dataSet ? 0 : m_dataSet->recordCount();
}

int DataSetGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_dataSet)
        return {};
    // Record numbers count from 1, so row index 1 is record 2 and gets the green background.
    const bool even = (index.row() + 1) % 2 == 0;
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = m_dataSet->value(index.row(), m_columns.at(index.column()).field);
        // Date-times are shown to the second; every other value goes through toString.
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return v.toString();
    }
    case Qt::BackgroundRole:
        if (!m_rowColours)
            return {};
        // Odd records follow the tooltip background of the current palette.
        return QBrush(even ? QColor(192, 220, 192) : QToolTip::palette().color(QPalette::ToolTipBase));
    case Qt::ForegroundRole:
        if (!m_rowColours)
            return {};
        return QBrush(even ? QColor(0, 0, 128) : QColor(0, 0, 255));
    default:
        return {};
    }
}

QVariant DataSetGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).title;
    // Vertical headers and other roles fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}
