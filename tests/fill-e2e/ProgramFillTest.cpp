// The real program filling a GTK 3 application, on a real desktop: an X server with a window
// manager, a session bus with the accessibility bus behind it, the virtual reader. Targets are
// recorded by dragging the markers with the mouse and answering the real confirmation box; cards
// laid on the reader are filled and stored, also while the target application hangs or is gone.
#include "AccessibleScreen.h"
#include "Gbk.h"
#include "ProgramFolder.h"
#include "ProgramUnderTest.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

namespace {
// The program's window title, matched exactly by visibleWindows and used to pick the program's
// widgets on the accessibility bus.
const QString Title = ProgramUnderTest::title();
// Passed to the GTK application as its argument, so it becomes that window's title; the same text
// must come back in the confirmation message and as the saved target's ProgramName.
const QString TargetTitle = QStringLiteral("GTK柜台系统");
// Caption of the program's message box; dropMarker waits for exactly one visible window with this
// title and then for none.
const QString BoxCaption = QStringLiteral("警告信息");
// Written into the virtual reader's reader.ini in initTestCase; because new-address reading is
// switched on, it is expected to land in the tenth box after the card's own fields.
const QString NewAddress = QStringLiteral("北京市海淀区中关村大街二十七号");
// The GTK application's boxes: inside its window, the first one's corner and the step down.
const QPoint FirstBox(20, 20);
// Vertical distance between neighbouring boxes: slot n is dropped at FirstBox + (40, 36·(n−1) +
// 10) inside the window, so slot 6 lands 190 pixels below the first drop and slot 10 lands 334
// pixels below the window's inside top. The saved targets keep the same 36·(n−1) spacing.
constexpr int BoxStep = 36;

constexpr auto run = &ProgramUnderTest::run;
// Used to turn box positions inside the GTK window into screen coordinates for the mouse.
constexpr auto windowOrigin = &ProgramUnderTest::windowOrigin;  // the inside of an X window on the screen

// Output and exit status are dropped; each check is made afterwards on the screen, in files or in
// the database.
void xdotool(const QStringList& args)
{
    run(QStringLiteral("xdotool"), args);
}

// The title is anchored at both ends, so a window whose title merely contains it is not counted.
QStringList visibleWindows(const QString& title)
{
    return ProgramUnderTest::windows(QStringLiteral("^") + title + QStringLiteral("$"));
}

// Holds the two values the checks compare against boxes 1 and 6 of the target application.
struct Holder {
    QString name;  // as the first box receives it: the Chinese name, or a foreigner's English one
    QString number;
};

// A foreigner's card has a non-empty English name, and that name is what box 1 receives; resident
// cards fall back to the Chinese name.
Holder holderOf(const QString& id2)
{
    const ProgramUnderTest::CardHolder h = ProgramUnderTest::holderOf(id2);
    return {h.englishName.isEmpty() ? h.name : h.englishName, h.number};
}
}  // namespace

// QtTest runs the private slots in their declared order, and later cases depend on earlier ones:
// the targets recorded first are the ones filled later, and the target stopped and closed along
// the way is started again.
class ProgramFillTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recordThreeTargetsWithConfirmation();
    void residentForeignerAndNewAddressFilledAndStored();
    void stoppedTargetCostsOneBoundAndCardIsStored();
    void targetClosedAndOpenedAgain();
    void qtApplicationRecorded();

private:
    // Drags the marker of a slot to a point and answers the confirmation box; its text.
    QString dropMarker(int slot, QPoint to, const QString& shot);
    // Blocks until the helper prints READY and exactly one window with TargetTitle is visible; it
    // is called again after the target has been told to quit.
    void startTarget();
    QStringList targetBoxes();
    QList<ShownWidget> screen(const QString& title) const { return AccessibleScreen::widgets(m_program.processId(), title); }
    ShownWidget find(const QString& title, const QString& role, const QString& name) const;
    QString status() const;
    void click(QPoint screenPos) const;
    void shoot(const QString& name) const;
    bool layCard(const QString& demo, Holder* holder);
    int rows(const QString& table, const QString& number) const;
    QString storedKind(const QString& number) const;

    // Shared by all cases: the installed program's folders, database and the virtual reader's
    // folder.
    ProgramUnderTest m_harness;
    // Screenshot folder beside the test binary; it is emptied at the start of each run.
    QString m_shots;
    QProcess m_windowManager;
    QProcess m_target;
    QProcess m_program;
};

