#include "RetentionSchedule.h"

#include "AuditTrail.h"
#include "Clock.h"
#include "DirectSettings.h"
#include "Retention.h"
#include "SideConnection.h"

#include <QThread>
#include <QTimer>

#include <atomic>

// What the worker shares with the schedule: the side connection (interrupted from the UI thread)
// and whether pages are going back.
struct RetentionSchedule::Job {
    explicit Job(const RecordSource& records) : side(records) {}
    SideConnection side;
    std::atomic<bool> givingPagesBack{false};
};

RetentionSchedule::RetentionSchedule(RecordSource records, QString dataFolder, QObject* parent)
    : QObject(parent), m_records(std::move(records)), m_dataFolder(std::move(dataFolder)), m_timer(new QTimer(this))
{
    // Hourly looks: the purge itself runs once a day, the first look after the date turns.
    m_timer->setInterval(60 * 60 * 1000);
    connect(m_timer, &QTimer::timeout, this, &RetentionSchedule::purgeIfDue);
    m_timer->start();
}

RetentionSchedule::~RetentionSchedule()
{
    stop();
}

void RetentionSchedule::startLater(int delayMs)
{
    QTimer::singleShot(delayMs, this, &RetentionSchedule::purgeIfDue);
}

void RetentionSchedule::purgeIfDue()
{
    if (m_stopped || m_worker)
        return;  // one purge at a time
    const QDate today = Clock::current().today();
    if (m_lastPurge == today)
        return;
    const int days = DirectSettings::keepDays();
    if (days <= 0)
        return;
    m_lastPurge = today;
    auto job = std::make_shared<Job>(m_records);
    const QString dataFolder = m_dataFolder;
    m_job = job;
    m_worker = QThread::create([this, job, days, today, dataFolder] {
        PurgeOutcome out;
        if (job->side.open(&out.error) && !job->side.interrupted())
            out = Retention::purge(job->side.records(), days, today);
        if (out.ok)
            out.filesRemoved = Retention::removeOldFiles(dataFolder, days, today);
        QMetaObject::invokeMethod(
            this, [this, out, days] { purgeDone(out, days); }, Qt::QueuedConnection);
        // Pages go back in steps, a short transaction each; a file of an older version is
        // rewritten once instead (and gives them back in steps from then on). A failed step (the
        // file busy) leaves the pages free inside the file: nothing lost, tried after the next purge.
        if (out.ok && (out.checksRemoved > 0 || out.holdersRemoved > 0) && !job->side.interrupted()) {
            job->givingPagesBack = true;
            const RecordSource side = job->side.records();
            if (Retention::freesInPlace(side)) {
                while (!job->side.interrupted() && Retention::givePagesBack(side, Retention::PagesPerStep) > 0)
                    QThread::msleep(StepIntervalMs);
            } else {
                Retention::freePages(side);
            }
            job->givingPagesBack = false;
        }
        job->side.close();
    });
    connect(m_worker, &QThread::finished, this, &RetentionSchedule::workerFinished);
    m_worker->start(QThread::LowPriority);
}

void RetentionSchedule::purgeDone(const PurgeOutcome& out, int days)
{
    if (m_stopped)
        return;  // cancelled at exit: rolled back, nothing to log
    if (!out.ok) {
        AuditTrail::record(QStringLiteral("清理过期记录"), QStringLiteral("失败：") + out.error);
        m_lastPurge = QDate();  // tried again at the next look
        emit failed(QStringLiteral("过期记录没有清理：") + out.error);
        emit purgeEnded(false);
        return;
    }
    AuditTrail::record(QStringLiteral("清理过期记录"), QStringLiteral("保留%1天：删除%2次验证、%3人、%4个文件")
                                                           .arg(days)
                                                           .arg(out.checksRemoved)
                                                           .arg(out.holdersRemoved)
                                                           .arg(out.filesRemoved));
    emit purgeEnded(true);
}

void RetentionSchedule::workerFinished()
{
    if (!m_worker)
        return;
    m_worker->deleteLater();
    m_worker = nullptr;
    m_job.reset();
    emit finished();
}

bool RetentionSchedule::busy() const
{
    return m_worker != nullptr;
}

bool RetentionSchedule::givingPagesBack() const
{
    return m_job && m_job->givingPagesBack;
}

void RetentionSchedule::stop()
{
    m_stopped = true;
    m_timer->stop();
    if (!m_worker)
        return;
    // The interrupt only reaches a statement that runs: repeated until the worker has seen one.
    // The cut transaction rolls back, which takes no time with the write-ahead log.
    do
        m_job->side.interrupt();
    while (!m_worker->wait(20));
    delete m_worker;
    m_worker = nullptr;
    m_job.reset();
}
