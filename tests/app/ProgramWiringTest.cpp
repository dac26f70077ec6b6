// The main window wired to the rooms as the program wires them, on a copy of the shipped database:
// the start without a database, the query window after a stored read, the automatic print, the
// target-setting button and its markers, and an exit whose settings save is refused.
#include "ProgramWiring.h"
#include "AdminPassword.h"
#include "BackupView.h"
#include "CardBlocks.h"
#include "CentralSwitch.h"
#include "Clock.h"
#include "DirectSettings.h"
#include "FakeDialogs.h"
#include "Gbk.h"
#include "MainWindowLife.h"
#include "PostgresServer.h"
#include "ProgramFolder.h"
#include "QueryWindow.h"
#include "RecordingAudio.h"
#include "ReportPane.h"
#include "RetentionSchedule.h"
#include "ScriptedReader.h"
#include "TForm1.h"
#include "TargetMarker.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// init copies the shipped database and four report files into a temporary program folder, so each
// test works on its own copy. start wires the form and rooms as the program does. cleanup removes
// the query window, then the form, then the rooms.
class ProgramWiringTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missingDatabaseStopsTheStart();
    void storedReadShowsInTheOpenQueryWindow();
    void automaticPrint_data();
    void automaticPrint();
    void targetSettingShowsAndHidesTheMarkers();
    void refusedSaveAtExitIsToldAndTheProgramEnds();
    void auditRowPerAction_data();
    void auditRowPerAction();
    void centralSwitchFollowsTheSetting_data();
    void centralSwitchFollowsTheSetting();
    void automaticPrintWhileTheWindowShowsTheCentralStore();

private:
    // The program's order: wiring, the window's life, FormCreate, then the query window.
    void start();
    // One timer call for the read and one for its follow-up. The store and any automatic print
    // start from the second.
    void readCard()
    {
        m_reader->queue(ScriptedReader::StartFindIdCard, 159);  // a card on the reader
        m_form->Timer1Timer();
        m_form->Timer1Timer();
    }
    // Buttons are found among the form's children by object name.
    QPushButton* button(const char* name) const { return m_form->findChild<QPushButton*>(QLatin1String(name)); }
    // The file must be written before start, because FormCreate loads it there.
    void writeSettings(const QByteArray& ini)
    {
        QFile f(m_dir->filePath(QStringLiteral("FillInfo.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<FakePause> m_pause;
    std::unique_ptr<RecordingAudio> m_audio;  // the alerts stay silent
    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<ScriptedReader> m_reader;
    std::unique_ptr<ScriptedPhotoDecoder> m_decoder;
    // The rooms hold the query window and the report pane that start and the tests reach through
    // them.
    std::unique_ptr<ProgramRooms> m_rooms;
    std::unique_ptr<TForm1> m_form;
    // One entry per print, holding the pages that printPages was given.
    QList<QList<ReportPage>> m_printed;
};

void ProgramWiringTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The shipped database is copied under the name qlid.mdb, so a test that changes or deletes it
    // leaves the original untouched.
    QVERIFY(QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), m_dir->filePath(QStringLiteral("qlid.mdb"))));
    for (const char* file : {"Printefr1.fr3", "Printefr2.fr3", "Printefr3.fr3", "Printefr5.fr3"})
        QVERIFY(QFile::copy(QStringLiteral(IDVERA_BIN_DIR "/") + QLatin1String(file),
                            m_dir->filePath(QLatin1String(file))));
    ProgramFolder::setPath(m_dir->path());
    m_dialogs = std::make_unique<FakeDialogs>();
    m_pause = std::make_unique<FakePause>();
    m_audio = std::make_unique<RecordingAudio>();
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2025, 6, 1), QTime(10, 15, 2)));
    Clock::install(m_clock.get());
    m_reader = std::make_unique<ScriptedReader>();
    // As in the counter session's discovery test, only one port gets the answer that lets it open;
    // here it is 1001.
    m_reader->setDefault(ScriptedReader::OpenPort, 1);
    m_reader->setForPort(ScriptedReader::OpenPort, 1001, 144);
    m_reader->setCard(CardBlocks::residentBlock(), CardBlocks::photo());
    m_decoder = std::make_unique<ScriptedPhotoDecoder>();
    m_rooms = std::make_unique<ProgramRooms>();
    m_form = std::make_unique<TForm1>(m_reader.get(), m_decoder.get());
    m_printed.clear();
}

