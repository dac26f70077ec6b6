#pragma once
// All calls from the UI thread.

#include "CardStore.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>

/// Checks the database could not take when they were read (another program holds it, or its disk
/// is full), kept in order until it takes them. They live in memory and in a small file beside
/// the database, so that a restart does not lose them; a retry runs every RetryIntervalMs while
/// any is kept, and before a new store unless the database refused within that time. A new
/// check never overtakes a kept one.
class PendingChecks {
public:
    static constexpr int RetryIntervalMs = 2000;
    /// The file beside the database: "qlid.mdb-pending".
    static QString fileBeside(const QString& databasePath);

    PendingChecks(CardStore& store, const QString& filePath);
    PendingChecks(const PendingChecks&) = delete;
    PendingChecks& operator=(const PendingChecks&) = delete;

    /// Reads the checks a previous run kept. False (with the reason) when the file is damaged;
    /// it is then renamed to "….damaged" for inspection (or, when that fails, left alone and
    /// never replaced).
    bool load(QString* error = nullptr);

    /// Stores the record, or keeps it when the cause of failure passes by itself: then the
    /// outcome's fault says why, and the check counts as kept, not stored.
    StoreOutcome store(CardRecordInput in);

    /// Stores the kept checks in order; stops at the first the database refuses for now. True
    /// when none is left.
    bool retry();

    int count() const { return int(m_entries.size()); }
    StoreOutcome::Fault lastFault() const { return m_lastFault; }
    const QString& filePath() const { return m_path; }
    /// After a retry that stored the last kept check.
    void setDrainedHandler(std::function<void()> handler) { m_drained = std::move(handler); }
    /// A kept check the database refused for good (neither busy nor full): it is dropped.
    void setErrorHandler(std::function<void(const QString&)> handler) { m_error = std::move(handler); }

private:
    bool save();
    void keep(CardRecordInput in, const QString& checkTime);

    CardStore& m_store;
    QString m_path;
    QList<CardRecordInput> m_entries;
    QTimer m_timer;
    QElapsedTimer m_sinceAttempt;  // since the database last refused
    StoreOutcome::Fault m_lastFault = StoreOutcome::Fault::None;
    bool m_retrying = false;
    bool m_fileDamaged = false;
    std::function<void()> m_drained;
    std::function<void(const QString&)> m_error;
};
