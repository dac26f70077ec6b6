// The setup dialog, the baud-rate change through the reader and the about box.
#include "CentralSetupGroup.h"
#include "DirectSettings.h"
#include "FakeDialogs.h"
#include "IniFile.h"
#include "MainWindowLife.h"
#include "ProgramFolder.h"
#include "RecordingCounterRooms.h"
#include "ServiceTokenDialog.h"
#include "ScriptedReader.h"
#include "TAboutBox.h"
#include "TFComSet.h"
#include "TFSetup.h"
#include "TForm1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Drives the setup dialog of a real TForm1 wired to a ScriptedReader, FakeDialogs, FakePause and
// RecordingCounterRooms, and checks the controls, the settings record, the ini file and the reader
// calls.
class TFSetupTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and before every data row, so each row gets a fresh folder,
    // ini, fakes and form.
    void init();
    void cleanup();

    void openingLoadsTheControls();
    void baudButtonOnlyForSerialPorts_data();
    void baudButtonOnlyForSerialPorts();
    void numberEditsOnLeaving_data();
    void numberEditsOnLeaving();
    void numberEditsKeepDigitsOnly();
    void keysWrittenAtOnce_data();
    void keysWrittenAtOnce();
    void serviceSwitchWrittenAtOnce_data();
    void serviceSwitchWrittenAtOnce();
    void serviceSwitchRefusedWrite();
    void serviceBoxInFreeSpace();
    void serviceTokenShownAndRenewed();
    void centralGroupWrittenAtOnce();
    void centralTestTellsTheReason();
    void checkboxesReachTheRecordNotTheFile();
    void closingTakesOverBoxesAndTimes();
    void hideAndClearBoxesRestartTheirWait();
    void exitWithTheDialogOpen();
    void pictureChoosingAndOk();
    void baudRateChange_data();
    void baudRateChange();
    void baudRateNeedsAConnectedReader();
    void aboutBoxScrollsAndPausesUnderThePointer();