void ProgramWiringTest::cleanup()
{
    // The query window is released first, then the form, then the rooms both were wired to.
    m_rooms->query.reset();
    m_form.reset();
    m_rooms.reset();
    Clock::install(nullptr);
    m_pause.reset();
    m_dialogs.reset();
    ProgramFolder::setPath(QString());
}

void ProgramWiringTest::start()
{
    // The order of these calls follows the program; the query window is created only after
    // FormCreate.
    WireProgramRooms(*m_form, *m_rooms);
    auto* life = new MainWindowLife(*m_form);
    life->trayAvailable = [] { return true; };
    m_form->FormCreate();
    CreateQueryWindow(*m_form, *m_rooms);
    // These two settings are changed after FormCreate, because FormCreate loads the settings from
    // the file.
    m_form->settings.bReadFP = false;
    m_form->settings.bContinueRead = false;
    m_form->timer()->stop();  // the test ticks; event loops below must not read on their own
    // There may be no report pane when the start failed, so the hooks are set only when one
    // exists.
    if (m_rooms->reports) {
        m_rooms->reports->printerReady = [](bool) { return true; };
        // The hook keeps the pages instead of printing and reports success. It captures this, so
        // prints land in m_printed.
        m_rooms->reports->printPages = [this](const QList<ReportPage>& pages, bool) {
            m_printed.append(pages);
            return true;
        };
    }
}

void ProgramWiringTest::missingDatabaseStopsTheStart()
{
    // The database is removed before start, so FormCreate finds none.
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("qlid.mdb"))));
    start();
    QVERIFY(m_form->startFailed());
    QVERIFY(!m_form->session().readingActive());
    // A failed start creates no query window.
    QVERIFY(!m_rooms->query);
    QCOMPARE(m_dialogs->shown.size(), 1);
    // The single error box must name the missing file. On failure its text is shown.
    QVERIFY2(m_dialogs->shown[0].text.contains(QStringLiteral("qlid.mdb")), qPrintable(m_dialogs->shown[0].text));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("qlid.mdb"))));  // never created
}

void ProgramWiringTest::storedReadShowsInTheOpenQueryWindow()
{
    start();
    QVERIFY(m_form->session().readingActive());
    QueryWindow* query = m_rooms->query.get();
    QVERIFY(query);
    // The query window is shown, so the check runs on an open window, as the test name says.
    query->show();
    QVERIFY(QTest::qWaitForWindowExposed(query));
    // The shipped copy starts with no ID rows.
    QCOMPARE(query->IDSet()->recordCount(), 0);

    readCard();
    const QString number = m_form->shownText("esID");
    // On failure the message carries the status text and every dialog text, to show why the read
    // stored nothing.
    QVERIFY2(!number.isEmpty(), qPrintable(m_form->statusText() + m_dialogs->texts().join(QLatin1Char('|'))));
    // One read adds one ID row and one time row, and the open window shows them without a refresh
    // by the test.
    QCOMPARE(query->IDSet()->recordCount(), 1);
    QCOMPARE(query->IDSet()->value(QStringLiteral("IDCardNum")).toString(), number);
    QCOMPARE(query->TimeSet()->recordCount(), 1);
    query->hide();
}

void ProgramWiringTest::automaticPrint_data()
{
    QTest::addColumn<bool>("foreigner");
    QTest::addColumn<int>("prints");
    QTest::addColumn<QString>("status");
    QTest::newRow("resident card") << false << 1 << QString();
    QTest::newRow("foreigner's card") << true << 0 << QStringLiteral("外国人居留证暂不支持打印");
}