void ProgramFillTest::startTarget()
{
    QProcessEnvironment env = m_harness.environment();
    // Without NO_AT_BRIDGE the GTK application joins the accessibility bus.
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    // Forces X11, so the window lives on the X server where xdotool and the program can find it.
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    m_target.setProcessEnvironment(env);
    m_target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_target.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(IDVERA_SOURCE_DIR "/tests/fill-e2e/gtk_target_app.py"), TargetTitle});
    QVERIFY(m_target.waitForStarted());
    // The first line the helper prints must be READY; anything else fails the start.
    QVERIFY(m_target.waitForReadyRead(20000));
    QCOMPARE(QString::fromUtf8(m_target.readLine()).trimmed(), QStringLiteral("READY"));
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(TargetTitle).size(), 1, 10000);
}

// Talks to the helper over stdin and stdout: "dump" makes it print one line per box, such as
// "1=<text>" for the first, followed by END. An empty list means no answer, and value(0) on it
// yields an empty string, so the QTRY loops of the callers simply ask again.
QStringList ProgramFillTest::targetBoxes()
{
    // Drops stale output left from earlier exchanges, so only this dump's reply is parsed.
    m_target.readAll();
    m_target.write("dump\n");
    QStringList boxes;
    while (m_target.state() == QProcess::Running) {
        while (m_target.canReadLine()) {
            const QString line = QString::fromUtf8(m_target.readLine()).trimmed();
            if (line == QLatin1String("END"))
                return boxes;
            boxes.append(line);
        }
        // A stopped application answers nothing: the caller asks again.
        if (!m_target.waitForReadyRead(2000))
            return {};
    }
    // The process has ended, so there is no dump to read.
    return {};
}

// Only showing widgets count. When nothing matches, a default ShownWidget comes back whose null
// screenBox is what callers test for.
ShownWidget ProgramFillTest::find(const QString& title, const QString& role, const QString& name) const
{
    for (const ShownWidget& w : screen(title)) {
        if (w.role == role && w.name == name && w.showing)
            return w;
    }
    return {};
}

QString ProgramFillTest::status() const
{
    // The status line: the label at its place under the card (96-dpi design units, Xvfb's screen
    // is at 96 dpi).
    for (const ShownWidget& w : screen(Title)) {
        // Same place as the status line in the one-read test: its top-left corner in design units
        // inside the program's window.
        if (w.role == QLatin1String("label") && w.box.topLeft() == QPoint(265, 491))
            return w.name;
    }
    return {};
}

void ProgramFillTest::click(QPoint p) const
{
    // Moves and clicks in one xdotool call, at screen coordinates.
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

void ProgramFillTest::shoot(const QString& name) const
{
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), m_shots + QLatin1Char('/') + name});
}

bool ProgramFillTest::layCard(const QString& demo, Holder* holder)
{
    const QString source = ProgramUnderTest::demo(demo);
    *holder = holderOf(source);
    const QString target = m_harness.sim(QStringLiteral("card.id2"));
    // Removed first, with a pause after it, so the reader notices a change of card instead of the
    // same card lying there.
    QFile::remove(target);
    QTest::qWait(300); // the reader sees the card taken away before the next one lies there
    // An empty name or number would make the later box comparisons pass on empty boxes, so such a
    // card counts as not laid.
    return !holder->name.isEmpty() && !holder->number.isEmpty() && QFile::copy(source, target);
}