private:
    // Looks a setup dialog child up by object name; the result is null when no child of that type
    // and name exists.
    template <class T>
    T* child(const char* name) const
    {
        return m_setup->findChild<T*>(QLatin1String(name));
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    QCheckBox* box(const char* name) const { return child<QCheckBox>(name); }
    IniFile ini() const { return IniFile::programSettings(); }
    void writeIni(const QByteArray& text);
    // The session finds the reader at port and polls it; the calls that took are forgotten.
    void connectReaderAt(int port)
    {
        // toggleReading flips the state, so a running session is stopped first; toggling it while
        // running would stop it instead of reconnecting.
        if (m_form->session().readingActive())
            m_form->session().toggleReading();
        // Every port answers OpenPort with 1 and only the wanted port answers 144, so the
        // session's search ends at that port.
        m_reader->setDefault(ScriptedReader::OpenPort, 1);
        m_reader->setForPort(ScriptedReader::OpenPort, port, 144);
        // The map pairs a device name with the COM name one higher: port 3 maps /dev/ttyS2 to
        // COM3.
        m_rooms.serialMap = {{"/dev/ttyS" + QByteArray::number(port - 1), "COM" + QByteArray::number(port)}};
        m_form->session().toggleReading();
        QVERIFY(m_form->session().readingActive());
        QCOMPARE(m_form->session().readerPort(), port);
        // Calls made while connecting are dropped so each test counts only its own reader calls.
        m_reader->clearCalls();
    }
    // Leaves a number edit as the operator does: focus moves on.
    void leave(QLineEdit* e)
    {
        // A sent FocusOut with a tab reason sets off the edit's on-leaving check without moving
        // real focus, so it works even when the window has no focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(e, &out);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedReader> m_reader;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<FakePause> m_pause;
    // Declared before m_form so the form, whose session holds this object's address, is destroyed
    // first.
    RecordingCounterRooms m_rooms;
    std::unique_ptr<TForm1> m_form;
    MainWindowLife* m_life = nullptr;
    // The dialog as MainWindowLife hands it out; every control lookup goes through it.
    TFSetup* m_setup = nullptr;
};

void TFSetupTest::init()
{
    // Each test gets its own temporary program folder, so ini text written here or by the dialog
    // never carries over to the next test.
    m_dir = std::make_unique<QTemporaryDir>();
    ProgramFolder::setPath(m_dir->path());
    // Baseline: raw data off, print after a read on, continuous reading off; later tests compare
    // against these.
    writeIni("[COMM]\r\nbSaveSrv=0\r\nbAutoPrint=1\r\nbContinueRead=0\r\n");
    m_dialogs = std::make_unique<FakeDialogs>();
    m_pause = std::make_unique<FakePause>();
    m_reader = std::make_unique<ScriptedReader>();
    m_form = std::make_unique<TForm1>(m_reader.get(), nullptr);
    m_life = new MainWindowLife(*m_form);
    m_setup = m_life->setup();
    // The member outlives each test, so it is reset in place and its address is handed to the new
    // form's session.
    m_rooms = {};
    m_form->session().setRooms(&m_rooms);
    // A connected serial reader on COM3, polling.
    connectReaderAt(3);
}

void TFSetupTest::cleanup()
{
    // The form goes first, while the fake dialogs and pause it may use still exist; the program
    // folder is cleared last so nothing later writes into the removed temporary folder.
    m_form.reset();
    m_pause.reset();
    m_dialogs.reset();
    ProgramFolder::setPath(QString());
}

void TFSetupTest::writeIni(const QByteArray& text)
{
    // A failed QVERIFY here returns from writeIni only; the caller keeps running with the test
    // already marked failed.
    QFile file(ProgramFolder::file(QStringLiteral("FillInfo.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is closed by its destructor on return, before the form reads it.
    file.write(text);
}

void TFSetupTest::openingLoadsTheControls()
{
    // This ini has no bContinueRead line while the record below says true; the continuous-reading
    // box must follow the record.
    writeIni("[BackGround]\r\nbkPic=/pics/desk.jpg\r\nLogoPic=/pics/logo.bmp\r\n"
             "[COMM]\r\nbSaveSrv=0\r\nbAutoPrint=1\r\n");
    // Set after init and before show, so these boxes and edits can only get their state from the
    // record at opening.
    FillComponent& s = m_form->settings;
    s.BEEP = 2;
    s.AutoFill = true;
    s.bReadFP = false;
    s.bContinueRead = true;
    s.bAutoHide = true;
    s.nAutoHideTime = 7;
    s.bAutoClear = false;
    s.nAutoClearTime = 20;
    s.MaxRecord = 5000;
    m_setup->show();
    QCOMPARE(m_setup->windowTitle(), QStringLiteral("参数设置"));
    QCOMPARE(edit("bkPic")->text(), QStringLiteral("/pics/desk.jpg"));
    QCOMPARE(edit("LogoPic")->text(), QStringLiteral("/pics/logo.bmp"));
    // The raw-data box follows bSaveSrv=0 and stays hidden until SpeedButton5 is pressed.
    QVERIFY(!box("CheckBox1")->isChecked());
    QVERIFY(box("CheckBox1")->isHidden());
    QVERIFY(box("IfAutoPrint")->isChecked());
    QCOMPARE(child<QComboBox>("ComboBoxBeep")->currentIndex(), 2);
    QVERIFY(box("AutoFillCheckBox")->isChecked());
    QVERIFY(!box("ifReadFP")->isChecked());
    QVERIFY(box("IfContinueRead")->isChecked());
    QCOMPARE(edit("esHideTime")->text(), QStringLiteral("7"));
    QVERIFY(box("AutoHideCheckBox")->isChecked());
    // Auto-hide is on, so opening sets HideLimit to the hide time, 7; auto-clear is off, so
    // ClearLimit is 0 although the clear time is 20.
    QCOMPARE(m_life->HideLimit, 7);
    QCOMPARE(edit("esClear")->text(), QStringLiteral("20"));
    QVERIFY(!box("AutoClearCheckBox")->isChecked());
    QCOMPARE(m_life->ClearLimit, 0);
    QCOMPARE(edit("MaxRecord")->text(), QStringLiteral("5000"));

    // The hidden button reveals the raw-data box until the next opening.
    child<QPushButton>("SpeedButton5")->click();
    QVERIFY(!box("CheckBox1")->isHidden());
    m_setup->close();
    m_setup->show();
    // Closing and opening again hides the raw-data box once more.
    QVERIFY(box("CheckBox1")->isHidden());
    m_setup->close();
}

void TFSetupTest::baudButtonOnlyForSerialPorts_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("shown");
    // Ports 1 and 16 show the baud button; port 21 and the USB-style 1001 do not.
    QTest::newRow("COM1") << 1 << true;
    QTest::newRow("COM16") << 16 << true;
    QTest::newRow("port 21") << 21 << false;
    QTest::newRow("USB 1001") << 1001 << false;
}

void TFSetupTest::baudButtonOnlyForSerialPorts()
{
    QFETCH(int, port);
    QFETCH(bool, shown);
    // Reconnects at the row's port, stopping the COM3 session init started.
    connectReaderAt(port);
    m_setup->show();
    QCOMPARE(!child<QPushButton>("SpeedButton8")->isHidden(), shown);
    m_setup->close();
}

void TFSetupTest::numberEditsOnLeaving_data()
{
    QTest::addColumn<QByteArray>("editName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");  // empty: none
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("setting");
    // -1 marks the MaxRecord rows, which have no limit to check.
    QTest::addColumn<int>("limit");  // -1: not a time edit

    const QString hideMsg = QStringLiteral("自动隐藏时间设置不正确，请重新设置或者使用默认值！");
    const QString clearMsg = QStringLiteral("自动清除时间设置不正确，请重新设置或者使用默认值！");
    const QString zeroMsg = QStringLiteral("自动清除时间不能为零，请重新设置或者使用默认值！");
    const QString maxMsg = QStringLiteral("身份证数提示设置不正确，请重新设置或者使用默认值！");
    const int warn = int(Dialogs::Icon::Warning);
    const int none = int(Dialogs::Icon::None);
    // An accepted hide time shows as typed and reaches both the record and HideLimit: 8, 8, 8.
    QTest::newRow("hide 8") << QByteArray("esHideTime") << "8" << QString() << 0 << "8" << 8 << 8;
    QTest::newRow("hide 0 accepted") << QByteArray("esHideTime") << "0" << QString() << 0 << "0" << 0 << 0;
    // An empty hide time falls back to 5 with a warning, while the limit keeps the 99 the test
    // preloads.
    QTest::newRow("hide empty") << QByteArray("esHideTime") << "" << hideMsg << warn << "5" << 5 << 99;
    QTest::newRow("clear 30") << QByteArray("esClear") << "30" << QString() << 0 << "30" << 30 << 30;
    // A clear time of 0 is refused with no icon and falls back to 15; unlike the empty row,
    // ClearLimit also becomes 15.
    QTest::newRow("clear 0") << QByteArray("esClear") << "0" << zeroMsg << none << "15" << 15 << 15;
    QTest::newRow("clear empty") << QByteArray("esClear") << "" << clearMsg << warn << "15" << 15 << 99;
    QTest::newRow("records 250") << QByteArray("MaxRecord") << "250" << QString() << 0 << "250" << 250 << -1;
    QTest::newRow("records 0 accepted") << QByteArray("MaxRecord") << "0" << QString() << 0 << "0" << 0 << -1;
    // An empty record count falls back to 100000 with a warning.
    QTest::newRow("records empty") << QByteArray("MaxRecord") << "" << maxMsg << warn << "100000" << 100000 << -1;
}

void TFSetupTest::numberEditsOnLeaving()
{
    QFETCH(QByteArray, editName);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, icon);
    QFETCH(QString, shown);
    QFETCH(int, setting);
    QFETCH(int, limit);
    m_setup->show();
    // Both limits are preloaded with 99 so any change the edit makes to them shows.
    m_life->HideLimit = 99;
    m_life->ClearLimit = 99;
    QLineEdit* e = edit(editName.constData());
    e->setText(typed);
    leave(e);
    if (message.isEmpty()) {
        QVERIFY(m_dialogs->shown.isEmpty());
    } else {
        QCOMPARE(m_dialogs->shown.size(), 1);
        QCOMPARE(m_dialogs->shown[0].text, message);
        QCOMPARE(m_dialogs->shown[0].caption, QStringLiteral("提示信息"));
        QCOMPARE(int(m_dialogs->shown[0].icon), icon);
    }
    QCOMPARE(e->text(), shown);
    const FillComponent& s = m_form->settings;
    // Picks the settings field the row's edit feeds.
    const int value = editName == "esHideTime" ? s.nAutoHideTime : editName == "esClear" ? s.nAutoClearTime : s.MaxRecord;
    QCOMPARE(value, setting);
    // MaxRecord rows skip this: it has no wait limit.
    if (limit >= 0)
        QCOMPARE(editName == "esHideTime" ? m_life->HideLimit : m_life->ClearLimit, limit);
    m_setup->close();
}

void TFSetupTest::numberEditsKeepDigitsOnly()
{
    m_setup->show();
    QLineEdit* e = edit("esHideTime");
    e->clear();
    e->setFocus();
    // Letters, minus and space are dropped, so "1a-2 9" leaves 129.
    QTest::keyClicks(e, QStringLiteral("1a-2 9"));
    QCOMPARE(e->text(), QStringLiteral("129"));
    // A fourth digit is refused.
    QTest::keyClicks(e, QStringLiteral("4"));
    QCOMPARE(e->text(), QStringLiteral("129"));  // three places at most
    // The editing keys are no characters: they do their work.
    QTest::keyClick(e, Qt::Key_Backspace);
    QCOMPARE(e->text(), QStringLiteral("12"));
    // Left puts the cursor between 1 and 2, so the 5 lands there: 152.
    QTest::keyClick(e, Qt::Key_Left);
    QTest::keyClicks(e, QStringLiteral("5"));
    QCOMPARE(e->text(), QStringLiteral("152"));
    QTest::keyClick(e, Qt::Key_Home);
    // Home then Delete removes the leading 1, leaving 52.
    QTest::keyClick(e, Qt::Key_Delete);
    QCOMPARE(e->text(), QStringLiteral("52"));
    // The digit filter must let Tab through so focus moves on.
    QTest::keyClick(e, Qt::Key_Tab);
    QVERIFY(!e->hasFocus());
    // MaxRecord takes eight digits: of 123456789 only eight characters stay.
    QTest::keyClicks(edit("MaxRecord"), QStringLiteral("123456789"));
    QCOMPARE(edit("MaxRecord")->text().size(), 8);
    m_setup->close();
}

void TFSetupTest::keysWrittenAtOnce_data()
{
    QTest::addColumn<QByteArray>("boxName");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("continuous reading") << QByteArray("IfContinueRead") << QByteArray("bContinueRead");
    QTest::newRow("print after a read") << QByteArray("IfAutoPrint") << QByteArray("bAutoPrint");
    QTest::newRow("raw data") << QByteArray("CheckBox1") << QByteArray("bSaveSrv");
}

void TFSetupTest::keysWrittenAtOnce()
{
    QFETCH(QByteArray, boxName);
    QFETCH(QByteArray, key);
    m_setup->show();
    // Done on every row so the raw-data row clicks a shown box.
    child<QPushButton>("SpeedButton5")->click();  // reveals the raw-data box
    QCheckBox* b = box(boxName.constData());
    const bool before = b->isChecked();
    b->click();
    // The default given is the old state, so a missing key reads as unchanged and the comparison
    // fails.
    QCOMPARE(ini().readBool("COMM", key.constData(), before), !before);
    // Each key also reaches its place in the program at once: the record for continuous reading,
    // the session for printing and raw data.
    const bool inProgram = key == "bContinueRead" ? m_form->settings.bContinueRead
                           : key == "bAutoPrint"  ? m_form->session().autoPrint
                                                  : m_form->session().saveRawData;
    QCOMPARE(inProgram, !before);
    m_setup->close();
}

void TFSetupTest::serviceSwitchWrittenAtOnce_data()
{
    QTest::addColumn<QByteArray>("enabledKey");  // the [Service] switch line as the file has it
    QTest::addColumn<bool>("on");
    // With no bEnabled line the switch reads as off.
    QTest::newRow("never set: off") << QByteArray() << false;
    QTest::newRow("on") << QByteArray("bEnabled=1\r\n") << true;
    QTest::newRow("off") << QByteArray("bEnabled=0\r\n") << false;
}

void TFSetupTest::serviceSwitchWrittenAtOnce()
{
    QFETCH(QByteArray, enabledKey);
    QFETCH(bool, on);
    // The row's line goes into [Service] ahead of nPort; the empty row leaves only the port and
    // the allow-list there.
    writeIni("[COMM]\r\nbAutoPrint=1\r\n[Service]\r\n" + enabledKey +
             "nPort=19001\r\nOrigins=https://counter.example.org, http://127.0.0.1:8080\r\n");
    m_setup->show();
    QCheckBox* b = box("ServiceCheckBox");
    QCOMPARE(b->isChecked(), on);
    b->click();
    // The default is the old state, so a missing key would compare as unchanged and fail.
    QCOMPARE(ini().readBool("Service", "bEnabled", on), !on);
    // The administrator's port and allow-list stay as they were.
    QCOMPARE(ini().readInteger("Service", "nPort", 0), 19001);
    QCOMPARE(ini().readString("Service", "Origins", {}),
             QByteArray("https://counter.example.org, http://127.0.0.1:8080"));
    // Writing the switch keeps the other sections' keys.
    QVERIFY(ini().readBool("COMM", "bAutoPrint", false));
    QVERIFY(m_dialogs->shown.isEmpty());
    m_setup->close();
    // Reopening loads the box from the file, which now holds the flipped state.
    m_setup->show();  // the next opening shows the file's state
    QCOMPARE(b->isChecked(), !on);
    b->click();
    QCOMPARE(ini().readBool("Service", "bEnabled", !on), on);
    m_setup->close();
}

void TFSetupTest::serviceSwitchRefusedWrite()
{
    const QString path = ProgramFolder::file(QStringLiteral("FillInfo.ini"));
    QVERIFY(QFile::remove(path));
    // A folder takes the file's name, so the write is refused.
    QVERIFY(QDir().mkdir(path));  // a folder where the file should be
    m_setup->show();
    QCheckBox* b = box("ServiceCheckBox");
    b->click();
    // The error text carries the full path of the file that could not be written.
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("Unable to write to ") + path});
    QCOMPARE(m_dialogs->shown[0].icon, Dialogs::Icon::Error);
    // After the refused write the box goes back unchecked.
    QVERIFY(!b->isChecked());  // the next start finds the service off
    QVERIFY(QFileInfo(path).isDir());
    m_setup->close();
}

