// The main window's life beside other software: tray, close and minimise, the two modes, the
// automatic hide and clear after a read, the card-number panel and the pictures.
#include "CardBlocks.h"
#include "Clock.h"
#include "FakeDialogs.h"
#include "IniFile.h"
#include "MainWindowLife.h"
#include "ProgramFolder.h"
#include "ScriptedReader.h"
#include "TForm1.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

// Each test builds a form on a scripted reader and decoder, plus a MainWindowLife on that form.
// start then writes the settings file, runs FormCreate and shows the window, and the tests drive
// the tray, menus and timer by hand.
class MainWindowLifeTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void closeAndMinimisePutTheWindowAway_data();
    void closeAndMinimisePutTheWindowAway();
    void trayLeftClickBringsTheWindowForward();
    void trayBringsTheAboutBoxForward();
    void rightClickMenu_data();
    void rightClickMenu();
    void modeSwitch();
    void autoHideAfterARead();
    void autoClearRestartedByASecondRead();
    void enterInACardFieldHides_data();
    void enterInACardFieldHides();
    void cardNumberPanel();
    void picturesAfterSetup();

private:
    // The default is empty, so only the COMM keys are written. Tests pass extra sections as raw
    // text.
    void start(const QByteArray& ini = {});
    // One timer call for the read and one for its follow-up. Callers queue the reader's answer
    // themselves.
    void readCard()
    {
        m_form->Timer1Timer();
        m_form->Timer1Timer();
    }
    // A single tick, used after advancing the clock so the hide and clear deadlines are checked.
    void tick() { m_form->Timer1Timer(); }
    // Looks a widget up by object name among the form's children.
    QWidget* control(const char* name) const { return m_form->findChild<QWidget*>(QLatin1String(name)); }
    // Menu actions are found by object name inside the tray's pop-up menu.
    QAction* item(const char* name) const { return m_life->pop1()->findChild<QAction*>(QLatin1String(name)); }
    // Emitting the icon's own signal runs the tray handlers with the given reason, as a click
    // would.
    void emitTray(QSystemTrayIcon::ActivationReason reason) { emit m_life->trayIcon()->activated(reason); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedReader> m_reader;
    std::unique_ptr<ScriptedPhotoDecoder> m_decoder;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<FakePause> m_pause;
    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<TForm1> m_form;
    MainWindowLife* m_life = nullptr;
    // trayAvailable answers with this value. Tests change it after start to choose the close
    // behaviour.
    bool m_tray = true;
};

void MainWindowLifeTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    ProgramFolder::setPath(m_dir->path());
    m_dialogs = std::make_unique<FakeDialogs>();
    m_pause = std::make_unique<FakePause>();
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2025, 6, 1), QTime(10, 0)));
    Clock::install(m_clock.get());
    m_reader = std::make_unique<ScriptedReader>();
    m_reader->setCard(CardBlocks::residentBlock(), CardBlocks::photo());
    m_decoder = std::make_unique<ScriptedPhotoDecoder>();
    m_form = std::make_unique<TForm1>(m_reader.get(), m_decoder.get());
    m_life = new MainWindowLife(*m_form);
    // The offscreen platform has no tray; the handler is driven through the icon's signal.
    m_tray = true;
    // The lambda reads m_tray at each call, so a change during a test takes effect at the next
    // close or minimise.
    m_life->trayAvailable = [this] { return m_tray; };
}

void MainWindowLifeTest::cleanup()
{
    // The form goes before the clock is uninstalled, so nothing it tears down reads a missing
    // clock.
    m_form.reset();
    Clock::install(nullptr);
    m_pause.reset();
    m_dialogs.reset();
    ProgramFolder::setPath(QString());
}