// The stored holder's CardType and pass number, "kind|pass".
QString ProgramFillTest::storedKind(const QString& number) const
{
    // Returned when the database does not open or no row exists, so it can never equal a real
    // "kind|pass" pair.
    QString kind = QStringLiteral("<none>");
    {
        // Inner scope: the connection and query are destroyed before removeDatabase, which Qt
        // expects when a named connection is removed.
        QSqlDatabase db = m_harness.openDatabase(QStringLiteral("fill-e2e-kind"));
        if (db.isOpen()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT CardType, PassNum FROM citizen WHERE IDCardNum = ?"));
            q.addBindValue(number);
            if (q.exec() && q.next())
                kind = q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill-e2e-kind"));
    return kind;
}

int ProgramFillTest::rows(const QString& table, const QString& number) const
{
    int count = -1;
    {
        QSqlDatabase db = m_harness.openDatabase(QStringLiteral("fill-e2e"));
        if (db.isOpen()) {
            QSqlQuery q(db);
            // Only the card number is bound; the table name is put into the text, and callers pass
            // the fixed names citizen and CardTime.
            q.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE IDCardNum = ?"));
            q.addBindValue(number);
            if (q.exec() && q.next())
                count = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill-e2e"));
    // −1 means the query could not run, which differs from a count of 0.
    return count;
}

void ProgramFillTest::initTestCase()
{
    m_shots = QCoreApplication::applicationDirPath() + QStringLiteral("/program_fill_e2e_test-shots");
    QDir(m_shots).removeRecursively();
    QVERIFY(QDir().mkpath(m_shots));
    QString error;
    QVERIFY2(AccessibleScreen::enable(&error), qPrintable(error));

    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A real window manager is needed for activation and for the message box's placement;
    // --sm-disable keeps openbox off session management.
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY(m_windowManager.waitForStarted());
    // The root window gets _NET_SUPPORTING_WM_CHECK once openbox has taken over the screen.
    QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                 .contains(QStringLiteral("window id")),
                             10000);

    QVERIFY(m_harness.install());
    // Automatic fill and database storage on, newest address on, fingerprint comparison off; this
    // is saved into the installed program's folder before the program starts.
    FillComponent settings;
    settings.AutoFill = true;
    settings.AutoPushDatabase = true;
    settings.bReadNewAddr = true;
    settings.bReadFP = false;
    ProgramFolder::setPath(m_harness.home());
    QVERIFY(SaveSettings(settings));
    // The folder is set only around the save, so later code in the test does not keep reading the
    // program's settings.
    ProgramFolder::setPath({});
    QFile reader(m_harness.sim(QStringLiteral("reader.ini")));
    QVERIFY(reader.open(QIODevice::WriteOnly));
    reader.write("[reader]\nnewaddr=" + NewAddress.toUtf8() + "\n");
    reader.close();

    // The target is up before the program, so the first fill already has a window to aim at.
    startTarget();

    m_harness.start(&m_program);
    QVERIFY(m_program.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(Title).size(), 1, 20000);
    // The reader is connected and polling once the start button is labelled 停止读卡.
    QTRY_VERIFY_WITH_TIMEOUT(!find(Title, QStringLiteral("push button"), QStringLiteral("停止读卡")).screenBox.isNull(), 20000);
}

void ProgramFillTest::cleanupTestCase()
{
    // Program first, then target, then window manager.
    for (QProcess* p : {&m_program, &m_target, &m_windowManager}) {
        if (p->state() != QProcess::NotRunning) {
            ::kill(pid_t(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished();
        }
    }
}

// Markers 1, 6 and 10 dragged onto the first, sixth and tenth box, each drop confirmed with the
// real message box; the program answers clicks all along and afterwards.
void ProgramFillTest::recordThreeTargetsWithConfirmation()
{
    const ShownWidget setTargets = find(Title, QStringLiteral("push button"), QStringLiteral("设置目标"));
    QVERIFY(!setTargets.screenBox.isNull());
    click(setTargets.screenBox.center());
    QTRY_VERIFY_WITH_TIMEOUT(!find(Title, QStringLiteral("label"), QStringLiteral("1")).screenBox.isNull(), 10000);
    QVERIFY(!find(Title, QStringLiteral("push button"), QStringLiteral("保存设置")).screenBox.isNull());

    // Screen position of the inside of the GTK window; every drop point is computed from it.
    const QPoint target = windowOrigin(visibleWindows(TargetTitle).value(0));
    for (int slot : {1, 6, 10}) {
        const QString message = dropMarker(slot, target + FirstBox + QPoint(40, BoxStep * (slot - 1) + 10),
                                           QStringLiteral("slot%1-confirmation.png").arg(slot));
        // The confirmation names the program, class, state and coordinates on separate
        // \r\n-terminated lines; only the coordinates are left unchecked.
        QVERIFY2(message.startsWith(QStringLiteral("程序：") + TargetTitle + QStringLiteral("\r\n类  ：GTK text\r\n状态：OK\r\n坐标：")),
                 qPrintable(message));
    }

    // Still answering: the mode switches back on a click and the targets are saved.
    const ShownWidget save = find(Title, QStringLiteral("push button"), QStringLiteral("保存设置"));
    QVERIFY(!save.screenBox.isNull());
    click(save.screenBox.center());
    QTRY_VERIFY_WITH_TIMEOUT(!find(Title, QStringLiteral("push button"), QStringLiteral("设置目标")).screenBox.isNull(), 10000);
    shoot(QStringLiteral("targets-saved.png"));

    FillComponent saved;
    ProgramFolder::setPath(m_harness.home());
    QVERIFY(LoadSettings(saved));
    ProgramFolder::setPath({});
    // Slots are numbered from 1 while Targets is indexed from 0, so slot n is stored at
    // Targets[n−1].
    const FillComponentInfo& first = saved.Targets[0];
    for (int slot : {1, 6, 10}) {
        const FillComponentInfo& t = saved.Targets[slot - 1];
        QCOMPARE(Gbk::toUnicode(t.ProgramName), TargetTitle);
        QCOMPARE(Gbk::toUnicode(t.ClassName), QStringLiteral("GTK text"));
        QVERIFY(t.CanFill);
        QCOMPARE(t.X, first.X);
        // Same column for all three, and rows exactly BoxStep apart: 180 for slot 6 and 324 for
        // slot 10.
        QCOMPARE(t.Y - first.Y, BoxStep * (slot - 1));
    }
    // Slot 2 was never dropped here, so it stays unfillable until qtApplicationRecorded records
    // it.
    QVERIFY(!saved.Targets[1].CanFill);
}

QString ProgramFillTest::dropMarker(int slot, QPoint to, const QString& shot)
{
    const ShownWidget marker = find(Title, QStringLiteral("label"), QString::number(slot));
    // Failures come back as text rather than failing the test, so the caller's QVERIFY2 prints
    // what went wrong.
    if (marker.screenBox.isNull())
        return QStringLiteral("marker %1 not shown").arg(slot);
    const QPoint from = marker.screenBox.center();
    xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())});
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    // The pointer goes through the midpoint and rests before the release, so the program sees a
    // drag with the button held rather than one jump.
    const QPoint half = (from + to) / 2;
    xdotool({QStringLiteral("mousemove"), QString::number(half.x()), QString::number(half.y())});
    xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
    QTest::qWait(200);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});

    if (!QTest::qWaitFor([] { return visibleWindows(BoxCaption).size() == 1; }, 10000))
        return QStringLiteral("no confirmation box");
    // Gives the box time to paint before the screenshot.
    QTest::qWait(300);
    shoot(shot);
    if (!QTest::qWaitFor([this] { return !screen(BoxCaption).isEmpty(); }, 10000))
        return QStringLiteral("the confirmation box is not on the accessibility bus");
    // The message label is recognised by its leading 程序：, and the button by its role and
    // visibility; every widget seen is kept for the error text.
    ShownWidget ok;
    QString message;
    QStringList seen;
    for (const ShownWidget& w : screen(BoxCaption)) {
        seen.append(w.role + QLatin1Char('=') + w.name);
        if (w.name.startsWith(QStringLiteral("程序：")))
            message = w.name;
        if (w.role == QLatin1String("push button") && w.showing)
            ok = w;
    }
    // The one button of the box, in Chinese whatever the machine's locale.
    if (ok.name != QStringLiteral("确定"))
        return QStringLiteral("no 确定 button on the box: ") + seen.join(QLatin1Char('|'));
    click(ok.screenBox.center());
    // Answered: the box goes and the program takes the next drop.
    if (!QTest::qWaitFor([] { return visibleWindows(BoxCaption).isEmpty(); }, 10000))
        return QStringLiteral("the box stayed after its button was clicked");
    // Empty if no label began with 程序：, which fails the caller's prefix check.
    return message;
}

