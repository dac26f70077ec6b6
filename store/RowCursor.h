#pragma once
// The rows of one RecordQuery as the store reads them, forward only. Filled by RecordSource::open;
// all calls from the UI thread.

#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>

class QSqlQuery;

class RowCursor {
public:
    RowCursor();
    ~RowCursor();
    RowCursor(const RowCursor&) = delete;
    RowCursor& operator=(const RowCursor&) = delete;

    bool isActive() const;
    /// The columns, also when no row follows.
    QSqlRecord fields() const;
    /// Moves to the next row; false after the last.
    bool next();
    QVariant value(int column) const;
    QSqlRecord record() const;
    /// Set when reading a row failed (a damaged page).
    QSqlError error() const;

private:
    friend class RecordSource;
    std::unique_ptr<QSqlQuery> m_query;
    QSqlRecord m_named;  // the columns renamed as the program spells them; empty when the engine's names are
};