void ProgramWiringTest::automaticPrint()
{
    QFETCH(bool, foreigner);
    QFETCH(int, prints);
    QFETCH(QString, status);
    // Automatic printing turned on through the INI file, before start reads it.
    writeSettings("[COMM]\nbAutoPrint=1\n");
    if (foreigner)
        m_reader->setCard(CardBlocks::foreignerBlock(), CardBlocks::photo());
    start();
    QVERIFY(m_form->session().autoPrint);

    readCard();
    QVERIFY2(m_form->session().autoPrinting(),
             qPrintable(m_form->statusText() +
                        m_dialogs->texts().join(QLatin1Char('|'))));  // posted: the print runs after the tick
    // QTRY lets the posted print run and waits until it ends.
    QTRY_VERIFY(!m_form->session().autoPrinting());
    QVERIFY(!m_rooms->query->AutoPrinting());
    QCOMPARE(m_printed.size(), prints);
    if (prints) {
        // The holder just read, found in the query window although it never showed.
        QCOMPARE(m_rooms->query->IDSet()->value(QStringLiteral("IDCardNum")).toString(), m_form->shownText("esID"));
        QVERIFY(!m_printed[0].isEmpty());
        // The report was made for the card just read.
        QCOMPARE(m_rooms->reports->ReportCardNum(), m_form->shownText("esID"));
    } else {
        // The foreigner's card is not printed; the status text says so instead.
        QCOMPARE(m_form->statusText(), status);
    }
}

void ProgramWiringTest::targetSettingShowsAndHidesTheMarkers()
{
    start();
    QPushButton* setTargets = button("SpeedButton3");
    QVERIFY(setTargets->isEnabled());
    // isVisibleTo is measured against the form, so it works before the form itself is shown.
    auto visibleMarkers = [this] {
        QStringList names;
        for (const TargetMarker* m : m_form->markers())
            if (m->isVisibleTo(m_form.get()))
                names << m->objectName();
        return names;
    };
    // There are 13 markers, all hidden outside the setting mode.
    QCOMPARE(m_form->markers().size(), 13);
    QVERIFY(visibleMarkers().isEmpty());

    // Entering the setting mode changes the button text and shows markers 1 to 10.
    setTargets->click();
    QCOMPARE(setTargets->text(), QStringLiteral("保存设置"));
    QCOMPARE(visibleMarkers().size(), 10);  // the card-number panel is hidden: 1 to 10 only
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("FillInfo.ini"))));

    // A marker released where it was pressed is a drop on the main window: refused.
    m_form->settings.Targets[5].CanFill = true;
    m_form->settings.Targets[5].ProgramName = "Other";
    TargetMarker* s6 = m_form->markers()[5];
    QCOMPARE(s6->objectName(), QStringLiteral("S6"));
    // The form is shown at 0,0, so a press and release on the marker land on the form itself.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->move(0, 0);
    QTest::mousePress(s6, Qt::LeftButton);
    QTest::mouseRelease(s6, Qt::LeftButton);
    // Only the refusal box is expected among the dialogs.
    QCOMPARE(m_dialogs->texts().value(0), QStringLiteral("不能够设置自己窗体！"));
    QVERIFY(!m_form->settings.Targets[5].CanFill);
    QVERIFY(m_form->settings.Targets[5].ProgramName.isEmpty());

    // A second click leaves the mode and hides every marker.
    setTargets->click();
    QCOMPARE(setTargets->text(), QStringLiteral("设置目标"));
    QVERIFY(visibleMarkers().isEmpty());
}

