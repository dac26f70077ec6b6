// Prints what recording and filling cost over the accessibility bus: the Qt target application of
// the fill tests with its two boxes, the targets of slots 1 and 6 set on them; then the GTK 3 target
// application with all thirteen slots set on its ten boxes, answering and stopped (SIGSTOP).
#include "AtspiWindowSystem.h"
#include "Gbk.h"
#include "TargetFiller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {
// Average cost of one call: total elapsed time divided by runs. For example, 50 runs taking 100 ms
// give 2.00 ms. runs must be above zero.
template <typename Run> double msPerRun(int runs, Run run)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < runs; ++i)
        run();
    return double(clock.nsecsElapsed()) / 1e6 / runs;
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The title is held in GBK bytes, the form findTopLevel and the fill settings take here.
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
    // Waits up to 10 s for the target's first output. It then polls the bus for the window's title
    // up to 100 times, 100 ms apart, about 10 s more; 0 means not found.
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

    // Only slots 1 and 6 (indexes 0 and 5) are set, at offsets (20, 20) and (20, 60) in the
    // window; the other eleven keep their defaults.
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
    // Slot 2 copies slot 1 but names a title no window has, so its run times the lookup that finds
    // nothing.
    settings.Targets[1] = settings.Targets[0];
    settings.Targets[1].ProgramName = "window that is not there";
    std::printf("FillOneTarget, window missing:      %.2f ms\n",
                msPerRun(runs, [&] { filler.FillOneTarget(2, card.esName); }));

    // The target applications end on a "quit" line on their standard input.
    target.write("quit\n");
    target.waitForFinished(5000);

    // The GTK 3 application: ten boxes, a slot on each, slots 11 to 13 on the first three again.
    const QByteArray gtkTitle = Gbk::fromUnicode(QStringLiteral("GTK柜台系统"));
    QProcess gtk;
    gtk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The GTK target is a Python script, given its title in Unicode as an argument; its start is
    // allowed 20 s.
    gtk.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GTK_TARGET_APP), Gbk::toUnicode(gtkTitle)});
    gtk.waitForReadyRead(20000);
    WindowId gtkTop = 0;
    for (int i = 0; i < 100 && gtkTop == 0; ++i) {
        QThread::msleep(100);
        gtkTop = desktop.findTopLevel(gtkTitle);
    }
    if (gtkTop == 0) {
        std::printf("the GTK target application did not show up on the bus\n");
        return 1;
    }
    const QRect gtkRect = desktop.windowRect(gtkTop);
    FillComponent all;
    // row = (slot − 1) mod 10, so slots 11 to 13 land on rows 0 to 2 again. Each box is found 30
    // px in and 30 + 36·row px down, and its offset from the window's top-left is stored. A slot
    // whose box has no rectangle is left unfillable.
    for (int slot = 1; slot <= TargetFiller::SlotCount; ++slot) {
        const int row = (slot - 1) % 10;
        const WindowId box = desktop.windowAt(gtkRect.topLeft() + QPoint(30, 30 + 36 * row));
        const QRect boxRect = desktop.windowRect(box);
        FillComponentInfo& t = all.Targets[slot - 1];
        t.ProgramName = gtkTitle;
        t.CanFill = !boxRect.isNull();
        t.X = boxRect.left() - gtkRect.left();
        t.Y = boxRect.top() - gtkRect.top();
    }
    // Every remaining card field gets text, so each of the thirteen slots has something to write.
    card.esSex = Gbk::fromUnicode(QStringLiteral("男"));
    card.esFolk = Gbk::fromUnicode(QStringLiteral("汉"));
    card.strInfoBirth = "1996-11-24";
    card.esAddr = Gbk::fromUnicode(QStringLiteral("北京市东城区景山前街4号"));
    card.esIssue = Gbk::fromUnicode(QStringLiteral("北京市公安局东城分局"));
    card.esBegin = "2016.01.01";
    card.esEnd = "2036.01.01";
    card.esNewAddr = Gbk::fromUnicode(QStringLiteral("北京市海淀区中关村大街27号"));
    card.esCardGL = "1";
    card.esCardSN = "2";
    card.esCardDN = "3";
    TargetFiller gtkFiller(desktop, all);
    int filled = 0;
    std::printf("GTK 3, FillOneTarget:               %.2f ms\n",
                msPerRun(runs, [&] { gtkFiller.FillOneTarget(1, card.esName); }));
    std::printf("GTK 3, FillTargets, 13 of 13 slots: %.2f ms\n",
                msPerRun(runs, [&] { filled = gtkFiller.FillTargets(CardKind::Resident, card); }));
    // The count is from the last of the 50 runs.
    std::printf("       slots filled:                %d\n", filled);

    // Stopped: it answers nothing; each fill gives up at the bound (and a new fill while the bus
    // thread still waits on the last call gives up the same way).
    ::kill(pid_t(gtk.processId()), SIGSTOP);
    // Only 5 runs, since each stopped fill waits out the bound before giving up.
    const int stoppedRuns = 5;
    const double stoppedMs = msPerRun(stoppedRuns, [&] { filled = gtkFiller.FillTargets(CardKind::Resident, card); });
    std::printf("GTK 3 stopped, FillTargets (bound %d ms): %.0f ms, %d filled, reported \"%s\"\n",
                TargetFiller::FillBoundMs, stoppedMs, filled,
                Gbk::toUnicode(gtkFiller.unanswered()).toUtf8().constData());
    std::printf("GTK 3 stopped, FillOneTarget:       %.0f ms\n",
                msPerRun(stoppedRuns, [&] { gtkFiller.FillOneTarget(1, card.esName); }));
    ::kill(pid_t(gtk.processId()), SIGCONT);
    // After SIGCONT the fill is repeated until all slots are filled or 20 s pass. The printed time
    // is how long the application took to answer fully again.
    QElapsedTimer back;
    back.start();
    filled = 0;
    while (filled != TargetFiller::SlotCount && back.elapsed() < 20000)
        filled = gtkFiller.FillTargets(CardKind::Resident, card);
    std::printf("GTK 3 continued, first full fill after: %.0f ms\n", back.nsecsElapsed() / 1e6);
    std::printf("GTK 3 continued, FillTargets:       %.2f ms\n",
                msPerRun(runs, [&] { gtkFiller.FillTargets(CardKind::Resident, card); }));
    // Ends the GTK target the same way as the Qt one, giving it up to 5 s to exit.
    gtk.write("quit\n");
    gtk.waitForFinished(5000);
    return 0;
}
