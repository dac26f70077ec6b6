#pragma once
#include "RecordSource.h"

#include <QDate>
#include <QObject>

class QTimer;

/// Runs the retention purge when the program starts and then once a day while it runs, when
/// FillInfo.ini [Privacy] nKeepDays asks for it; each purge leaves a row in the audit log.
class RetentionSchedule : public QObject {
    Q_OBJECT
public:
    RetentionSchedule(RecordSource records, QString dataFolder, QObject* parent = nullptr);

    /// Purges now if the day changed since the last purge (always the first time). The setting is
    /// read afresh each time, so a change in the setup dialog counts from the next check.
    void purgeIfDue();
    /// Whether freed pages are still being given back, a step at each tick.
    bool givingPagesBack() const;

    /// Pages per step and the pause between steps: about 8 MiB, well under a tenth of a second
    /// on a large store, so the query window answers between them.
    static constexpr qint64 PagesPerStep = 2048;
    static constexpr int StepIntervalMs = 50;

private:
    void givePagesBackStep();

    RecordSource m_records;
    QString m_dataFolder;
    QDate m_lastPurge;
    QTimer* m_timer;
    QTimer* m_pagesTimer;
};
