#pragma once
#include "RecordSource.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

/// The program's audit sink. A row goes into the store's log at once; one the file refuses because
/// another connection holds its write lock (the retention purge on its worker) waits in order,
/// with the time it happened, and goes in once the lock is free: no row lost, the UI never waits.
class AuditRows : public QObject {
    Q_OBJECT
public:
    static constexpr int RetryIntervalMs = 2000;

    explicit AuditRows(RecordSource records, QObject* parent = nullptr);
    /// Tries the waiting rows a last time.
    ~AuditRows() override;

    void record(const QString& action, const QString& detail);
    /// Rows still waiting for the lock.
    int waiting() const { return int(m_rows.size()); }

private:
    struct Row {
        QString time;
        QString action;
        QString detail;
    };
    void flush();

    RecordSource m_records;
    QList<Row> m_rows;
    QTimer m_retry;
};
