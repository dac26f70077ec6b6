// The administrator password in the real program on a desktop (Xvfb, openbox, xdotool): with a
// password set in FillInfo.ini, 数据查询, 参数设置 and the query window's 导出 ask for it in the
// small dialog before they open; cancelled or wrong, nothing opens. Pictures go to
// admin-shots/ of the test's folder.
#include "AccessibleScreen.h"
#include "AdminPassword.h"
#include "DesktopDriver.h"
#include "ProgramUnderTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Drives the installed program on a desktop session and checks that a password guards the query
// window, the setup dialog and export, and what the program then records. initTestCase appends the
// hash of a fixed password to FillInfo.ini, turns on the accessibility screen and starts the
// program once. Every slot then works on that one running program and window manager, reaching the
// main window's buttons by fixed coordinates and widgets by their accessible names. The slots rely
// on QtTest running them in declaration order: the last one expects exactly the audit rows the
// earlier ones left. cleanupTestCase stops both processes.
const QString MainTitle = ProgramUnderTest::title();
const QString PasswordTitle = QStringLiteral("管理员密码");
const QString QueryTitle = QStringLiteral("数据查询");
const QString SetupTitle = QStringLiteral("参数设置");
// Only its hash goes into FillInfo.ini; the answers meant to open a window type it, while the
// others type "wrong" or cancel.
const QString Password = QStringLiteral("counter-2026");

}  // namespace

class AdminPasswordRunTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void queryAsksAndWrongPasswordKeepsItShut();
    void setupAsksAndCancelKeepsItShut();
    void exportInsideTheQueryWindowAsks();
    void privacyPartWrittenAndAudited();
    void auditLogHoldsWhatWasDone();

private:
    // Types into the password dialog once it is the active window, then Enter or Escape.
    void answer(const QString& text, const char* key) const
    {
        // QVERIFY2 in a helper returns only from answer, not from the calling slot, so the failure
        // is recorded but the caller goes on to its own checks.
        QVERIFY2(m_desk.activate(m_desk.window(PasswordTitle)), "the password dialog did not become the active window");
        if (!text.isEmpty())
            m_desk.type(text);
        m_desk.keys({QLatin1String(key)});
        // Gives the dialog time to act on the key before the caller looks at the windows.
        QTest::qWait(150);
    }
    // The shown widget of that role (and name, when given) in the window titled `title`.
    ShownWidget widget(const QString& title, const QString& role, const QString& name = {}) const
    {
        // Returns the first match; when none is showing, it returns a default ShownWidget, which
        // callers detect by its empty screenBox.
        for (const ShownWidget& w : AccessibleScreen::widgets(m_program.processId(), title))
            if (w.showing && w.role == role && (name.isEmpty() || w.name == name))
                return w;
        return {};
    }
    QString passwordMessage() const
    {
        // Unlike widget(), this ignores whether a widget is showing and takes the first name in
        // the password dialog that begins with 密码; it is empty when there is none or the dialog
        // has gone.
        for (const ShownWidget& w : AccessibleScreen::widgets(m_program.processId(), PasswordTitle))
            if (w.name.startsWith(QStringLiteral("密码")))
                return w.name;
        return {};
    }

    ProgramUnderTest m_harness;
    QProcess m_windowManager;
    QProcess m_program;
    // Built from m_program, which is declared above it and so is constructed first.
    DesktopDriver m_desk{m_program, QStringLiteral("admin-shots")};
};

