#pragma once
#include <QHash>
#include <QObject>
#include <QString>

#include "RecordQuery.h"
#include "RecordSource.h"

// The query window's count: one of the status line's figures, asked of the store. The row
// handler asks at every row change, so the answer is kept per figure and reused while the
// database is unchanged (the store's change stamp tells, cheaply, whether this or any other
// connection has written since). All calls from the UI thread.
class CountQuery : public QObject {
    Q_OBJECT
public:
    explicit CountQuery(const QString& name, QObject* parent = nullptr);

    void attach(const RecordSource& source);
    RecordSource source() const { return m_source; }
    void setCount(RecordCount what);
    RecordCount count() const { return m_count; }

    bool open(QString* error = nullptr);
    void close() { m_open = false; }
    bool isOpen() const { return m_open; }
    // The figure asked; 0 when closed.
    qint64 tNum() const { return m_open ? m_value : 0; }
    // How many times a figure really was asked of the database (for the benchmark and tests).
    int executions() const { return m_executions; }

private:
    struct Cached {
        QString stamp;
        qint64 value = 0;
    };
    RecordSource m_source;
    RecordCount m_count = RecordCount::Checks;
    bool m_open = false;
    qint64 m_value = 0;
    int m_executions = 0;
    QHash<int, Cached> m_cache;  // figure -> answer
};
