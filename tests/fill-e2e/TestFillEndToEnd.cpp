// Targets recorded and filled through the accessibility bus in a running Qt application.
#include "AtspiWindowSystem.h"
#include "FakeDialogs.h"
#include "Gbk.h"
#include "ProgramFolder.h"
#include "ResidentCard.h"
#include "SettingsFile.h"
#include "TargetFiller.h"
#include "TargetRecorder.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The title TargetApp gives its window; findTopLevel takes it as GBK bytes, so every lookup goes
// through Gbk::fromUnicode.
const QString TargetTitle = QStringLiteral("柜台业务系统");
// Where the target application puts its window and boxes (no window manager under the test's X server).
const QPoint TargetCorner(20, 20);
// Box offsets inside the window, matching TargetApp's setGeometry calls; the recorder is expected
// to store exactly these as a target's X and Y.
const QPoint NameBox(20, 20);
const QPoint IdBox(20, 60);
} // namespace

// QtTest runs the private slots in declaration order, and the slots depend on it: recordAndFill
// fills m_settings for programFillsAfterRead, and closedApplication quits the target, so it has to
// stay last.
class TestFillEndToEnd : public QObject {
    Q_OBJECT

    AtspiWindowSystem m_desktop;
    // Its stdout carries TargetApp's READY line and the name=/id= lines it prints for dump and on
    // exit.
    QProcess m_target;
    FillComponent m_settings; // the targets recorded by the first test

    // Each wait is bounded at 10 s; a timeout returns an empty string, so a silent target fails
    // the comparison instead of hanging the test.
    QString readLine()
    {
        while (!m_target.canReadLine()) {
            if (!m_target.waitForReadyRead(10000))
                return {};
        }
        return QString::fromUtf8(m_target.readLine()).trimmed();
    }