void ProgramWiringTest::refusedSaveAtExitIsToldAndTheProgramEnds()
{
    start();
    // Earlier dialogs are dropped, so only the exit's box is counted.
    m_dialogs->clear();
    // A folder where the settings file should be: every save is refused.
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("FillInfo.ini"))));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("FillInfo.ini")));
    // The exit button attempts the settings save at exit, which the folder in the file's place
    // refuses.
    m_form->SpeedButton4Click();
    QCOMPARE(m_dialogs->shown.size(), 1);
    // The box names the file that could not be written, after the fixed "Unable to write to "
    // text.
    QCOMPARE(m_dialogs->shown[0].text,
             QStringLiteral("Unable to write to ") + m_dir->filePath(QStringLiteral("FillInfo.ini")));
    QCOMPARE(m_dialogs->shown[0].caption, QStringLiteral("Quellry第二代居民身份证验证软件"));
    // Despite the refused save, the program ends: reading is no longer active.
    QVERIFY(!m_form->session().readingActive());
}

namespace {
// The password used wherever a test sets one up or answers a password dialog.
const QString AdminRight = QStringLiteral("counter-2026");

// Runs `act` on the next modal window of that class once it shows; the window's own event loop
// runs it.
void onModal(const char* className, std::function<void(QWidget*)> act)
{
    // The timer has no parent. It deletes itself with deleteLater once it has acted, and polls
    // every 10 ms until the modal window of that class is active.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // The timer is the connection's context, so the connection goes with the timer.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, className, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->inherits(className))
            return;
        // The timer stops before act runs, because act can open its own modal window whose event
        // loop would fire the timer again and run act twice.
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

void answerPassword(const QString& password)
{
    // Fills in the password and presses OK on the next password dialog.
    onModal("AdminPasswordDialog", [password](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))->setText(password);
        dialog->findChild<QPushButton*>(QStringLiteral("PasswordOk"))->click();
    });
}

// In 参数设置 (after the password when one is set): the privacy part, where `act` runs, then OK.
void inPrivacyPart(bool passwordSet, std::function<void(QWidget*)> act)
{
    // When a password is set, its dialog comes before the setup window, so its watcher is armed
    // first.
    if (passwordSet)
        answerPassword(AdminRight);
    onModal("TFSetup", [act](QWidget* setup) {
        // The privacy watcher is armed before PrivacyButton is clicked, because that click opens
        // the privacy part modally and returns only once it closes.
        onModal("AdminPasswordSetup", [act](QWidget* privacy) {
            act(privacy);
            // Closing the privacy part ends its loop, so the PrivacyButton click returns and OK
            // can be pressed.
            privacy->close();
        });
        setup->findChild<QPushButton*>(QStringLiteral("PrivacyButton"))->click();
        setup->findChild<QPushButton*>(QStringLiteral("OKbtn"))->click();
    });
}

// Fills a named line edit on a dialog; no key events are sent.
void typeInto(QWidget* dialog, const char* edit, const QString& text)
{
    dialog->findChild<QLineEdit*>(QLatin1String(edit))->setText(text);
}
}  // namespace