void ProgramFillTest::residentForeignerAndNewAddressFilledAndStored()
{
    // Two residents, one foreigner and one permit, each laid onto a freshly cleared target.
    for (const QString& demo : {QStringLiteral("resident-zhang-wei.id2"), QStringLiteral("foreigner-smith.id2"),
                               QStringLiteral("resident-li-xiaohong.id2"),
                               QStringLiteral("permit-hong-kong-chan-ka-ming.id2")}) {
        m_target.write("clear\n");
        // "1=" is an empty first box, which proves the clear has taken effect before the card is
        // laid.
        QTRY_COMPARE_WITH_TIMEOUT(targetBoxes().value(0), QStringLiteral("1="), 5000);
        Holder holder;
        QVERIFY(layCard(demo, &holder));
        QStringList boxes;
        // The newest address comes with the follow-up, after the card's own fields.
        QTRY_VERIFY2_WITH_TIMEOUT((boxes = targetBoxes()).value(0) == QStringLiteral("1=") + holder.name &&
                                      boxes.value(5) == QStringLiteral("6=") + holder.number &&
                                      boxes.value(9) == QStringLiteral("10=") + NewAddress,
                                  qPrintable(demo + QLatin1Char(' ') + boxes.join(QLatin1Char('|'))), 15000);
        // One citizen row and one CardTime row per holder; more would mean a repeated store.
        QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("citizen"), holder.number), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("CardTime"), holder.number), 1, 5000);
        // Fill failures are reported with the 填充失败 prefix on the status line.
        QVERIFY2(!status().startsWith(QStringLiteral("填充失败")), qPrintable(status()));
        // The box nobody aimed at stays empty.
        QCOMPARE(boxes.value(1), QStringLiteral("2="));
        if (demo.startsWith(QLatin1String("permit"))) {
            // The permit is stored as CardType J with its pass number.
            QCOMPARE(storedKind(holder.number), QStringLiteral("J|H12345678"));
            shoot(QStringLiteral("filled-permit.png"));
        }
    }
    shoot(QStringLiteral("filled.png"));
}

