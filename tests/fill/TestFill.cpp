// Recording and filling targets on a fake desktop: a counter application "柜台业务系统" with edit
// boxes, and our own main window with its card fields.
#include "AtspiWindowSystem.h"
#include "FakeDialogs.h"
#include "FakeWindowSystem.h"
#include "Gbk.h"
#include "OwnWindowsOverlay.h"
#include "ProgramFolder.h"
#include "SettingsFile.h"
#include "TargetFiller.h"
#include "TargetMarker.h"
#include "TargetRecorder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray gbk(const QString& s)
{
    return Gbk::fromUnicode(s);
}

const QString CounterTitle = QStringLiteral("柜台业务系统");

FillComponentInfo setTarget(const QString& title, int x, int y)
{
    FillComponentInfo t;
    t.ProgramName = gbk(title);
    t.ClassName = "Edit";
    t.cName = "OK";
    t.CanFill = true;
    t.X = x;
    t.Y = y;
    return t;
}
} // namespace

class TestFill : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    FakeWindowSystem* m_desktop = nullptr;
    FakeDialogs* m_dialogs = nullptr;
    FillComponent m_settings;
    WindowId m_main = 0, m_esID = 0, m_counter = 0, m_nameBox = 0, m_idBox = 0;

private slots:
    void initTestCase() { ProgramFolder::setPath(m_folder.path()); }
    void cleanupTestCase() { ProgramFolder::setPath({}); }

    void init()
    {
        QFile::remove(ProgramFolder::file(QStringLiteral("FillInfo.ini")));
        m_settings = FillComponent();
        m_desktop = new FakeWindowSystem;
        m_dialogs = new FakeDialogs;
        // Our main window with the card-number field esID, and a counter application beside it.
        m_main = m_desktop->addWindow(gbk(TargetRecorder::MainWindowTitle), "TForm1", QRect(0, 0, 800, 600));
        m_esID = m_desktop->addWindow("", "TEdit", QRect(100, 320, 200, 20), m_main);
        m_counter = m_desktop->addWindow(gbk(CounterTitle), "TMainForm", QRect(850, 100, 400, 300));
        m_nameBox = m_desktop->addWindow("", "Edit", QRect(10, 30, 120, 21), m_counter);
        m_idBox = m_desktop->addWindow("", "Edit", QRect(10, 60, 180, 21), m_counter);
    }

    void cleanup()
    {
        delete m_dialogs;
        delete m_desktop;
    }

    // Drops on our own main window are refused and clear the slot, whatever it held before.
    void refusedDrops_data()
    {
        QTest::addColumn<QString>("mainTitle");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("onField"); // on esID, else on the window itself (a click without moving)
        QTest::addColumn<QString>("message");
        QTest::newRow("marker 6 on esID")
            << TargetRecorder::MainWindowTitle << "S6" << true << QStringLiteral("不能够设置自己窗体！");
        QTest::newRow("click without moving")
            << TargetRecorder::MainWindowTitle << "S1" << false << QStringLiteral("不能够设置自己窗体！");
        QTest::newRow("own window, other title") << "Quellry"
                                                 << "S2" << false << QStringLiteral("不能够设置自己窗体！");
        QTest::newRow("own field, other title") << "Quellry"
                                                << "S6" << true << QStringLiteral("不能够设置自己窗体！！！");
    }
    void refusedDrops()
    {
        QFETCH(QString, mainTitle);
        QFETCH(QString, marker);
        QFETCH(bool, onField);
        QFETCH(QString, message);
        m_desktop->removeWindow(m_main);
        m_main = m_desktop->addWindow(gbk(mainTitle), "TForm1", QRect(0, 0, 800, 600));
        m_esID = m_desktop->addWindow("", "TEdit", QRect(100, 320, 200, 20), m_main);
        const int slot = TargetRecorder::slotOfMarker(marker);
        m_settings.Targets[slot - 1] = setTarget(CounterTitle, 10, 30);

        TargetRecorder recorder(*m_desktop, m_settings);
        recorder.setMainWindow(m_main);
        QCOMPARE(recorder.S1MouseUp(marker, onField ? QPoint(150, 330) : QPoint(20, 20)), slot);

        const FillComponentInfo& t = m_settings.Targets[slot - 1];
        QCOMPARE(t.ProgramName, QByteArray());
        QCOMPARE(t.ClassName, QByteArray());
        QCOMPARE(t.X, 0);
        QCOMPARE(t.Y, 0);
        QCOMPARE(t.CanFill, false);
        QCOMPARE(t.cName, QByteArray("OK"));
        QCOMPARE(m_dialogs->shown.size(), 1);
        QCOMPARE(m_dialogs->shown[0].text, message);
        QCOMPARE(m_dialogs->shown[0].caption, QStringLiteral("警告信息"));
        QCOMPARE(m_dialogs->shown[0].icon, Dialogs::Icon::Warning);
    }

    // A drop on another application's edit box is recorded, shown, and saved at "保存设置".
    void dropOnOtherApplication()
    {
        TargetRecorder recorder(*m_desktop, m_settings);
        recorder.setMainWindow(m_main);
        QVERIFY(recorder.SpeedButton3Click(TargetRecorder::SetTargetsCaption));
        QCOMPARE(m_desktop->prepared, 1);

        QCOMPARE(recorder.S1MouseUp(QStringLiteral("S6"), QPoint(870, 170)), 6);
        const FillComponentInfo& t = m_settings.Targets[5];
        QCOMPARE(t.ProgramName, gbk(CounterTitle));
        QCOMPARE(t.ClassName, QByteArray("Edit"));
        QCOMPARE(t.cName, QByteArray("OK"));
        QCOMPARE(t.CanFill, true);
        QCOMPARE(t.X, 10);
        QCOMPARE(t.Y, 60);
        QCOMPARE(m_dialogs->texts(),
                 QStringList{QStringLiteral("程序：柜台业务系统\r\n类  ：Edit\r\n状态：OK\r\n坐标：10:60")});

        QVERIFY(!recorder.SpeedButton3Click(TargetRecorder::SaveTargetsCaption));
        FillComponent saved;
        QVERIFY(LoadSettings(saved));
        QCOMPARE(saved.Targets[5], t);
        QFile file(ProgramFolder::file(QStringLiteral("FillInfo.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray ini = file.readAll();
        const qsizetype section = ini.indexOf("[ID]");
        QVERIFY(section >= 0);
        QVERIFY(ini.indexOf("CanFill=1", section) > section);
    }

    void recordingDetails()
    {
        TargetRecorder recorder(*m_desktop, m_settings);
        recorder.setMainWindow(m_main);

        // Both markers on one box keep that box.
        recorder.S1MouseUp(QStringLiteral("S1"), QPoint(870, 140));
        recorder.S1MouseUp(QStringLiteral("S13"), QPoint(871, 141));
        QCOMPARE(m_settings.Targets[0], m_settings.Targets[12]);
        QCOMPARE(m_settings.Targets[0].Y, 30);

        // A class name longer than the 128-byte buffer is cut to 127 characters.
        m_desktop->addWindow("", QByteArray(200, 'C'), QRect(200, 30, 100, 20), m_counter);
        recorder.S1MouseUp(QStringLiteral("S2"), QPoint(1060, 140));
        QCOMPARE(m_settings.Targets[1].ClassName, QByteArray(127, 'C'));

        // A top-level window without a child at the point stands for itself: its title, offsets 0.
        m_desktop->addWindow(gbk(QStringLiteral("单框程序")), "Single", QRect(300, 700, 100, 30));
        recorder.S1MouseUp(QStringLiteral("S3"), QPoint(310, 710));
        QCOMPARE(m_settings.Targets[2].ProgramName, gbk(QStringLiteral("单框程序")));
        QCOMPARE(m_settings.Targets[2].X, 0);
        QCOMPARE(m_settings.Targets[2].Y, 0);
        QCOMPARE(m_settings.Targets[2].CanFill, true);

        // Not a marker: nothing recorded, nothing shown.
        m_dialogs->clear();
        const FillComponentInfo before = m_settings.Targets[3];
        for (const char* name : {"S0", "S14", "S01", "Label1", ""})
            QCOMPARE(recorder.S1MouseUp(QString::fromLatin1(name), QPoint(870, 140)), 0);
        QCOMPARE(m_settings.Targets[3], before);
        QVERIFY(m_dialogs->shown.isEmpty());
    }

    // A drop that reaches nothing, or an application that does not answer, records nothing, keeps
    // the slot's target and tells the operator why instead of leaving the drop unanswered.
    void dropWithoutAnswer_data()
    {
        QTest::addColumn<bool>("hung");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("message");
        QTest::newRow("desktop") << false << QPoint(1500, 1000) << TargetRecorder::NothingReachableMessage;
        QTest::newRow("hung application") << true << QPoint(870, 140) << TargetRecorder::NoAnswerMessage;
    }
    void dropWithoutAnswer()
    {
        QFETCH(bool, hung);
        QFETCH(QPoint, at);
        QFETCH(QString, message);
        TargetRecorder recorder(*m_desktop, m_settings);
        recorder.setMainWindow(m_main);
        m_settings.Targets[3] = setTarget(QStringLiteral("旧程序"), 5, 6);
        const FillComponentInfo before = m_settings.Targets[3];
        if (hung)
            m_desktop->hung.append(m_counter);
        QCOMPARE(recorder.S1MouseUp(QStringLiteral("S4"), at), 0);
        QCOMPARE(m_settings.Targets[3], before);
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        // The bound covered the drop only: later calls wait on their own again.
        QVERIFY(m_desktop->deadline.isForever());
    }

    // A save the file system refuses keeps the mode where it was and reports why.
    void refusedSaveKeepsMode()
    {
        const QString blocker = m_folder.filePath(QStringLiteral("blocker"));
        QFile(blocker).open(QIODevice::WriteOnly);
        ProgramFolder::setPath(blocker); // a file, not a folder: nothing can be written below it
        TargetRecorder recorder(*m_desktop, m_settings);
        QString error;
        QVERIFY(!recorder.SpeedButton3Click(TargetRecorder::SetTargetsCaption, &error));
        QVERIFY(error.contains(QStringLiteral("Unable to write to")));
        error.clear();
        QVERIFY(recorder.SpeedButton3Click(TargetRecorder::SaveTargetsCaption, &error));
        QVERIFY(!error.isEmpty());
        ProgramFolder::setPath(m_folder.path());
    }

    // Our own windows lie over the desktop the platform layer sees: a drop on the main window is
    // refused even where the platform would find another application's box behind it, and a fill
    // whose point lies under our window gives our window nothing.
    void ownWindowsOverTheDesktop()
    {
        // The offscreen screen is 800 x 600: a second counter application inside it, under our window.
        const WindowId behind =
            m_desktop->addWindow(gbk(QStringLiteral("后台程序")), "Form", QRect(150, 100, 400, 300));
        const WindowId box = m_desktop->addWindow("", "Edit", QRect(60, 60, 100, 20), behind);
        QWidget mainWindow;
        mainWindow.setWindowTitle(TargetRecorder::MainWindowTitle);
        mainWindow.setGeometry(200, 150, 300, 200);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        OwnWindowsOverlay desktop(*m_desktop);
        TargetRecorder recorder(desktop, m_settings);
        recorder.setMainWindow(desktop.idOf(&mainWindow));
        const QPoint onBox(215, 165);
        QVERIFY(mainWindow.frameGeometry().contains(onBox));
        QCOMPARE(m_desktop->windowAt(onBox), box);

        QCOMPARE(recorder.S1MouseUp(QStringLiteral("S1"), onBox), 1);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("不能够设置自己窗体！")});
        QCOMPARE(m_settings.Targets[0].CanFill, false);

        // Elsewhere the platform's windows are found as before.
        QCOMPARE(recorder.S1MouseUp(QStringLiteral("S6"), QPoint(870, 170)), 6);
        QCOMPARE(m_settings.Targets[5].ProgramName, gbk(CounterTitle));

        m_settings.Targets[0] = setTarget(QStringLiteral("后台程序"), 60, 60);
        TargetFiller filler(desktop, m_settings);
        QVERIFY(!filler.FillOneTarget(1, "NAME"));
        QVERIFY(filler.FillOneTarget(6, "ID"));
        QCOMPARE(m_desktop->textsSet.size(), 1);
        QCOMPARE(mainWindow.windowTitle(), TargetRecorder::MainWindowTitle);
    }

    void markers()
    {
        QWidget window;
        window.resize(300, 200);
        QList<TargetMarker*> markers;
        for (int slot = 1; slot <= 13; ++slot) {
            markers.append(new TargetMarker(slot, &window));
            markers.last()->move(10 + 22 * (slot - 1), 10);
        }
        window.show();
        QCOMPARE(markers[5]->objectName(), QStringLiteral("S6"));
        QCOMPARE(markers[5]->text(), QStringLiteral("6"));
        QCOMPARE(markers[5]->size(), QSize(22, 18));

        TargetMarker::showForTargetSetting(markers, true, false);
        QCOMPARE(markers[9]->isVisible(), true);
        QCOMPARE(markers[10]->isVisible(), false);
        TargetMarker::showForTargetSetting(markers, true, true);
        QCOMPARE(markers[12]->isVisible(), true);
        TargetMarker::showForTargetSetting(markers, false, true);
        QCOMPARE(markers[0]->isVisible(), false);

        TargetMarker* m = markers[0];
        m->show();
        QSignalSpy dropped(m, &TargetMarker::dropped);
        const QPoint far(250, 150); // in marker coordinates, well outside it

        // Left button: the release is the marker's wherever the pointer is.
        QTest::mousePress(m, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(m, Qt::LeftButton, {}, far);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped[0][0].toString(), QStringLiteral("S1"));
        QCOMPARE(dropped[0][1].toPoint(), m->mapToGlobal(far));

        // Right button: a release elsewhere is not the marker's; one on the marker is.
        QTest::mousePress(m, Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseRelease(m, Qt::RightButton, {}, far);
        QCOMPARE(dropped.size(), 1);
        QTest::mousePress(m, Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseRelease(m, Qt::RightButton, {}, QPoint(6, 6));
        QCOMPARE(dropped.size(), 2);
    }

    // Every slot set on a box of its own: what each box receives per card kind.
    void sourcesPerKind_data()
    {
        QTest::addColumn<bool>("foreigner");
        QTest::addColumn<QStringList>("expected"); // per slot; "-" left alone
        QTest::newRow("resident") << false << QStringList{"张三",       "男",         "汉",
                                                          "1996-11-24", "北京市",     "110101199611240012",
                                                          "公安局",     "2015.05.25", "2025.05.25",
                                                          "新址",       "GL",         "SN",
                                                          "DN"};
        QTest::newRow("foreigner") << true << QStringList{"ZHANG, SAN",
                                                          "女/F",
                                                          "-",
                                                          "1996.11.24",
                                                          "-",
                                                          "CAN110096112401",
                                                          "公安部/Ministry of Public Securty",
                                                          "2015.05.25",
                                                          "2025.05.25",
                                                          "-",
                                                          "GL",
                                                          "SN",
                                                          "DN"};
    }
    void sourcesPerKind()
    {
        QFETCH(bool, foreigner);
        QFETCH(QStringList, expected);
        QList<WindowId> boxes;
        for (int slot = 1; slot <= 13; ++slot) {
            boxes.append(m_desktop->addWindow("-", "Edit", QRect(200, 20 * slot, 100, 18), m_counter));
            m_settings.Targets[slot - 1] = setTarget(CounterTitle, 200, 20 * slot);
        }
        FillSources s;
        s.esName = gbk("张三");
        s.esSex = gbk("男");
        s.esFolk = gbk("汉");
        s.strInfoBirth = "1996-11-24";
        s.esAddr = gbk("北京市");
        s.esID = "110101199611240012";
        s.esIssue = gbk("公安局");
        s.esBegin = "2015.05.25";
        s.esEnd = "2025.05.25";
        s.esNewAddr = gbk("新址");
        s.esCardGL = "GL";
        s.esCardSN = "SN";
        s.esCardDN = "DN";
        s.lblFenglishName = "ZHANG, SAN";
        s.lblFSex = gbk("女/F");
        s.lblFBirth = "1996.11.24";
        s.lblFCardNo = "CAN110096112401";
        s.lblFissueOrg = gbk("公安部/Ministry of Public Securty");

        TargetFiller filler(*m_desktop, m_settings);
        const int filled = filler.FillTargets(foreigner ? CardKind::Foreigner : CardKind::Resident, s);
        QCOMPARE(filled, foreigner ? 10 : 13);
        for (int slot = 1; slot <= 13; ++slot)
            QCOMPARE(Gbk::toUnicode(m_desktop->textOf(boxes[slot - 1])), expected[slot - 1]);
        // In slot order.
        QCOMPARE(m_desktop->textsSet.first().window, boxes[0]);
        QCOMPARE(m_desktop->textsSet.last().window, boxes[12]);
    }

    // Unset slots, titles no window carries and empty titles are skipped; the rest still filled.
    void skippedTargets()
    {
        m_settings.Targets[0] = setTarget(CounterTitle.toUpper(), 10, 30); // letter case ignored
        m_settings.Targets[1] = setTarget(QStringLiteral("已关闭的程序"), 10, 30);
        m_settings.Targets[2] = setTarget(QString(), 0, 0);
        m_settings.Targets[3] = setTarget(CounterTitle, 10, 30);
        m_settings.Targets[3].CanFill = false;
        m_settings.Targets[5] = setTarget(QStringLiteral("柜台业务系统"), 10, 60);
        m_desktop->addWindow("", "Untitled", QRect(0, 900, 50, 50));
        FillSources s;
        s.esName = "NAME";
        s.esSex = "SEX";
        s.esFolk = "FOLK";
        s.strInfoBirth = "1996-11-24";
        s.esID = "ID";

        TargetFiller filler(*m_desktop, m_settings);
        QCOMPARE(filler.FillTargets(CardKind::Resident, s), 2);
        QCOMPARE(m_desktop->textOf(m_nameBox), QByteArray("NAME"));
        QCOMPARE(m_desktop->textOf(m_idBox), QByteArray("ID"));
        QCOMPARE(m_desktop->textsSet.size(), 2);

        // The application closed: "目标填充" does nothing.
        m_desktop->removeWindow(m_counter);
        QCOMPARE(filler.SpeedButton7Click(CardKind::Resident, s), 0);
        QCOMPARE(m_desktop->textsSet.size(), 2);
        QVERIFY(!filler.FillOneTarget(0, "x"));
        QVERIFY(!filler.FillOneTarget(14, "x"));
    }

    // An application that does not answer costs one bound for the whole fill, not one per slot:
    // the slots after it give up at once, and the fill names the application. Once it answers
    // again the next fill goes through.
    void unansweringApplication()
    {
        const WindowId other = m_desktop->addWindow(gbk(QStringLiteral("其他程序")), "Form", QRect(0, 700, 300, 200));
        const WindowId otherBox = m_desktop->addWindow("", "Edit", QRect(10, 10, 100, 20), other);
        m_settings.AutoFill = true;
        m_settings.Targets[0] = setTarget(CounterTitle, 10, 30);
        m_settings.Targets[1] = setTarget(QStringLiteral("已关闭的程序"), 10, 30);
        m_settings.Targets[5] = setTarget(QStringLiteral("其他程序"), 10, 10);
        m_settings.Targets[9] = setTarget(CounterTitle, 10, 60);
        FillSources card;
        card.esName = "NAME";
        card.esID = "ID";
        TargetFiller filler(*m_desktop, m_settings);

        m_desktop->hung.append(m_counter);
        QCOMPARE(filler.FillTargets(CardKind::Resident, card), 0);
        QCOMPARE(filler.unanswered(), gbk(CounterTitle));
        QVERIFY(m_desktop->textsSet.isEmpty());
        QVERIFY(m_desktop->deadline.isForever());
        QVERIFY(!filler.afterNewAddress("addr"));
        QCOMPARE(filler.unanswered(), gbk(CounterTitle));
        // AutoFill off: no fill, so no failure either.
        m_settings.AutoFill = false;
        QCOMPARE(filler.afterForeignerCard(card), 0);
        QCOMPARE(filler.unanswered(), QByteArray());
        m_settings.AutoFill = true;

        m_desktop->hung.clear();
        QCOMPARE(filler.FillTargets(CardKind::Resident, card), 3); // slot 10 gets the empty new address
        QCOMPARE(filler.unanswered(), QByteArray());
        QCOMPARE(m_desktop->textOf(m_nameBox), QByteArray("NAME"));
        QCOMPARE(m_desktop->textOf(otherBox), QByteArray("ID"));
        QVERIFY(filler.afterNewAddress("addr"));
        QCOMPARE(m_desktop->textOf(m_idBox), QByteArray("addr"));
    }

    void triggers()
    {
        m_settings.Targets[0] = setTarget(CounterTitle, 10, 30);
        m_settings.Targets[3] = setTarget(CounterTitle, 10, 60);
        m_settings.Targets[9] = setTarget(CounterTitle, 10, 60);
        FillSources card;
        card.esName = gbk("张三");
        card.strInfoBirth = "1996-11-24";
        TargetFiller filler(*m_desktop, m_settings);

        // AutoFill off: nothing automatic.
        QCOMPARE(filler.afterResidentCard(false, card), 0);
        QCOMPARE(filler.afterForeignerCard(card), 0);
        QVERIFY(!filler.afterNewAddress("addr"));
        QVERIFY(m_desktop->textsSet.isEmpty());

        m_settings.AutoFill = true;
        // A faulty card is not filled automatically, but the button fills it.
        QCOMPARE(filler.afterResidentCard(true, card), 0);
        QVERIFY(m_desktop->textsSet.isEmpty());
        QCOMPARE(filler.SpeedButton7Click(CardKind::Resident, card), 3);
        QCOMPARE(m_desktop->textOf(m_nameBox), gbk("张三"));
        QCOMPARE(filler.afterResidentCard(false, card), 3);
        QVERIFY(filler.afterNewAddress(gbk("新住址")));
        QCOMPARE(m_desktop->textOf(m_idBox), gbk("新住址"));

        // After the display is cleared (or before any read) the boxes are emptied, except the birth
        // date slot, which still gets the card record's date.
        FillSources cleared;
        cleared.strInfoBirth = "1996-11-24";
        m_desktop->textsSet.clear();
        QCOMPARE(filler.SpeedButton7Click(CardKind::Resident, cleared), 3);
        QCOMPARE(m_desktop->textOf(m_nameBox), QByteArray());
        QCOMPARE(m_desktop->textsSet[1].text, QByteArray("1996-11-24"));
        QCOMPARE(m_desktop->textsSet[2].text, QByteArray());
    }

    // Without an accessibility bus the program runs on: everything finds nothing, at once.
    void noAccessibilityBus_data()
    {
        QTest::addColumn<QByteArray>("sessionBus");
        // The row that reaches the bus library comes first: it connects once per process.
        QTest::newRow("session bus gone") << QByteArray("unix:path=/nonexistent/idvera-bus");
        QTest::newRow("no session bus") << QByteArray();
    }
    void noAccessibilityBus()
    {
        QFETCH(QByteArray, sessionBus);
        const bool wasSet = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        if (sessionBus.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus);
        AtspiWindowSystem desktop;
        desktop.prepare();
        const bool available = desktop.isAvailable();
        const WindowId at = desktop.windowAt(QPoint(10, 10));
        const WindowId found = desktop.findTopLevel(gbk(CounterTitle));
        m_settings.Targets[0] = setTarget(CounterTitle, 10, 30);
        const bool filled = TargetFiller(desktop, m_settings).FillOneTarget(1, "x");
        if (wasSet)
            qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY(!available);
        QCOMPARE(at, WindowId(0));
        QCOMPARE(found, WindowId(0));
        QVERIFY(!filled);
        QVERIFY(!desktop.setText(1, "x"));
    }

    // Texts are cut to the 129 bytes of the buffer, never inside a two-byte character.
    void fitToBuffer_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("expectedSize");
        const QByteArray han = gbk(QStringLiteral("汉"));
        QTest::newRow("short") << QByteArray("abc") << 3;
        QTest::newRow("129 exact") << QByteArray(129, 'a') << 129;
        QTest::newRow("long ascii") << QByteArray(300, 'a') << 129;
        QTest::newRow("a + 64 han = 129") << QByteArray("a") + han.repeated(64) << 129;
        QTest::newRow("65 han") << han.repeated(65) << 128;
        QTest::newRow("ab + 64 han") << QByteArray("ab") + han.repeated(64) << 128;
        QTest::newRow("two-byte character across the end") << QByteArray(128, 'a') + "\x81" + "b" << 128;
    }
    void fitToBuffer()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, expectedSize);
        const QByteArray fitted = TargetFiller::fitToBuffer(text);
        QCOMPARE(fitted.size(), expectedSize);
        QVERIFY(text.startsWith(fitted));

        m_settings.Targets[0] = setTarget(CounterTitle, 10, 30);
        TargetFiller(*m_desktop, m_settings).FillOneTarget(1, text);
        QCOMPARE(m_desktop->textOf(m_nameBox), fitted);
    }
};

QTEST_MAIN(TestFill)
#include "TestFill.moc"
