// Targets recorded and filled through the accessibility bus in a running Qt application.
#include "AtspiWindowSystem.h"
#include "FakeDialogs.h"
#include "Gbk.h"
#include "TargetFiller.h"
#include "TargetRecorder.h"

#include <QProcess>
#include <QTest>

namespace {
const QString TargetTitle = QStringLiteral("柜台业务系统");
// Where the target application puts its window and boxes (no window manager under the test's X server).
const QPoint TargetCorner(600, 100);
const QPoint NameBox(20, 20);
const QPoint IdBox(20, 60);
}  // namespace

class TestFillEndToEnd : public QObject {
    Q_OBJECT

    AtspiWindowSystem m_desktop;
    QProcess m_target;

    QString readLine()
    {
        while (!m_target.canReadLine()) {
            if (!m_target.waitForReadyRead(10000))
                return {};
        }
        return QString::fromUtf8(m_target.readLine()).trimmed();
    }

    QStringList targetBoxes()
    {
        m_target.write("dump\n");
        return {readLine(), readLine()};
    }

private slots:
    void initTestCase()
    {
        m_desktop.prepare();
        QVERIFY2(m_desktop.isAvailable(), "no accessibility bus");
        // Started after the session's accessibility is on: the application shows itself on the bus
        // without being told to.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_target.setProcessEnvironment(env);
        m_target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_target.start(QStringLiteral(FILL_TARGET_APP), {});
        QVERIFY(m_target.waitForStarted());
        QCOMPARE(readLine(), QStringLiteral("READY"));
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.findTopLevel(Gbk::fromUnicode(TargetTitle)) != 0, 20000);
    }

    void cleanupTestCase()
    {
        if (m_target.state() != QProcess::NotRunning) {
            m_target.write("quit\n");
            if (!m_target.waitForFinished(5000))
                m_target.kill();
        }
    }

    void recordAndFill()
    {
        const WindowId top = m_desktop.findTopLevel(Gbk::fromUnicode(TargetTitle));
        QCOMPARE(m_desktop.windowRect(top).topLeft(), TargetCorner);

        FakeDialogs dialogs;
        FillComponent settings;
        TargetRecorder recorder(m_desktop, settings);
        QCOMPARE(recorder.S1MouseUp(QStringLiteral("S1"), TargetCorner + NameBox + QPoint(5, 5)), 1);
        QCOMPARE(recorder.S1MouseUp(QStringLiteral("S6"), TargetCorner + IdBox + QPoint(5, 5)), 6);
        for (int slot : {1, 6}) {
            const FillComponentInfo& t = settings.Targets[slot - 1];
            QCOMPARE(Gbk::toUnicode(t.ProgramName), TargetTitle);
            QVERIFY(!t.ClassName.isEmpty());
            QCOMPARE(t.CanFill, true);
            QCOMPARE(QPoint(t.X, t.Y), slot == 1 ? NameBox : IdBox);
        }
        QCOMPARE(dialogs.shown.size(), 2);
        QVERIFY(dialogs.shown[1].text.startsWith(QStringLiteral("程序：柜台业务系统\r\n类  ：")));
        QVERIFY(dialogs.shown[1].text.endsWith(QStringLiteral("\r\n状态：OK\r\n坐标：20:60")));

        FillSources card;
        card.esName = Gbk::fromUnicode(QStringLiteral("张三"));
        card.esSex = Gbk::fromUnicode(QStringLiteral("男"));
        card.esID = "11010119961124001X";
        card.strInfoBirth = "1996-11-24";
        TargetFiller filler(m_desktop, settings);
        QCOMPARE(filler.FillTargets(CardKind::Resident, card), 2);
        QCOMPARE(targetBoxes(), (QStringList{QStringLiteral("name=张三"), QStringLiteral("id=11010119961124001X")}));

        // An empty text empties the box; the other one keeps its text.
        QVERIFY(filler.FillOneTarget(1, QByteArray()));
        QCOMPARE(targetBoxes(), (QStringList{QStringLiteral("name="), QStringLiteral("id=11010119961124001X")}));

        // The application closed: nothing found, nothing sent, at once.
        m_target.write("quit\n");
        QVERIFY(m_target.waitForFinished(10000));
        QCOMPARE(readLine(), QStringLiteral("name="));
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.findTopLevel(Gbk::fromUnicode(TargetTitle)), WindowId(0), 10000);
        QCOMPARE(filler.FillTargets(CardKind::Resident, card), 0);
    }
};

QTEST_MAIN(TestFillEndToEnd)
#include "TestFillEndToEnd.moc"