    // TargetApp answers dump with exactly two lines, name first, then id.
    QStringList targetBoxes()
    {
        m_target.write("dump\n");
        return {readLine(), readLine()};
    }

private slots:
    void initTestCase()
    {
        // prepare has to run before isAvailable reports whether the bus can be used.
        m_desktop.prepare();
        QVERIFY2(m_desktop.isAvailable(), "no accessibility bus");
        // Started after the session's accessibility is on: the application shows itself on the bus
        // without being told to.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        // xcb keeps the target on the X server the test runs under, where the accessibility bus
        // sees it.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_target.setProcessEnvironment(env);
        // Only stderr is forwarded, so stdout stays readable through readLine.
        m_target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_target.start(QStringLiteral(FILL_TARGET_APP), {});
        QVERIFY(m_target.waitForStarted());
        // READY comes from a zero-time timer, so it is printed only once the event loop runs with
        // the window shown and the stdin notifier connected.
        QCOMPARE(readLine(), QStringLiteral("READY"));
        // The window can appear on the bus some time after READY, hence the 20 s retry.
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop.findTopLevel(Gbk::fromUnicode(TargetTitle)) != 0, 20000);
    }

    void cleanupTestCase()
    {
        // closedApplication has usually quit the target already; the quit and kill here only cover
        // a run that stopped earlier.
        if (m_target.state() != QProcess::NotRunning) {
            m_target.write("quit\n");
            if (!m_target.waitForFinished(5000))
                m_target.kill();
        }
    }

    void recordAndFill()
    {
        const WindowId top = m_desktop.findTopLevel(Gbk::fromUnicode(TargetTitle));
        // With no window manager the window keeps (20, 20); if it moved, the screen points below
        // would miss the boxes.
        QCOMPARE(m_desktop.windowRect(top).topLeft(), TargetCorner);

        FakeDialogs dialogs;
        FillComponent& settings = m_settings;
        TargetRecorder recorder(m_desktop, settings);
        // Drops land 5 px inside each box, for example (20,20)+(20,20)+(5,5) = (45,45) for the
        // name box; S1MouseUp returns the marker's slot, 1 or 6.
        QCOMPARE(recorder.S1MouseUp(QStringLiteral("S1"), TargetCorner + NameBox + QPoint(5, 5)), 1);
        QCOMPARE(recorder.S1MouseUp(QStringLiteral("S6"), TargetCorner + IdBox + QPoint(5, 5)), 6);
        for (int slot : {1, 6}) {
            // Slots are numbered from 1, while Targets is indexed from 0.
            const FillComponentInfo& t = settings.Targets[slot - 1];
            QCOMPARE(Gbk::toUnicode(t.ProgramName), TargetTitle);
            QVERIFY(!t.ClassName.isEmpty());
            QCOMPARE(t.CanFill, true);
            // The stored point is the box's offset in its window, not the drop point: the drop at
            // (45,85) becomes (20,60).
            QCOMPARE(QPoint(t.X, t.Y), slot == 1 ? NameBox : IdBox);
        }
        // One dialog per drop; the class line is checked only for its prefix because the class
        // name comes from the bus.
        QCOMPARE(dialogs.shown.size(), 2);
        QVERIFY(dialogs.shown[1].text.startsWith(QStringLiteral("程序：柜台业务系统\r\n类  ：")));
        QVERIFY(dialogs.shown[1].text.endsWith(QStringLiteral("\r\n状态：OK\r\n坐标：20:60")));

        // For a resident card, slot 1 takes the name and slot 6 the ID; only these two slots are
        // set, so FillTargets reports 2.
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
    }

    // The program itself: a card laid on the virtual reader with AutoFill on lands in the boxes.
    void programFillsAfterRead()
    {
#ifndef IDVERA_PROGRAM_FILLS
        // Built only when IDVERA_PROGRAM_FILLS is defined; otherwise the test is skipped.
        QSKIP("the program does not fill targets yet");
#endif
        const QString bin = QStringLiteral(IDVERA_BIN_DIR);
        const QString card = bin + QStringLiteral("/demo/resident-zhang-wei.id2");
        if (!QFile::exists(bin + QStringLiteral("/idvera")) || !QFile::exists(card))
            QSKIP("the program or its demo cards are not built");
        // Needs the targets recorded by recordAndFill.
        QVERIFY(m_settings.Targets[0].CanFill && m_settings.Targets[5].CanFill);

        // A program folder of its own: a copy of the built one with our settings.
        QTemporaryDir folder;
        // Copies the whole build tree, and keeps the permissions so the copied program stays
        // executable.
        QDirIterator files(bin, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString from = files.next();
            const QString to = folder.filePath(QDir(bin).relativeFilePath(from));
            QDir().mkpath(QFileInfo(to).path());
            QVERIFY(QFile::copy(from, to));
            QFile::setPermissions(to, QFile::permissions(from));
        }
        QFile::remove(folder.filePath(QStringLiteral("FillInfo.ini")));
        FillComponent settings = m_settings;
        settings.AutoFill = true;
        settings.bReadFP = false;
        // SaveSettings writes below ProgramFolder's path, so the path points at the copy only for
        // the save and is reset right after.
        ProgramFolder::setPath(folder.path());
        QVERIFY(SaveSettings(settings));
        ProgramFolder::setPath({});
        QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("sim"))));
        QVERIFY(QFile::copy(card, folder.filePath(QStringLiteral("sim/card.id2"))));

        QFile cardFile(card);
        QVERIFY(cardFile.open(QIODevice::ReadOnly));
        StrInfo expected;
        // The expected texts are decoded from the first 256 bytes of the same card file that the
        // program will read.
        QVERIFY(!ResidentCard::Decode(cardFile.read(256), &expected));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("IDVERA_SIM_DIR"), folder.filePath(QStringLiteral("sim")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Temp and runtime folders of this run only (the single-instance lock and socket live there).
        for (const char* own : {"tmp", "runtime"}) {
            // XDG_RUNTIME_DIR is expected to be owned by the user with 0700 permissions, so both
            // folders are made owner-only.
            QVERIFY(QDir().mkpath(folder.filePath(QLatin1String(own))));
            QFile::setPermissions(folder.filePath(QLatin1String(own)), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        env.insert(QStringLiteral("TMPDIR"), folder.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(folder.path());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(folder.filePath(QStringLiteral("idvera")), {});
        QVERIFY(program.waitForStarted());
        // The decoded name is trimmed because the card field may carry padding; the ID is compared
        // whole.
        const QStringList wanted{QStringLiteral("name=") + Gbk::toUnicode(expected.name).trimmed(),
                                 QStringLiteral("id=") + Gbk::toUnicode(expected.id)};
        QStringList boxes;
        // Polls every 500 ms for up to 60 rounds, about 30 s, and stops as soon as both boxes
        // match.
        for (int i = 0; i < 60 && boxes != wanted; ++i) {
            QTest::qWait(500);
            boxes = targetBoxes();
        }
        // The program is stopped before the comparison so that a failure does not leave it
        // running.
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
        QCOMPARE(boxes, wanted);
    }

    void closedApplication()
    {
        // The application closed: nothing found, nothing sent, at once.
        m_target.write("quit\n");
        QVERIFY(m_target.waitForFinished(10000));
        // On exit TargetApp prints its boxes once more; that first line is read here.
        QVERIFY(readLine().startsWith(QStringLiteral("name=")));
        // The window can stay on the bus for a while after the process ends.
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.findTopLevel(Gbk::fromUnicode(TargetTitle)), WindowId(0), 10000);
        FillSources card;
        card.esName = "NAME";
        // With the window gone, FillTargets finds no target and fills none.
        QCOMPARE(TargetFiller(m_desktop, m_settings).FillTargets(CardKind::Resident, card), 0);
    }
};

QTEST_MAIN(TestFillEndToEnd)
#include "TestFillEndToEnd.moc"