void MainWindowLifeTest::start(const QByteArray& ini)
{
    QFile file(ProgramFolder::file(QStringLiteral("FillInfo.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is written before FormCreate loads it. Every start turns these three COMM keys off,
    // and any test section follows them.
    file.write("[COMM]\r\nbContinueRead=0\r\nbReadFP=0\r\nbSaveSrv=0\r\n" + ini);
    file.close();
    m_form->FormCreate();
    // Reading must be active after FormCreate, otherwise the checks that follow would test a
    // stopped session.
    QVERIFY(m_form->session().readingActive());
    m_form->show();
    // Waiting for exposure makes the later visibility and geometry checks apply to a shown window.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void MainWindowLifeTest::closeAndMinimisePutTheWindowAway_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("minimise");
    QTest::newRow("close, tray") << true << false;
    QTest::newRow("minimise, tray") << true << true;
    QTest::newRow("close, no tray") << false << false;
}

void MainWindowLifeTest::closeAndMinimisePutTheWindowAway()
{
    QFETCH(bool, tray);
    QFETCH(bool, minimise);
    start();
    // Tray availability is set after start, so it is read at the close or minimise itself.
    m_tray = tray;
    if (minimise)
        m_form->showMinimized();
    else
        QVERIFY(!m_form->close());
    // With a tray the window hides; without one it is minimised. QTRY waits because the change may
    // arrive through the event loop.
    QTRY_VERIFY(tray ? !m_form->isVisible() : m_form->isMinimized());
    // The program goes on: still reading, not asked to end.
    QVERIFY(m_form->session().readingActive());
    QVERIFY(m_form->timer()->isActive());
    // The application must not quit once its last visible window is gone.
    QVERIFY(!QApplication::quitOnLastWindowClosed());
}

void MainWindowLifeTest::trayLeftClickBringsTheWindowForward()
{
    start();
    QVERIFY(m_life->trayIcon());
    QCOMPARE(m_life->trayIcon()->toolTip(), QStringLiteral("Quellry第二代居民身份证验证软件"));
    m_form->close();
    QVERIFY(!m_form->isVisible());
    // Trigger is the plain left click on the icon.
    emitTray(QSystemTrayIcon::Trigger);
    QVERIFY(m_form->isVisible());
    QVERIFY(m_life->topmost(m_form.get()));

    // The program's own exit still ends it: the close is let through and the icon removed.
    m_form->SpeedButton4Click();
    QVERIFY(!m_form->isVisible());
    QVERIFY(!m_life->trayIcon()->isVisible());
}

void MainWindowLifeTest::trayBringsTheAboutBoxForward()
{
    start();
    m_form->close();
    // s turns a layout value into pixels at the screen's scale.
    const DpiScale& s = m_form->scale();
    QRect placed;
    bool topmost = false;
    // The about box runs inside this hook instead of a modal loop. While it shows, it is moved
    // elsewhere and the tray is clicked, and the result is recorded.
    m_life->runAboutBox = [&](QWidget* box) {
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        box->move(300, 250);  // the operator put it elsewhere
        // The tray click arrives while the box is up, so it is the box that must come forward.
        emitTray(QSystemTrayIcon::Trigger);
        placed = box->frameGeometry();
        topmost = m_life->topmost(box) && m_life->topmost(m_form.get());
    };
    m_life->N1Click();
    // Its place and its size, the outer box of the window, at the screen's scale.
    QCOMPARE(placed, QRect(100, 100, s(314) + 100, s(178) + 100));
    // The box is expected back at 100,100 and not at the 300,250 it was moved to. Both it and the
    // main window end up topmost.
    QVERIFY(topmost);
    QVERIFY(!m_form->isVisible());  // the box came forward, not the main window
}

void MainWindowLifeTest::rightClickMenu_data()
{
    QTest::addColumn<bool>("windowShowing");
    QTest::newRow("main window showing") << true;
    QTest::newRow("main window in the tray") << false;
}

void MainWindowLifeTest::rightClickMenu()
{
    QFETCH(bool, windowShowing);
    start();
    if (!windowShowing)
        m_form->close();
    QList<bool> enabled;
    bool visibleWhileMenuOpen = false;
    // The hook receives the menu instead of showing it. It records the four items' enabled states
    // and whether the window was visible while the menu was open.
    m_life->popupMenu = [&](QMenu* menu) {
        QCOMPARE(menu->objectName(), QStringLiteral("Pop1"));
        // The order is N2, N1, N3, aaa1, matching the expected list below.
        enabled = {item("N2")->isEnabled(), item("N1")->isEnabled(), item("N3")->isEnabled(), item("aaa1")->isEnabled()};
        visibleWhileMenuOpen = m_form->isVisible();
    };
    emitTray(QSystemTrayIcon::Context);
    // Opening the menu does not change the window's visibility first.
    QCOMPARE(visibleWhileMenuOpen, windowShowing);
    // Query window and about box only from the tray; mode and exit always.
    QCOMPARE(enabled, (QList<bool>{!windowShowing, !windowShowing, true, true}));
    // While busy, the left-button steps follow the menu: the window comes forward.
    QCOMPARE(m_form->isVisible(), windowShowing);
    // Topmost follows the same rule: set only when the window was showing.
    QCOMPARE(m_life->topmost(m_form.get()), windowShowing);
    QCOMPARE(item("N2")->text(), QStringLiteral("数据查询"));
    QCOMPARE(item("N1")->text(), QStringLiteral("关于"));
    QCOMPARE(item("aaa1")->text(), QStringLiteral("退出"));
}

void MainWindowLifeTest::modeSwitch()
{
    start();
    const DpiScale& s = m_form->scale();
    const QRect screen = m_form->screen()->geometry();
    // Integer division rounds the centre down. For example, a 1024-wide screen and a 415-wide
    // frame give a left edge of (1024-415)/2 = 304.
    auto centred = [&] {
        const QRect outer = m_form->frameGeometry();
        return outer.topLeft() == QPoint(screen.left() + (screen.width() - outer.width()) / 2,
                                         screen.top() + (screen.height() - outer.height()) / 2);
    };
    // Double-clicking the card picture switches to simple mode.
    QTest::mouseDClick(control("Image2"), Qt::LeftButton);
    QVERIFY(m_form->SimpleMode);
    // Simple mode is a fixed s(415) by s(306) frameless window, kept on top and centred.
    QCOMPARE(m_form->size(), QSize(s(415), s(306)));
    QVERIFY(m_form->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(m_life->topmost(m_form.get()));
    QVERIFY(centred());
    // N3 now names the other mode, the one it would switch to.
    QCOMPARE(item("N3")->text(), QStringLiteral("正常模式"));
    QCOMPARE(control("Image2")->pos(), QPoint(0, 0));
    QCOMPARE(control("Image1")->pos(), QPoint(s(293), s(45)));
    QCOMPARE(control("esID")->pos(), QPoint(s(152), s(204)));
    QCOMPARE(control("esBirth")->pos(), QPoint(s(88), s(97)));
    QCOMPARE(control("Label26")->pos(), QPoint(s(33), s(230)));
    // The -30/-15 and +50/+2-15 shifts are added after scaling, so they stay in raw pixels at any
    // scale.
    QCOMPARE(control("lblFenglishName")->pos(), QPoint(s(88) - 30, s(64) - 15));
    QCOMPARE(control("ImgFhead")->pos(), QPoint(s(184) + 50, s(64) + 2 - 15));
    for (const char* name : {"Label15", "Label16", "Label17", "Image4"})
        QVERIFY2(control(name)->isHidden(), name);

    // Back by the photo, in the card's place; the menu item does the same.
    m_life->setTopmost(m_form.get(), false);
    // Double-clicking the photo returns to normal mode.
    QTest::mouseDClick(control("Image1"), Qt::LeftButton);
    QVERIFY(!m_form->SimpleMode);
    QCOMPARE(m_form->frameGeometry().size(), QSize(s(800), s(600)));  // the outer size, title bar included
    QVERIFY(!m_form->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(m_life->topmost(m_form.get()));
    QVERIFY(centred());
    QCOMPARE(item("N3")->text(), QStringLiteral("简洁模式"));
    // Normal mode puts the card picture at s(289), s(160), and its fields keep their offsets from
    // it inside the scale.
    QCOMPARE(control("Image2")->pos(), QPoint(s(289), s(160)));
    QCOMPARE(control("esBirth")->pos(), QPoint(s(289 + 89), s(160 + 97)));
    QCOMPARE(control("Label26")->pos(), QPoint(s(289 + 32), s(160 + 230)));
    // Image6's place is in raw pixels, not scaled.
    QCOMPARE(control("Image6")->pos(), QPoint(313, 191));
    for (const char* name : {"Label15", "Label16", "Label17", "Image4"})
        QVERIFY2(!control(name)->isHidden(), name);
    // The menu item toggles back to simple mode.
    item("N3")->trigger();
    QVERIFY(m_form->SimpleMode);
}

void MainWindowLifeTest::autoHideAfterARead()
{
    start("[AutoHide]\r\nbAutoHide=1\r\nnAutoHideTime=5\r\n");
    // The hide delay comes from the INI file in seconds.
    QCOMPARE(m_life->HideLimit, 5);
    // The window goes to the tray before the read, so the read itself must bring it forward.
    m_form->close();
    QVERIFY(!m_form->isVisible());
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    readCard();
    // The read brings the window forward and arms the hide.
    QVERIFY(m_form->isVisible());
    QVERIFY(m_life->topmost(m_form.get()));
    QVERIFY(m_life->HidePending);
    // Exactly 5000 ms is not enough; the hide needs more than the limit, so it happens at 5300 ms.
    m_clock->advanceMs(5000);
    tick();
    QVERIFY(m_form->isVisible());  // not more than 5 seconds yet
    m_clock->advanceMs(300);
    tick();
    QVERIFY(!m_form->isVisible());
    QVERIFY(!m_life->HidePending);
}

void MainWindowLifeTest::autoClearRestartedByASecondRead()
{
    // The clear delay comes from the INI file in seconds.
    start("[AutoClear]\r\nbAutoClear=1\r\nnAutoClearTime=15\r\n");
    QCOMPARE(m_life->ClearLimit, 15);
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    readCard();
    QVERIFY(!m_form->shownText("esName").isEmpty());
    QVERIFY(m_form->isVisible());  // without auto-hide nothing hides
    // Ten seconds after the first read, a foreigner field is added to the shown card, so the later
    // clear has a foreigner field to empty as well.
    m_clock->advanceMs(10000);
    ShownCard card = m_form->shownCard();
    card.foreignerIssuer = QStringLiteral("公安部出入境管理局");
    m_form->updateCard(card);
    m_reader->queue(ScriptedReader::StartFindIdCard, 159);
    readCard();  // the second read restarts the wait
    // Sixteen seconds after the first read but only six after the second, the card is still shown.
    m_clock->advanceMs(6000);
    tick();
    QVERIFY(!m_form->shownText("esName").isEmpty());
    // 15.5 seconds after the second read the limit of 15 is passed, and this tick clears every
    // card field.
    m_clock->advanceMs(9500);
    tick();
    for (const char* name : {"esName", "esSex", "esFolk", "esBirth", "esAddr", "esID", "esIssue", "esBegin", "esEnd",
                             "esNewAddr", "esCardGL", "esCardSN", "esCardDN", "Label25", "lblFissueOrg"})
        QVERIFY2(m_form->shownText(name).isEmpty(), name);
    // The cleared photo is a 102 by 126 picture, checked as white at 50,60.
    const QImage photo = static_cast<QLabel*>(control("Image1"))->pixmap().toImage();
    QCOMPARE(photo.size(), QSize(102, 126));
    QCOMPARE(photo.pixel(50, 60), qRgb(255, 255, 255));
    // Clearing ends the pending clear and leaves the window where it was.
    QVERIFY(!m_life->ClearPending);
    QVERIFY(m_form->isVisible());
}

void MainWindowLifeTest::enterInACardFieldHides_data()
{
    QTest::addColumn<bool>("autoHide");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("name, auto-hide on") << true << QByteArray("esName");
    QTest::newRow("address, auto-hide on") << true << QByteArray("esAddr");
    QTest::newRow("name, auto-hide off") << false << QByteArray("esName");
}

void MainWindowLifeTest::enterInACardFieldHides()
{
    QFETCH(bool, autoHide);
    QFETCH(QByteArray, field);
    // With auto-hide on, no hide time is given; only the switch matters here.
    start(autoHide ? "[AutoHide]\r\nbAutoHide=1\r\n" : "");
    // Return in a card field hides the window only when auto-hide is on, and it never leaves a
    // hide pending.
    QTest::keyClick(control(field.constData()), Qt::Key_Return);
    QCOMPARE(m_form->isVisible(), !autoHide);
    QVERIFY(!m_life->HidePending);
}

void MainWindowLifeTest::cardNumberPanel()
{
    start();
    const char* const panel[] = {"Label12", "Label4", "Label6", "Label11", "esCardGL", "esCardSN", "esCardDN"};
    // S11 is shown by hand, so the final check proves that closing the panel hides it too.
    control("S11")->show();
    // The same button toggles the panel on and off.
    static_cast<QPushButton*>(control("SpeedButton5"))->click();
    QVERIFY(m_form->CardNumberPanelShown);
    for (const char* name : panel)
        QVERIFY2(!control(name)->isHidden(), name);
    static_cast<QPushButton*>(control("SpeedButton5"))->click();
    QVERIFY(!m_form->CardNumberPanelShown);
    for (const char* name : panel)
        QVERIFY2(control(name)->isHidden(), name);
    QVERIFY(control("S11")->isHidden());
}

void MainWindowLifeTest::picturesAfterSetup()
{
    start();
    auto* background = static_cast<QLabel*>(control("Image3"));
    const QString picture = m_dir->filePath(QStringLiteral("desk.png"));
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(picture));
    const QString broken = m_dir->filePath(QStringLiteral("broken.jpg"));
    // An empty file with an image name, which loads as no picture.
    QFile(broken).open(QIODevice::WriteOnly);

    // The first path is the background and the second is the logo.
    m_life->applyPictures(picture, broken);
    QCOMPARE(background->pixmap().toImage().pixel(1, 1), qRgb(255, 0, 0));
    auto ini = [] { return IniFile::programSettings(); };
    // The readable background's path is kept in the INI as UTF-8.
    QCOMPARE(ini().readString("BackGround", "bkPic", "-"), picture.toUtf8());
    QCOMPARE(ini().readString("BackGround", "LogoPic", "-"), QByteArray("-"));  // unreadable: not kept

    // Cleared: the key empties and the built-in picture comes back, though no bkPic.jpg lies there.
    m_life->applyPictures(QString(), QString());
    // Clearing writes both keys as empty values, so the "-" fallback is no longer returned.
    QCOMPARE(ini().readString("BackGround", "bkPic", "-"), QByteArray());
    QCOMPARE(ini().readString("BackGround", "LogoPic", "-"), QByteArray());
    // The red pixel is gone, which shows the built-in background was put back.
    QVERIFY(background->pixmap().toImage().pixel(1, 1) != qRgb(255, 0, 0));
    QVERIFY(m_dialogs->shown.isEmpty());

    // The folder's own bkPic.jpg stands in for a cleared path.
    QImage blue(20, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // Saved at quality 100, so the blue survives JPEG compression well enough for the check below.
    QVERIFY(blue.save(ProgramFolder::file(QStringLiteral("bkPic.jpg")), "JPG", 100));
    // A path to a file that does not exist takes the same route as a cleared one and falls back to
    // the folder's bkPic.jpg.
    m_life->applyPictures(m_dir->filePath(QStringLiteral("gone.jpg")), QString());
    // Only the blue channel is checked, above 200, because JPEG can move exact values.
    QCOMPARE(qBlue(background->pixmap().toImage().pixel(5, 5)) > 200, true);
}

QTEST_MAIN(MainWindowLifeTest)
#include "MainWindowLifeTest.moc"