void TFSetupTest::serviceBoxInFreeSpace()
{
    // The dialog's own controls keep their size and places; the switch must not cover any of
    // them, hidden ones included, nor have its caption cut.
    m_setup->show();
    // Width 298; height 233 plus the central group's height plus 6.
    QCOMPARE(m_setup->size(), QSize(298, 233 + CentralSetupGroup::Height + 6));
    QCheckBox* b = box("ServiceCheckBox");
    auto* token = m_setup->findChild<QPushButton*>(QStringLiteral("ServiceTokenButton"));
    QVERIFY(token);
    // Both the service switch and the token button must fit inside the dialog and show their whole
    // caption.
    for (QWidget* w : {static_cast<QWidget*>(b), static_cast<QWidget*>(token)}) {
        QVERIFY(m_setup->rect().contains(w->geometry()));
        QVERIFY2(w->sizeHint().width() <= w->width(), qPrintable(QString::number(w->sizeHint().width())));
        // Direct children only, hidden ones included, unlike the central group check, which skips
        // invisible ones.
        for (QWidget* other : m_setup->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != w)
                QVERIFY2(!other->geometry().intersects(w->geometry()), qPrintable(other->objectName()));
        }
    }
    // The tooltip must carry the next-start phrase.
    QVERIFY(b->toolTip().contains(QStringLiteral("下次启动")));
    m_setup->close();
}

