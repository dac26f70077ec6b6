#pragma once
#include "RecordSource.h"

#include <QDate>
#include <QObject>

#include <memory>

class QThread;
class QTimer;
struct PurgeOutcome;

/// Runs the retention purge when the program starts and then once a day while it runs, when
/// FillInfo.ini [Privacy] nKeepDays asks for it; each purge leaves a row in the audit log.
/// The purge and the return of the freed pages run on a worker thread with a connection of their
/// own, so that reading, showing and storing cards never wait for them: a check stored while the
/// purge holds the write lock is told busy and kept until the purge ends (PendingChecks).
class RetentionSchedule : public QObject {
    Q_OBJECT
public:
    RetentionSchedule(RecordSource records, QString dataFolder, QObject* parent = nullptr);
    /// Cancels a running purge (it rolls back: the file stays as it was) and waits for the worker,
    /// a moment at most.
    ~RetentionSchedule() override;

    /// Begins a purge if the day changed since the last purge (always the first time) and none is
    /// running; returns at once. The setting is read afresh each time, so a change in the setup
    /// dialog counts from the next check.
    void purgeIfDue();
    /// The first look, once the program's window is up and has answered its first events.
    void startLater(int delayMs = StartDelayMs);
    /// Whether the worker still runs: the purge, or the freed pages going back after it.
    bool busy() const;
    /// Whether freed pages are still being given back.
    bool givingPagesBack() const;
    /// Cancels what the worker does and waits for it; the schedule looks no more.
    void stop();

    static constexpr int StartDelayMs = 2000;
    /// The pause between two steps of pages going back (Retention::PagesPerStep each): the
    /// counter's stores take the lock there.
    static constexpr int StepIntervalMs = 50;

signals:
    /// The purge's transaction ended (committed, or failed and rolled back); pages may still be
    /// going back.
    void purgeEnded(bool ok);
    /// A failed purge, for the status line: never a message box, a card may be on the reader.
    void failed(const QString& message);
    /// The worker is done.
    void finished();

private:
    struct Job;
    void purgeDone(const PurgeOutcome& out, int days);
    void workerFinished();

    RecordSource m_records;
    QString m_dataFolder;
    QDate m_lastPurge;
    QTimer* m_timer;
    QThread* m_worker = nullptr;
    std::shared_ptr<Job> m_job;
    bool m_stopped = false;
};