// An application that stops answering costs one fill its bound: the fill is reported, the card
// stored, and the next card after the application goes on is filled again.
void ProgramFillTest::stoppedTargetCostsOneBoundAndCardIsStored()
{
    // SIGSTOP freezes the target without closing its window, so any attempt to fill it cannot
    // complete.
    const auto pid = pid_t(m_target.processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    Holder stopped;
    QVERIFY(layCard(QStringLiteral("long-term-wang-jianguo.id2"), &stopped));
    // The longer wait leaves room for the fill's bound to run out before the card is stored.
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("citizen"), stopped.number), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("填充失败：") + TargetTitle, 10000);
    shoot(QStringLiteral("stopped-target.png"));
    // The program still takes clicks while the application is stopped.
    const ShownWidget setTargets = find(Title, QStringLiteral("push button"), QStringLiteral("设置目标"));
    QVERIFY(!setTargets.screenBox.isNull());
    click(setTargets.screenBox.center());
    // The marker mode opening and closing again shows the program's window still handles clicks.
    QTRY_VERIFY_WITH_TIMEOUT(!find(Title, QStringLiteral("push button"), QStringLiteral("保存设置")).screenBox.isNull(), 10000);
    click(find(Title, QStringLiteral("push button"), QStringLiteral("保存设置")).screenBox.center());
    QTRY_VERIFY_WITH_TIMEOUT(!find(Title, QStringLiteral("push button"), QStringLiteral("设置目标")).screenBox.isNull(), 10000);

    // Resumed, the helper answers dump again; the clear then empties the boxes from the failed
    // fill.
    QCOMPARE(::kill(pid, SIGCONT), 0);
    m_target.write("clear\n");
    QTRY_COMPARE_WITH_TIMEOUT(targetBoxes().value(0), QStringLiteral("1="), 10000);
    Holder next;
    QVERIFY(layCard(QStringLiteral("rare-character-huang-jing.id2"), &next));
    QStringList boxes;
    QTRY_VERIFY2_WITH_TIMEOUT((boxes = targetBoxes()).value(0) == QStringLiteral("1=") + next.name &&
                                  boxes.value(5) == QStringLiteral("6=") + next.number,
                              qPrintable(boxes.join(QLatin1Char('|'))), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("citizen"), next.number), 1, 10000);
    // A successful fill replaces the earlier failure message on the status line.
    QTRY_VERIFY_WITH_TIMEOUT(!status().startsWith(QStringLiteral("填充失败")), 5000);
}