void TFSetupTest::centralGroupWrittenAtOnce()
{
    // Below the dialog's other controls, inside it, every caption whole.
    m_setup->show();
    auto* group = m_setup->findChild<CentralSetupGroup*>();
    QVERIFY(group);
    QVERIFY(m_setup->rect().contains(group->geometry()));
    for (QWidget* other : m_setup->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Only visible siblings are checked, so hidden controls may lie under the group.
        if (other != group && other->isVisible())
            QVERIFY2(!other->geometry().intersects(group->geometry()), qPrintable(other->objectName()));
    }
    for (QWidget* w : group->findChildren<QWidget*>()) {
        QVERIFY2(group->rect().contains(w->geometry()), qPrintable(w->objectName()));
        // Captions are checked only on checkboxes, labels and buttons; edits may be narrower than
        // their hint.
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w))
            QVERIFY2(w->sizeHint().width() <= w->width(), qPrintable(w->objectName()));
    }
    // A screenshot is saved only when IDVERA_SHOT_DIR is set; otherwise this does nothing.
    if (const QString shots = qEnvironmentVariable("IDVERA_SHOT_DIR"); !shots.isEmpty())
        m_setup->grab().save(shots + QStringLiteral("/setup-central.png"));

    // Off by default, the station this machine's name.
    QCOMPARE(box("CentralCheckBox")->isChecked(), false);
    // The station defaults to this machine's host name.
    QCOMPARE(edit("CentralStation")->text(), QSysInfo::machineHostName());
    box("CentralCheckBox")->click();
    // The switch is written on the click itself, with no close needed.
    QCOMPARE(DirectSettings::central().enabled, true);
    // Typed, then left, as the operator does.
    QTest::keyClicks(edit("CentralConnection"), QStringLiteral("host=10.1.1.1 dbname=central user=counter"));
    leave(edit("CentralConnection"));
    edit("CentralStation")->clear();
    QTest::keyClicks(edit("CentralStation"), QStringLiteral("counter-2"));
    leave(edit("CentralStation"));
    const DirectSettings::Central c = DirectSettings::central();
    QCOMPARE(c.connection, QStringLiteral("host=10.1.1.1 dbname=central user=counter"));
    QCOMPARE(c.station, QStringLiteral("counter-2"));
    // Writing the central keys keeps the bContinueRead=0 written by init.
    QVERIFY(ini().readBool(SettingKeys::bContinueRead) == false);  // the other keys stay
    m_setup->close();
}

