// Prints what recording and filling cost over the accessibility bus: the target application of the
// fill tests with its two boxes, the targets of slots 1 and 6 set on them.
#include "AtspiWindowSystem.h"
#include "Gbk.h"
#include "TargetFiller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace {
template <typename Run> double msPerRun(int runs, Run run)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < runs; ++i)
        run();
    return double(clock.nsecsElapsed()) / 1e6 / runs;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QByteArray title = Gbk::fromUnicode(QStringLiteral("柜台业务系统"));

    AtspiWindowSystem desktop;
    QElapsedTimer clock;
    clock.start();
    desktop.prepare();
    std::printf("prepare (switch accessibility on, connect): %.1f ms, bus %s\n", clock.nsecsElapsed() / 1e6,
                desktop.isAvailable() ? "reached" : "not reached");
    if (!desktop.isAvailable())
        return 1;

    QProcess target;
    target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    target.start(QStringLiteral(FILL_TARGET_APP), {});
    target.waitForReadyRead(10000);
    WindowId top = 0;
    for (int i = 0; i < 100 && top == 0; ++i) {
        QThread::msleep(100);
        top = desktop.findTopLevel(title);
    }
    if (top == 0) {
        std::printf("the target application did not show up on the bus\n");
        return 1;
    }

    FillComponent settings;
    for (int slot : {1, 6}) {
        FillComponentInfo& t = settings.Targets[slot - 1];
        t.ProgramName = title;
        t.CanFill = true;
        t.X = 20;
        t.Y = slot == 1 ? 20 : 60;
    }
    FillSources card;
    card.esName = Gbk::fromUnicode(QStringLiteral("张三"));
    card.esID = "11010119961124001X";
    TargetFiller filler(desktop, settings);
    const QRect rect = desktop.windowRect(top);

    const int runs = 50;
    std::printf("find a top-level window by title:   %.2f ms\n", msPerRun(runs, [&] { desktop.findTopLevel(title); }));
    std::printf("deepest window at a point:          %.2f ms\n",
                msPerRun(runs, [&] { desktop.windowAt(rect.topLeft() + QPoint(25, 25)); }));
    std::printf("FillOneTarget:                      %.2f ms\n",
                msPerRun(runs, [&] { filler.FillOneTarget(1, card.esName); }));
    std::printf("FillTargets, 2 of 13 slots set:     %.2f ms\n",
                msPerRun(runs, [&] { filler.FillTargets(CardKind::Resident, card); }));
    settings.Targets[1] = settings.Targets[0];
    settings.Targets[1].ProgramName = "window that is not there";
    std::printf("FillOneTarget, window missing:      %.2f ms\n",
                msPerRun(runs, [&] { filler.FillOneTarget(2, card.esName); }));

    target.write("quit\n");
    target.waitForFinished(5000);
    return 0;
}
