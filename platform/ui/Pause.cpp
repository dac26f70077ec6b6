#include "Pause.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {
class EventLoopPause final : public Pause {
public:
    void pause(int ms) override
    {
        QDeadlineTimer deadline(ms);
        // User input waits until the pause is over, as with a blocked window; paint events do not.
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, int(deadline.remainingTime()));
            QThread::msleep(qMin<qint64>(5, qMax<qint64>(0, deadline.remainingTime())));
        }
    }
};

EventLoopPause g_product;
Pause* g_pause = &g_product;
}  // namespace

Pause& Pause::current()
{
    return *g_pause;
}

void Pause::install(Pause* pause)
{
    g_pause = pause ? pause : &g_product;
}