void TFSetupTest::centralTestTellsTheReason()
{
    // The test runs beside the dialog; its answer comes in a message box, in Chinese.
    m_setup->show();
    auto* group = m_setup->findChild<CentralSetupGroup*>();
    // A bare name as connection text; the test expects the connection attempt to fail.
    edit("CentralConnection")->setText(QStringLiteral("central.example"));
    QSignalSpy tested(group, &CentralSetupGroup::tested);
    m_setup->findChild<QPushButton*>(QStringLiteral("CentralTestButton"))->click();
    // Waits up to 10 s because the test runs beside the dialog and answers later.
    QVERIFY(tested.wait(10000));
    QCOMPARE(tested.first().at(0).toBool(), false);
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown[0].caption, QStringLiteral("中心数据库"));
    QCOMPARE(m_dialogs->shown[0].icon, Dialogs::Icon::Warning);
    QVERIFY2(m_dialogs->shown[0].text.startsWith(QStringLiteral("中心库连接失败：")), qPrintable(m_dialogs->shown[0].text));
    // The test button is enabled again once the answer is in.
    QVERIFY(m_setup->findChild<QPushButton*>(QStringLiteral("CentralTestButton"))->isEnabled());
    m_setup->close();
}

void TFSetupTest::serviceTokenShownAndRenewed()
{
    // The first look makes the token and keeps it; renewing replaces it in the file at once.
    QVERIFY(DirectSettings::serviceToken().isEmpty());
    auto shown = [](ServiceTokenDialog& d) { return d.findChild<QLineEdit*>(QStringLiteral("TokenEdit"))->text(); };
    QString first;
    {
        ServiceTokenDialog d;
        first = shown(d);
        // 32 lowercase hexadecimal characters.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch());
        // The first dialog both makes the token and stores it.
        QCOMPARE(DirectSettings::serviceToken(), first.toLatin1());
    }
    ServiceTokenDialog d;
    // A second dialog shows the stored token instead of making a new one.
    QCOMPARE(shown(d), first);
    d.findChild<QPushButton*>(QStringLiteral("RenewButton"))->click();
    QVERIFY(shown(d) != first);
    QCOMPARE(DirectSettings::serviceToken(), shown(d).toLatin1());
    // A refused write leaves the old token in force and says why.
    const QString before = shown(d);
    const QString path = ProgramFolder::file(QStringLiteral("FillInfo.ini"));
    QVERIFY(QFile::remove(path));
    // The same folder-in-place-of-file trick makes the renewal's write fail.
    QVERIFY(QDir().mkdir(path));
    d.findChild<QPushButton*>(QStringLiteral("RenewButton"))->click();
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("Unable to write to ") + path});
    // The refused renewal leaves the shown token as it was.
    QCOMPARE(shown(d), before);
}

