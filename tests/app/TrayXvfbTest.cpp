// The tray icon on a real X server with a real tray host (trayer): the icon is docked, a left
// click on it shows the window put away by its close box. Pictures of both modes are kept in
// $IDVERA_SHOT_DIR when set, for a look by eye.
#include "CardBlocks.h"
#include "FakeDialogs.h"
#include "MainWindowLife.h"
#include "ProgramFolder.h"
#include "ScriptedReader.h"
#include "TForm1.h"

#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

class TrayXvfbTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void leftClickOnTheIconShowsTheWindow();

private:
    QProcess m_trayer;
};

void TrayXvfbTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server");
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("trayer and xdotool are needed");
    m_trayer.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                            QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                            QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                            QStringLiteral("32")});
    QVERIFY(m_trayer.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TrayXvfbTest::cleanupTestCase()
{
    if (m_trayer.state() != QProcess::NotRunning) {
        m_trayer.terminate();
        m_trayer.waitForFinished(3000);
    }
}

void TrayXvfbTest::leftClickOnTheIconShowsTheWindow()
{
    QTemporaryDir dir;
    ProgramFolder::setPath(dir.path());
    FakeDialogs dialogs;
    FakePause pause;
    ScriptedReader reader;
    reader.setCard(CardBlocks::residentBlock(), CardBlocks::photo());
    ScriptedPhotoDecoder decoder;
    {
        TForm1 form(&reader, &decoder);
        auto* life = new MainWindowLife(form);
        form.FormCreate();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        reader.queue(ScriptedReader::StartFindIdCard, 159);
        form.Timer1Timer();
        form.Timer1Timer();

        const QString shots = qEnvironmentVariable("IDVERA_SHOT_DIR");
        if (!shots.isEmpty()) {
            QTest::qWait(300);
            form.grab().save(shots + QStringLiteral("/normal-mode.png"));
            life->Image2DblClick();
            QTest::qWait(300);
            form.grab().save(shots + QStringLiteral("/simple-mode.png"));
            life->Image2DblClick();
        }

        QSystemTrayIcon* icon = life->trayIcon();
        QVERIFY(icon && icon->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!icon->geometry().isEmpty(), 10000);
        QVERIFY(!form.close());
        QTRY_VERIFY(!form.isVisible());

        // The tray host reports the icon's place before it has finished taking the icon in; a click
        // before that reaches the host, not the icon. Click once the place has held still.
        QRect place = icon->geometry();
        for (int still = 0; still < 5; ++still) {
            QTest::qWait(100);
            if (icon->geometry() != place) {
                place = icon->geometry();
                still = -1;
            }
        }
        auto clickIcon = [&] {
            const QPoint centre = icon->geometry().center();
            return QProcess::execute(QStringLiteral("xdotool"),
                                     {QStringLiteral("mousemove"), QString::number(centre.x()),
                                      QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
        };
        QCOMPARE(clickIcon(), 0);
        if (!QTest::qWaitFor([&] { return form.isVisible(); }, 3000)) {
            QTest::qWait(500);  // a host still busy with the icon: one more click, as an operator would
            QCOMPARE(clickIcon(), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
        QVERIFY(life->topmost(&form));
        form.SpeedButton4Click();
        QVERIFY(!icon->isVisible());
    }
    ProgramFolder::setPath(QString());
}

QTEST_MAIN(TrayXvfbTest)
#include "TrayXvfbTest.moc"