void ProgramWiringTest::auditRowPerAction_data()
{
    // The rows the action adds to the audit log, "Action|Detail", {dir} the program folder.
    QTest::addColumn<QString>("step");
    // Each expected row is a regular expression: dots and pipes are escaped, and {dir} is replaced
    // by the escaped folder path.
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("query window") << "query" << QStringList{"打开数据查询\\|"};
    // The chosen name "id" is expected in the log as ID.XML.
    QTest::newRow("XML export") << "xml" << QStringList{"数据导出\\|XML {dir}/ID\\.XML，1行"};
    QTest::newRow("worksheet export") << "excel" << QStringList{"数据导出\\|Excel {dir}/ID\\.XLS，1行"};
    QTest::newRow("photo export") << "photo" << QStringList{"照片导出\\|{dir}/photo\\.jpg，1张"};
    // The page count is matched as any number.
    QTest::newRow("report saved") << "report" << QStringList{"报表导出\\|{dir}/report\\.pdf，\\d+页"};
    QTest::newRow("card picture export") << "picture" << QStringList{"证件图片导出\\|{dir}，\\w*"};
    QTest::newRow("print") << "print" << QStringList{"打印\\|\\w*，\\d+页"};
    QTest::newRow("backup") << "backup" << QStringList{"数据备份\\|{dir}/BAK\\.MDB"};
    // Emptying gives two rows in order: the backup, then the clearing that names it.
    QTest::newRow("backup and emptying") << "empty"
                                         << QStringList{"数据备份\\|{dir}/BAK\\.MDB",
                                                        "清除数据\\|备份到{dir}/BAK\\.MDB后清除"};
    QTest::newRow("backup view") << "view" << QStringList{"查看备份\\|{dir}/old\\.mdb"};
    // The listed keys match the four controls changed in the settings step, in that order.
    QTest::newRow("settings change") << "settings"
                                     << QStringList{"更改设置\\|AutoFill,bContinueRead,nKeepDays,bMaskExport"};
    // A 30-day keep with the clock moved 31 days: one check and one person removed, with no files.
    QTest::newRow("purge") << "purge" << QStringList{"清理过期记录\\|保留30天：删除1次验证、1人、0个文件"};
    QTest::newRow("password set") << "set password" << QStringList{"设置密码\\|"};
    QTest::newRow("password changed") << "change password" << QStringList{"修改密码\\|"};
    QTest::newRow("password cleared") << "clear password" << QStringList{"清除密码\\|"};
    // The failed try names the action the password guarded; no row for opening the window is
    // expected.
    QTest::newRow("wrong password") << "wrong password" << QStringList{"密码错误\\|数据查询"};
}