void TFSetupTest::checkboxesReachTheRecordNotTheFile()
{
    m_form->settings.AutoFill = true;
    auto fileBytes = [] {
        QFile f(ProgramFolder::file(QStringLiteral("FillInfo.ini")));
        // A missing file reads as empty, so the before and after comparison still holds.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    m_setup->show();
    box("AutoFillCheckBox")->click();
    QVERIFY(!m_form->settings.AutoFill);  // the next read fills nothing
    child<QComboBox>("ComboBoxBeep")->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the test emits it the way an operator's choice
    // would.
    emit child<QComboBox>("ComboBoxBeep")->activated(0);
    QCOMPARE(m_form->settings.BEEP, 0);
    m_setup->close();
    // Neither change reaches the file: its bytes are unchanged.
    QCOMPARE(fileBytes(), before);  // until the next save point
}

void TFSetupTest::closingTakesOverBoxesAndTimes()
{
    m_setup->show();
    // setChecked rather than click, so these changes are only taken over on closing.
    box("ReadAdd")->setChecked(true);
    box("AutoPushDatabaseCheckBox")->setChecked(false);
    edit("esHideTime")->setText(QString());
    edit("esClear")->setText(QStringLiteral("40"));
    edit("MaxRecord")->setText(QStringLiteral("77"));
    // Set after the edit holds 77; keeping 1234 shows closing does not read the record-count edit.
    m_form->settings.MaxRecord = 1234;
    m_setup->close();  // by the close box
    const FillComponent& s = m_form->settings;
    QVERIFY(s.bReadNewAddr);
    QVERIFY(!s.AutoPushDatabase);
    // An empty hide time becomes 5 on closing, without the dialog that leaving the edit brings.
    QCOMPARE(s.nAutoHideTime, 5);
    QCOMPARE(edit("esHideTime")->text(), QStringLiteral("5"));
    QCOMPARE(m_life->HideLimit, 5);
    QCOMPARE(s.nAutoClearTime, 40);
    QCOMPARE(m_life->ClearLimit, 40);
    QCOMPARE(s.MaxRecord, 1234);  // not read again
    QVERIFY(m_dialogs->shown.isEmpty());
}

void TFSetupTest::hideAndClearBoxesRestartTheirWait()
{
    m_form->settings.nAutoHideTime = 9;
    m_form->settings.nAutoClearTime = 12;
    m_setup->show();
    // Pending flags are set so the test sees the boxes clear them.
    m_life->HidePending = true;
    m_life->ClearPending = true;
    box("AutoHideCheckBox")->click();
    box("AutoClearCheckBox")->click();
    QVERIFY(m_form->settings.bAutoHide && m_form->settings.bAutoClear);
    // Turning a box on clears its pending flag and reloads its limit from the record's time: 9 and
    // 12.
    QVERIFY(!m_life->HidePending && !m_life->ClearPending);
    QCOMPARE(m_life->HideLimit, 9);
    QCOMPARE(m_life->ClearLimit, 12);
    box("AutoHideCheckBox")->click();
    QVERIFY(!m_form->settings.bAutoHide);
    m_setup->close();
}

void TFSetupTest::exitWithTheDialogOpen()
{
    m_setup->show();
    edit("esHideTime")->setText(QStringLiteral("3"));
    edit("esClear")->setText(QString());
    m_life->HideLimit = 42;
    // Exiting with the dialog open takes over the edits and writes them to the ini: 3, and the
    // empty clear time as 15, with no dialog.
    m_form->SpeedButton4Click();
    QCOMPARE(m_form->settings.nAutoHideTime, 3);
    QCOMPARE(m_form->settings.nAutoClearTime, 15);
    QCOMPARE(ini().readInteger("AutoHide", "nAutoHideTime", 0), 3);
    QCOMPARE(ini().readInteger("AutoClear", "nAutoClearTime", 0), 15);
    QVERIFY(m_dialogs->shown.isEmpty());
}

void TFSetupTest::pictureChoosingAndOk()
{
    // One queued path: the first file dialog takes it, the second finds the queue empty and counts
    // as cancelled.
    m_dialogs->paths.enqueue(QStringLiteral("/pics/new-desk.jpg"));
    m_setup->show();
    child<QPushButton>("SpeedButton1")->click();
    QCOMPARE(edit("bkPic")->text(), QStringLiteral("/pics/new-desk.jpg"));
    child<QPushButton>("SpeedButton2")->click();  // cancelled: unchanged
    QCOMPARE(edit("LogoPic")->text(), QString());
    // SpeedButton3 empties the background picture without a file dialog, so the count stays 2.
    child<QPushButton>("SpeedButton3")->click();
    QCOMPARE(edit("bkPic")->text(), QString());
    QCOMPARE(m_dialogs->fileDialogs.size(), 2);
    child<QPushButton>("OKbtn")->click();
    // OK accepts and hides the dialog.
    QCOMPARE(m_setup->result(), int(QDialog::Accepted));
    QVERIFY(!m_setup->isVisible());
}

void TFSetupTest::baudRateChange_data()
{
    QTest::addColumn<int>("getResult");
    QTest::addColumn<QString>("chosen");  // empty: the dialog is cancelled
    QTest::addColumn<int>("setResult");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("curBaud");
    QTest::addColumn<int>("setCalls");

    const QString warn = QStringLiteral("警告信息");
    const QString note = QStringLiteral("提示信息");
    const QString portFailed = QStringLiteral("端口打开失败/端口号不合法");
    // Get and set both answer 144, so CurBAUD becomes the chosen 57600 after one set call.
    QTest::newRow("57600 set") << 144 << "57600" << 144 << "设置成功。" << note << 57600 << 1;
    QTest::newRow("cancelled") << 144 << "" << 144 << "" << "" << 115200 << 0;
    // Set failures keep CurBAUD at 115200; 1, 2 and 33 each have a message, 7 has none.
    QTest::newRow("set: port") << 144 << "38400" << 1 << portFailed << warn << 115200 << 1;
    QTest::newRow("set: time-out") << 144 << "38400" << 2 << "超时，设置不成功。" << warn << 115200 << 1;
    QTest::newRow("set: parameter") << 144 << "38400" << 33 << "输入参数数值错误。" << warn << 115200 << 1;
    QTest::newRow("set: other") << 144 << "38400" << 7 << "" << "" << 115200 << 1;
    // Text that is no number is refused before any set call.
    QTest::newRow("typed text") << 144 << "fast" << 144 << "波特率“fast”不是有效的数值，请重新选择！" << warn << 115200 << 0;
    // When getting the baud fails the port dialog never opens; 1 and 5 have messages, 9 has none.
    QTest::newRow("get: port") << 1 << "" << 144 << portFailed << warn << 115200 << 0;
    QTest::newRow("get: module") << 5 << "" << 144 << "无法获得该SAM_V的波特率，该SAM_V串口不可用。" << warn << 115200 << 0;
    QTest::newRow("get: other") << 9 << "" << 144 << "" << "" << 115200 << 0;
}

void TFSetupTest::baudRateChange()
{
    QFETCH(int, getResult);
    QFETCH(QString, chosen);
    QFETCH(int, setResult);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(int, curBaud);
    QFETCH(int, setCalls);
    m_reader->queue(ScriptedReader::GetComBaud, getResult);
    m_reader->queue(ScriptedReader::SetComBaud, setResult);
    // The reader reports 115200 as the current baud.
    m_reader->setBaud(115200);
    bool dialogShown = false;
    // The dialog runs modally; it is answered from the event loop it starts.
    if (getResult == 144) QTimer::singleShot(0, this, [&] {
        TFComSet* dialog = m_life->comSet();
        dialogShown = dialog->isVisible();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("端口设置"));
        if (chosen.isEmpty()) {
            dialog->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
            return;
        }
        // The combo box is editable, so any text can be chosen, as in the "fast" row.
        dialog->ComboBox1->setCurrentText(chosen);
        dialog->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    });
    m_setup->SpeedButton8Click();
    QCOMPARE(dialogShown, getResult == 144);
    // Exactly one pause of 300 in every row, even when the get fails.
    QCOMPARE(m_pause->pauses, QList<int>{300});
    // The baud is asked once, at COM3 from init.
    QCOMPARE(m_reader->ports(ScriptedReader::GetComBaud), QList<int32_t>{3});
    QCOMPARE(m_reader->count(ScriptedReader::SetComBaud), setCalls);
    if (setCalls) {
        const auto call = m_reader->calls.last();
        QCOMPARE(call.port, 3);
        // The current baud passed is the reader's 115200; the wanted one is the chosen text as a
        // number.
        QCOMPARE(call.current, 115200u);
        QCOMPARE(call.wanted, chosen.toUInt());
    }
    QCOMPARE(m_form->settings.CurBAUD, curBaud);
    if (message.isEmpty()) {
        QVERIFY(m_dialogs->shown.isEmpty());
    } else {
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(m_dialogs->shown[0].caption, caption);
    }
    // Polling runs again after the change, whatever the outcome.
    QVERIFY(m_form->timer()->isActive());  // polling goes on in every case
}

