/*
 * Keeps audit rows in an in-memory queue and writes them oldest first through AuditLog. A row
 * refused because the store is busy stops the flush and starts a repeating retry timer that calls
 * flush again; any other failure is logged and the row is dropped. The timer stops once the queue
 * is empty.
 */
#include "AuditRows.h"

#include "AuditLog.h"
#include "Clock.h"

AuditRows::AuditRows(RecordSource records, QObject* parent) : QObject(parent), m_records(std::move(records))
{
    m_retry.setInterval(RetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &AuditRows::flush);
}

AuditRows::~AuditRows()
{
    // A last attempt; rows still refused are only logged and then lost with the object.
    flush();
    for (const Row& row : m_rows)
        qWarning("Audit log row not written (database busy): %s %s %s", qPrintable(row.time), qPrintable(row.action),
                 qPrintable(row.detail));
}

void AuditRows::record(const QString& action, const QString& detail)
{
    // The time is taken when the row is recorded, so a row written after a retry keeps the moment
    // it happened.
    m_rows.append({Clock::current().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), action, detail});
    flush();
}

void AuditRows::flush()
{
    const AuditLog log(m_records);
    while (!m_rows.isEmpty()) {
        const Row& row = m_rows.first();
        QString error;
        bool busy = false;
        // A failure that is not busy drops the row after the warning, so one bad row never blocks
        // the rows behind it.
        if (!log.append(row.action, row.detail, &error, row.time, &busy)) {
            if (busy) {
                m_retry.start();  // behind the lock: this row and every later one wait, in order
                return;
            }
            qWarning("Audit log row not written: %s", qPrintable(error));
        }
        m_rows.removeFirst();
    }
    m_retry.stop();
}