void ProgramFillTest::targetClosedAndOpenedAgain()
{
    // The helper ends on "quit", so there is no target window when the next card comes.
    m_target.write("quit\n");
    QVERIFY(m_target.waitForFinished(10000));
    Holder alone;
    QVERIFY(layCard(QStringLiteral("fingerprints-zhou-min.id2"), &alone));
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("citizen"), alone.number), 1, 10000);
    // Nothing to fill is no failure: the read's own outcome stays on the line.
    QTRY_VERIFY2_WITH_TIMEOUT(status().startsWith(QStringLiteral("读")), qPrintable(status()), 5000);
    QCOMPARE(m_program.state(), QProcess::Running);

    // Same title as before, so the saved targets apply again without recording.
    startTarget();
    Holder again;
    QVERIFY(layCard(QStringLiteral("fingerprints-liu-yang.id2"), &again));
    QStringList boxes;
    QTRY_VERIFY2_WITH_TIMEOUT((boxes = targetBoxes()).value(0) == QStringLiteral("1=") + again.name,
                              qPrintable(boxes.join(QLatin1Char('|'))), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("citizen"), again.number), 1, 10000);
    QCOMPARE(m_program.state(), QProcess::Running);
}

// The Qt target application, recorded the same way: the class tells the toolkit apart.
void ProgramFillTest::qtApplicationRecorded()
{
    // A second target application, started alone and quit at the end of this case.
    QProcess qt;
    qt.setProcessEnvironment(m_harness.environment());
    qt.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    qt.start(QStringLiteral(FILL_TARGET_APP), {});
    QVERIFY(qt.waitForStarted());
    const QString qtTitle = QStringLiteral("柜台业务系统");
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(qtTitle).size(), 1, 10000);
    // In front of the program's window. The drop goes where Qt says its first box is: under a
    // window manager Qt 6.4 places its hit test some pixels away from what the screen shows.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), visibleWindows(qtTitle).value(0)});
    QPoint nameBox;
    // The first text widget's centre on the screen, as the Qt application reports it on the
    // accessibility bus; until it appears, the point is null and the wait continues.
    QTRY_VERIFY_WITH_TIMEOUT(!(nameBox = [&] {
                                  for (const ShownWidget& w : AccessibleScreen::widgets(qt.processId(), qtTitle)) {
                                      if (w.role == QLatin1String("text"))
                                          return w.screenBox.center();
                                  }
                                  return QPoint();
                              }()).isNull(),
                             10000);
    click(find(Title, QStringLiteral("push button"), QStringLiteral("设置目标")).screenBox.center());
    QTRY_VERIFY_WITH_TIMEOUT(!find(Title, QStringLiteral("label"), QStringLiteral("2")).screenBox.isNull(), 10000);
    // Slot 2 is the one slot left free by recordThreeTargetsWithConfirmation.
    const QString message = dropMarker(2, nameBox, QStringLiteral("qt-confirmation.png"));
    QVERIFY2(message.startsWith(QStringLiteral("程序：") + qtTitle + QStringLiteral("\r\n类  ：Qt text")), qPrintable(message));
    click(find(Title, QStringLiteral("push button"), QStringLiteral("保存设置")).screenBox.center());
    QTRY_VERIFY_WITH_TIMEOUT(!find(Title, QStringLiteral("push button"), QStringLiteral("设置目标")).screenBox.isNull(), 10000);
    FillComponent saved;
    ProgramFolder::setPath(m_harness.home());
    QVERIFY(LoadSettings(saved));
    ProgramFolder::setPath({});
    QCOMPARE(Gbk::toUnicode(saved.Targets[1].ProgramName), qtTitle);
    // The class must start with "Qt text", whereas the GTK boxes gave "GTK text".
    QVERIFY(saved.Targets[1].ClassName.startsWith("Qt text"));
    // Killed only if it ignores quit for five seconds.
    qt.write("quit\n");
    if (!qt.waitForFinished(5000))
        qt.kill();
}

QTEST_MAIN(ProgramFillTest)
#include "ProgramFillTest.moc"