void TFSetupTest::baudRateNeedsAConnectedReader()
{
    // Stops the polling init started.
    m_form->session().toggleReading();  // stopped
    m_reader->clearCalls();
    m_setup->SpeedButton8Click();
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("请先连接验证机具机具")});
    QCOMPARE(m_dialogs->shown[0].caption, QStringLiteral("提示信息"));
    // The refusal comes before any reader call.
    QCOMPARE(m_reader->count(ScriptedReader::GetComBaud), 0);
}

void TFSetupTest::aboutBoxScrollsAndPausesUnderThePointer()
{
    bool shown = false;
    // Replaces running the about box, so the lambda can check the box while it is up.
    m_life->runAboutBox = [&](QWidget* w) {
        auto* box = static_cast<TAboutBox*>(w);
        shown = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("关于Quellry"));
        QCOMPARE(box->timer()->interval(), 50);
        QVERIFY(box->timer()->isActive());
        QLabel* text = box->scrollingText();
        const int panelHeight = text->parentWidget()->height();
        // The text starts at the panel's bottom edge.
        QCOMPARE(text->y(), panelHeight);
        box->Timer1Timer();
        // Each tick moves the text up one pixel.
        QCOMPARE(text->y(), panelHeight - 1);
        // Up until its top is above 30 minus its height, then from the bottom again.
        int steps = 0;
        do {
            box->Timer1Timer();
            ++steps;
        } while (text->y() != panelHeight && steps < 10000);
        QCOMPARE(steps, panelHeight - 1 - (30 - text->height()) + 1);
        QEvent enter(QEvent::Enter);
        // The pointer entering the text stops the timer; leaving starts it again.
        QApplication::sendEvent(text, &enter);
        QVERIFY(!box->timer()->isActive());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(text, &leave);
        QVERIFY(box->timer()->isActive());
    };
    // N1 in the popup menu opens the about box.
    m_life->pop1()->findChild<QAction*>(QStringLiteral("N1"))->trigger();
    QVERIFY(shown);
}

QTEST_MAIN(TFSetupTest)
#include "TFSetupTest.moc"
