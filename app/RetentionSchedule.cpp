#include "RetentionSchedule.h"

#include "AuditTrail.h"
#include "Clock.h"
#include "DirectSettings.h"
#include "GeneralError.h"
#include "Retention.h"

#include <QTimer>

RetentionSchedule::RetentionSchedule(RecordSource records, QString dataFolder, QObject* parent)
    : QObject(parent), m_records(std::move(records)), m_dataFolder(std::move(dataFolder)), m_timer(new QTimer(this)),
      m_pagesTimer(new QTimer(this))
{
    m_pagesTimer->setInterval(StepIntervalMs);
    connect(m_pagesTimer, &QTimer::timeout, this, &RetentionSchedule::givePagesBackStep);
    // Hourly looks: the purge itself runs once a day, the first look after the date turns.
    m_timer->setInterval(60 * 60 * 1000);
    connect(m_timer, &QTimer::timeout, this, &RetentionSchedule::purgeIfDue);
    m_timer->start();
}

void RetentionSchedule::purgeIfDue()
{
    const QDate today = Clock::current().today();
    if (m_lastPurge == today)
        return;
    const int days = DirectSettings::keepDays();
    if (days <= 0)
        return;
    m_lastPurge = today;
    PurgeOutcome out = Retention::purge(m_records, days, today);
    if (!out.ok) {
        AuditTrail::record(QStringLiteral("清理过期记录"), QStringLiteral("失败：") + out.error);
        ShowGeneralError(QStringLiteral("过期记录没有清理：") + out.error);
        m_lastPurge = QDate();  // tried again at the next look
        return;
    }
    // Pages go back in steps while the program runs on; a file of an older version is rewritten
    // once instead (and gives them back in steps from then on).
    if (out.checksRemoved > 0 || out.holdersRemoved > 0) {
        if (Retention::freesInPlace(m_records))
            m_pagesTimer->start();
        else
            Retention::freePages(m_records);
    }
    out.filesRemoved = Retention::removeOldFiles(m_dataFolder, days, today);
    AuditTrail::record(QStringLiteral("清理过期记录"), QStringLiteral("保留%1天：删除%2次验证、%3人、%4个文件")
                                                           .arg(days)
                                                           .arg(out.checksRemoved)
                                                           .arg(out.holdersRemoved)
                                                           .arg(out.filesRemoved));
}

bool RetentionSchedule::givingPagesBack() const
{
    return m_pagesTimer->isActive();
}

void RetentionSchedule::givePagesBackStep()
{
    // A failed step (another program writing) leaves the pages free inside the file: nothing lost,
    // tried again after the next purge.
    if (Retention::givePagesBack(m_records, PagesPerStep) <= 0)
        m_pagesTimer->stop();
}