void ProgramWiringTest::auditRowPerAction()
{
    QFETCH(QString, step);
    QFETCH(QStringList, rows);
    // These three steps need a password already in place before the program starts.
    const bool passwordSet = step == u"change password" || step == u"clear password" || step == u"wrong password";
    if (passwordSet)
        QVERIFY(DirectSettings::setAdminHash(AdminPassword::hash(AdminRight)));
    start();
    // A stored read gives the exports, reports and purge a record to work on.
    readCard();
    QVERIFY(!m_form->shownText("esID").isEmpty());
    QueryWindow* query = m_rooms->query.get();
    ReportPane* reports = m_rooms->reports;
    // Reads the audit log through the store's own database in Id order. If the query fails, the
    // list comes back empty.
    auto logged = [this] {
        QStringList out;
        QSqlQuery q(m_rooms->store.records().database());
        if (q.exec(QStringLiteral("SELECT Action, Detail FROM AuditLog ORDER BY Id")))
            while (q.next())
                out << q.value(0).toString() + u'|' + q.value(1).toString();
        return out;
    };
    // Only the rows added after this point are compared.
    const qsizetype before = logged().size();
    const QString dir = m_dir->path();

    if (step == u"query") {
        // The query window opens modally from the button, so its watcher must close it for the
        // click to return.
        onModal("QueryWindow", [](QWidget* w) { w->close(); });
        button("SpeedButton6")->click();
    } else if (step == u"xml" || step == u"excel") {
        // The path and file type are queued answers for the save dialog that ToolButton10Click
        // opens.
        m_dialogs->paths.enqueue(m_dir->filePath(QStringLiteral("id")));
        m_dialogs->fileTypes.enqueue(step == u"xml" ? QStringLiteral("XML记录格式(*.xml)")
                                                    : QStringLiteral("Excel文件(*.xls)"));
        query->ToolButton10Click();
    } else if (step == u"photo") {
        query->show();
        QVERIFY(QTest::qWaitForWindowExposed(query));
        m_dialogs->paths.enqueue(m_dir->filePath(QStringLiteral("photo")));
        m_dialogs->answers.enqueue(Dialogs::Yes);  // this holder's photo
        query->ToolButton14Click();
        query->hide();
    } else if (step == u"report" || step == u"picture" || step == u"print") {
        // The report pane is prepared before any report action.
        reports->PrepareReport();
        if (step == u"report") {
            m_dialogs->paths.enqueue(m_dir->filePath(QStringLiteral("report.pdf")));
            reports->ToolButton3Click();
        } else if (step == u"picture") {
            // The card picture export takes a folder, not a file.
            m_dialogs->paths.enqueue(dir);
            reports->ToolButton15Click();
        } else {
            // The print goes through the printPages hook set in start.
            reports->ToolButton5Click();
        }
    } else if (step == u"backup" || step == u"empty") {
        m_dialogs->paths.enqueue(m_dir->filePath(QStringLiteral("bak")));
        m_dialogs->answers.enqueue(step == u"empty" ? Dialogs::Yes : Dialogs::No);  // empty the records?
        query->ToolButton11Click();
    } else if (step == u"view") {
        // A second copy of the shipped database serves as the backup to view.
        QVERIFY(QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), m_dir->filePath(QStringLiteral("old.mdb"))));
        QString refused;
        // If the view is refused, the reason is shown.
        QVERIFY2(query->backupView()->viewBackup(m_dir->filePath(QStringLiteral("old.mdb")), &refused),
                 qPrintable(refused));
    } else if (step == u"settings") {
        onModal("TFSetup", [](QWidget* setup) {
            setup->findChild<QCheckBox*>(QStringLiteral("AutoFillCheckBox"))->click();
            setup->findChild<QCheckBox*>(QStringLiteral("IfContinueRead"))->click();
            onModal("AdminPasswordSetup", [](QWidget* privacy) {
                // Keep days changed to 90 and export masking toggled; together with the two check
                // boxes above, these are the four keys in the expected row.
                privacy->findChild<QSpinBox*>(QStringLiteral("KeepDays"))->setValue(90);
                privacy->findChild<QCheckBox*>(QStringLiteral("MaskExport"))->click();
                privacy->close();
            });
            setup->findChild<QPushButton*>(QStringLiteral("PrivacyButton"))->click();
            setup->findChild<QPushButton*>(QStringLiteral("OKbtn"))->click();
        });
        // SpeedButton10 opens the settings window that the watcher acts on.
        button("SpeedButton10")->click();
    } else if (step == u"purge") {
        // The check read today is 31 days old the next time the schedule looks.
        QVERIFY(DirectSettings::setKeepDays(30));
        // The clock is moved forward 31 days, past the 30-day keep set just above.
        m_clock->set(m_clock->now().addDays(31));
        auto* schedule = m_form->findChild<RetentionSchedule*>();
        QVERIFY(schedule);
        schedule->purgeIfDue();  // on its worker: the row comes when it ends
        // Waits up to 20 seconds for the worker to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!schedule->busy(), 20000);
    } else if (step == u"set password" || step == u"change password") {
        // For a first password there is no password dialog and no old password to give.
        inPrivacyPart(passwordSet, [passwordSet](QWidget* privacy) {
            if (passwordSet)
                typeInto(privacy, "OldPassword", AdminRight);
            typeInto(privacy, "NewPassword", QStringLiteral("new-2027"));
            typeInto(privacy, "ConfirmPassword", QStringLiteral("new-2027"));
            privacy->findChild<QPushButton*>(QStringLiteral("SetPassword"))->click();
        });
        button("SpeedButton10")->click();
    } else if (step == u"clear password") {
        // Clearing always starts from a set password, so the old one is typed in.
        inPrivacyPart(true, [](QWidget* privacy) {
            typeInto(privacy, "OldPassword", AdminRight);
            privacy->findChild<QPushButton*>(QStringLiteral("ClearPassword"))->click();
        });
        button("SpeedButton10")->click();
    } else if (step == u"wrong password") {
        onModal("AdminPasswordDialog", [](QWidget* dialog) {
            typeInto(dialog, "PasswordEdit", QStringLiteral("wrong"));
            dialog->findChild<QPushButton*>(QStringLiteral("PasswordOk"))->click();
            // OK with the wrong password is followed by Cancel on the same dialog, so the query
            // window is not opened.
            dialog->findChild<QPushButton*>(QStringLiteral("PasswordCancel"))->click();
        });
        button("SpeedButton6")->click();
    }

    // The rows added by the step, in order.
    const QStringList added = logged().mid(before);
    QCOMPARE(added.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        // The copy keeps rows[i] as written for the failure message. The anchored pattern makes
        // the whole row match, not just part of it.
        const QRegularExpression expected(QRegularExpression::anchoredPattern(
            QString(rows[i]).replace(QStringLiteral("{dir}"), QRegularExpression::escape(dir))));
        QVERIFY2(expected.match(added[i]).hasMatch(), qPrintable(added[i] + QStringLiteral(" ~ ") + rows[i]));
    }
}