void AdminPasswordRunTest::initTestCase()
{
    // A missing desktop tool skips the whole test rather than failing it.
    for (const char* tool : {"openbox", "xdotool", "xwininfo", "xprop", "import"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is needed (scripts/deps/desktop.txt)").arg(QLatin1String(tool))));
    QVERIFY2(DesktopDriver::startWindowManager(&m_windowManager), "the window manager did not start");

    QVERIFY(m_harness.install());
    QFile ini(m_harness.home(QStringLiteral("FillInfo.ini")));
    QVERIFY(ini.open(QIODevice::Append));
    // The leading CRLF starts a new [Privacy] section after whatever install() wrote.
    ini.write("\r\n[Privacy]\r\nAdminHash=" + AdminPassword::hash(Password) + "\r\n");
    ini.close();
    QString error;
    QVERIFY2(AccessibleScreen::enable(&error), qPrintable(error));

    QProcessEnvironment env = m_harness.environment();
    env.insert(QStringLiteral("HOME"), m_harness.home());
    // LANG is fixed and LANGUAGE removed, so the locale does not come from the machine running the
    // test.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    m_harness.start(&m_program, env);
    QVERIFY(m_program.waitForStarted());
    // Ends either when the main window appears or when the program has exited, so a program that
    // dies at start fails at once on the next line instead of after 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(!m_desk.windows(MainTitle).isEmpty() || m_program.state() == QProcess::NotRunning, 20000);
    QVERIFY2(m_program.state() == QProcess::Running, "the program ended at its start: its messages are above");
    QTest::qWait(1000);
}

void AdminPasswordRunTest::cleanupTestCase()
{
    // Program first, then the window manager; each is asked to terminate and is killed if it has
    // not ended within 3 s.
    for (QProcess* p : {&m_program, &m_windowManager}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
}

void AdminPasswordRunTest::queryAsksAndWrongPasswordKeepsItShut()
{
    // The click lands at 614, 537 inside the main window, where the 数据查询 button is expected;
    // moving that button in the program's layout breaks this and the matching clicks below.
    m_desk.click(m_desk.window(MainTitle), 577 + 37, 522 + 15);  // 数据查询
    QVERIFY2(m_desk.waitForWindow(PasswordTitle), "数据查询 opened without asking for the password");
    QVERIFY(m_desk.windows(QueryTitle).isEmpty());
    m_desk.shot(QStringLiteral("query-asks"));
    answer(QStringLiteral("wrong"), "Return");
    // The wrong answer must leave the dialog open with this exact message, wording and
    // remaining-tries count included.
    QTRY_COMPARE_WITH_TIMEOUT(passwordMessage(), QStringLiteral("密码错误，还可以再试2次"), 10000);
    m_desk.shot(QStringLiteral("query-wrong-password"));
    QVERIFY(m_desk.windows(QueryTitle).isEmpty());
    // Typed into the same dialog, still open after the wrong attempt.
    answer(Password, "Return");
    QVERIFY2(m_desk.waitForNoWindow(PasswordTitle), "the right password did not close the dialog");
    QVERIFY2(m_desk.waitForWindow(QueryTitle), "the right password did not open the query window");
    m_desk.shot(QStringLiteral("query-open"));
    QVERIFY(m_desk.closeWithEscape(QueryTitle));
}

void AdminPasswordRunTest::setupAsksAndCancelKeepsItShut()
{
    m_desk.click(m_desk.window(MainTitle), 343 + 37, 522 + 15);  // 参数设置
    QVERIFY2(m_desk.waitForWindow(PasswordTitle), "参数设置 opened without asking for the password");
    answer(QString(), "Escape");
    QVERIFY(m_desk.waitForNoWindow(PasswordTitle));
    // Gives a setup dialog that wrongly opened after Escape time to appear before its absence is
    // checked.
    QTest::qWait(500);
    QVERIFY2(m_desk.windows(SetupTitle).isEmpty(), "参数设置 opened after the password was cancelled");

    m_desk.click(m_desk.window(MainTitle), 343 + 37, 522 + 15);
    QVERIFY(m_desk.waitForWindow(PasswordTitle));
    answer(Password, "Return");
    QVERIFY2(m_desk.waitForWindow(SetupTitle), "the right password did not open the setup dialog");
    m_desk.shot(QStringLiteral("setup-open"));
    QVERIFY(m_desk.closeWithEscape(SetupTitle));
}

void AdminPasswordRunTest::exportInsideTheQueryWindowAsks()
{
    m_desk.click(m_desk.window(MainTitle), 577 + 37, 522 + 15);
    QVERIFY(m_desk.waitForWindow(PasswordTitle));
    answer(Password, "Return");
    QVERIFY(m_desk.waitForWindow(QueryTitle));
    QTest::qWait(800);
    QRect exportButton;
    // The assignment inside the condition keeps the last rectangle looked up, so once the retry
    // loop ends exportButton holds the button's screen position.
    QTRY_VERIFY_WITH_TIMEOUT(!(exportButton = m_desk.widgetOnScreen(QueryTitle, QStringLiteral("导出"))).isEmpty(),
                             10000);
    m_desk.clickOnScreen(exportButton);
    QVERIFY2(m_desk.waitForWindow(PasswordTitle), "导出 went on without asking for the password");
    m_desk.shot(QStringLiteral("export-asks"));
    answer(QString(), "Escape");
    QVERIFY(m_desk.waitForNoWindow(PasswordTitle));
    QTest::qWait(500);
    // 导出文件 is the title the export dialog is expected to have.
    QVERIFY2(m_desk.windows(QStringLiteral("导出文件")).isEmpty(),
             "the export dialog opened after the password was cancelled");

    // 审计日志 in the report toolbar: the log read-only, newest first.
    QRect auditButton;
    QTRY_VERIFY_WITH_TIMEOUT(!(auditButton = m_desk.widgetOnScreen(QueryTitle, QStringLiteral("审计日志"))).isEmpty(),
                             10000);
    m_desk.clickOnScreen(auditButton);
    QVERIFY2(m_desk.waitForWindow(QStringLiteral("审计日志")), "审计日志 opened no window");
    m_desk.shot(QStringLiteral("audit-log-view"));
    QVERIFY(m_desk.closeWithEscape(QStringLiteral("审计日志")));
    QVERIFY(m_desk.closeWithEscape(QueryTitle));
}

void AdminPasswordRunTest::privacyPartWrittenAndAudited()
{
    const QString privacyTitle = QStringLiteral("隐私与权限");
    const QString maskCaption = QStringLiteral("导出、打印和证件图片隐去身份证号中间位和详细住址");
    m_desk.click(m_desk.window(MainTitle), 343 + 37, 522 + 15);  // 参数设置
    QVERIFY(m_desk.waitForWindow(PasswordTitle));
    answer(Password, "Return");
    QVERIFY(m_desk.waitForWindow(SetupTitle));
    QTest::qWait(500);
    QRect privacyButton;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(privacyButton = widget(SetupTitle, QStringLiteral("push button"), privacyTitle).screenBox).isEmpty(), 10000);
    m_desk.clickOnScreen(privacyButton);
    QVERIFY2(m_desk.waitForWindow(privacyTitle), "隐私与权限 opened no window");
    QTest::qWait(500);

    // The whole part on a 1024 x 768 screen, every caption whole.
    const QRect inside = DesktopDriver::insideOf(m_desk.window(privacyTitle));
    // 40 pixels of the 768 height are kept free; the loop below then requires each showing
    // widget's box to lie wholly inside the window's inner area, so no caption is cut off.
    QVERIFY2(inside.width() <= 1024 && inside.height() <= 768 - 40,
             qPrintable(QStringLiteral("%1 x %2").arg(inside.width()).arg(inside.height())));
    for (const ShownWidget& w : AccessibleScreen::widgets(m_program.processId(), privacyTitle))
        if (w.showing && !w.box.isEmpty())
            QVERIFY2(QRect(QPoint(0, 0), inside.size()).contains(w.box), qPrintable(w.name));
    m_desk.shot(QStringLiteral("privacy-part"));

    // 180 days typed as the operator does, then the masking box.
    ShownWidget days;
    QTRY_VERIFY_WITH_TIMEOUT(!(days = widget(privacyTitle, QStringLiteral("spin button"))).screenBox.isEmpty(), 10000);
    // 永久保留 is the spin box's text before any change; ctrl+a selects it so that 180 replaces it
    // whole.
    QCOMPARE(days.text, QStringLiteral("永久保留"));
    m_desk.clickOnScreen(days.screenBox);
    m_desk.keys({QStringLiteral("ctrl+a")});
    m_desk.type(QStringLiteral("180"));
    // Tab leaves the spin box before the masking box is clicked.
    m_desk.keys({QStringLiteral("Tab")});
    const QRect mask = widget(privacyTitle, QStringLiteral("check box"), maskCaption).screenBox;
    QVERIFY2(!mask.isEmpty(), "no masking box");
    m_desk.clickOnScreen(mask);
    m_desk.shot(QStringLiteral("privacy-part-set"));
    auto fileHas = [this](const QByteArray& line) {
        QFile ini(m_harness.home(QStringLiteral("FillInfo.ini")));
        return ini.open(QIODevice::ReadOnly) && ini.readAll().contains(line);
    };
    // FillInfo.ini is rewritten by the program on its own time, so both keys are polled for up to
    // 5 s; fileHas only checks that the line appears somewhere in the file.
    QTRY_VERIFY_WITH_TIMEOUT(fileHas("nKeepDays=180"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(fileHas("bMaskExport=1"), 5000);
    QVERIFY(m_desk.closeWithEscape(privacyTitle));
    QVERIFY(m_desk.closeWithEscape(SetupTitle));
}

// Reads only what the earlier slots left, so it passes only when run last and after all of them.
// In Id order: the wrong password and the first opening come from the first slot, the second
// opening from the export slot, and the settings change from the privacy slot. Opening the audit
// log and cancelling the password dialog add no rows.
void AdminPasswordRunTest::auditLogHoldsWhatWasDone()
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("audit"));
        db.setDatabaseName(m_harness.home(QStringLiteral("qlid.mdb")));
        // Read-only, so the check cannot change the program's database.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT Action, Detail FROM AuditLog ORDER BY Id")));
        while (q.next())
            rows.append(q.value(0).toString() + u'|' + q.value(1).toString());
        db.close();
    }
    // The inner block has already destroyed db and q; removing the connection while they still
    // existed would leave it in use.
    QSqlDatabase::removeDatabase(QStringLiteral("audit"));
    // The query window twice, one wrong password for it; the setup dialog closed unchanged once,
    // then with the retention and masking keys changed.
    QCOMPARE(rows, (QStringList{QStringLiteral("密码错误|数据查询"), QStringLiteral("打开数据查询|"),
                                QStringLiteral("打开数据查询|"), QStringLiteral("更改设置|nKeepDays,bMaskExport")}));
}

QTEST_MAIN(AdminPasswordRunTest)
#include "AdminPasswordRunTest.moc"