void ProgramWiringTest::centralSwitchFollowsTheSetting_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("present");
    // init writes no settings file, so this row starts without one.
    QTest::newRow("off by default") << QByteArray() << false;
    QTest::newRow("switched off") << QByteArray("[Central]\r\nbEnabled=0\r\nConnection=host=127.0.0.1 port=1\r\n")
                                  << false;
    // Nothing listens on port 1: the forwarder only waits to try again.
    QTest::newRow("on") << QByteArray("[Central]\r\nbEnabled=1\r\nConnection=host=127.0.0.1 port=1 dbname=central "
                                      "user=counter\r\n")
                        << true;
}

void ProgramWiringTest::centralSwitchFollowsTheSetting()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, present);
    // The default row writes nothing and keeps the file absent.
    if (!ini.isEmpty())
        writeSettings(ini);
    start();
    QVERIFY(m_rooms->query);
    QCOMPARE(m_rooms->query->centralSwitch()->isPresent(), present);
    auto* box = m_rooms->query->findChild<QWidget*>(QStringLiteral("CentralSwitch"));
    // The switch's widget exists and shows only when the setting turns it on.
    QCOMPARE(box && !box->isHidden(), present);
}

void ProgramWiringTest::automaticPrintWhileTheWindowShowsTheCentralStore()
{
    // Without a local PostgreSQL server the test is skipped with the reason given.
    if (const QString why = PostgresServer::missing(); !why.isEmpty())
        QSKIP(qPrintable(why + QStringLiteral("; the test command installs it")));
    PostgresServer server;
    QString error;
    QVERIFY2(server.create(&error), qPrintable(error));
    // Points the PostgreSQL client at the server's password file; it is unset after the checks.
    qputenv("PGPASSFILE", server.passwordFile().toLocal8Bit());
    // The connection string comes from the server just created.
    writeSettings(QStringLiteral("[COMM]\r\nbAutoPrint=1\r\n[Central]\r\nbEnabled=1\r\nConnection=%1\r\n")
                      .arg(server.connection())
                      .toUtf8());
    start();
    CentralSwitch* view = m_rooms->query->centralSwitch();
    QVERIFY(view->isPresent());
    // The supervisor left the window on 中心库 (the forwarder makes the central tables), and the
    // server then went away.
    QTRY_VERIFY_WITH_TIMEOUT(view->showCentral(), 15000);
    // The server is stopped after the view reached the central store.
    QVERIFY(server.stop());

    readCard();
    // The print must end within 10 seconds even though the server is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->session().autoPrinting(), 10000);
    // The card just read is printed from the counter's own file.
    QCOMPARE(m_printed.size(), 1);
    QCOMPARE(m_rooms->reports->ReportCardNum(), m_form->shownText("esID"));
    // After the print, the view no longer reports that it is showing the central store.
    QVERIFY(!view->showingCentral());
    qunsetenv("PGPASSFILE");
}

QTEST_MAIN(ProgramWiringTest)
#include "ProgramWiringTest.moc"
