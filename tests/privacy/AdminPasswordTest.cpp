// The administrator password: what is stored, the tries and the 30-second lock, the password
// dialog, the setup dialog and the gate the guarded windows ask.
#include "AdminPassword.h"
#include "AdminPasswordDialog.h"
#include "AdminPasswordSetup.h"
#include "Clock.h"
#include "DirectSettings.h"
#include "PasswordTries.h"
#include "ProgramAdminGate.h"
#include "ProgramFolder.h"
#include "ui/AdminGate.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sodium.h>

namespace {
const QString Right = QStringLiteral("柜台Admin-2026");

// The name must be the object name the dialog gives one of its line edits; findChild returns null
// when no child matches, and the text is then set through that pointer.
void type(QWidget* dialog, const char* edit, const QString& text)
{
    dialog->findChild<QLineEdit*>(QLatin1String(edit))->setText(text);
}
}  // namespace

// Each slot runs between init and cleanup, so every test gets a fresh fixed clock and leaves no
// clock, gate or program folder installed for the next one.
class AdminPasswordTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void hashIsNotThePasswordAndVerifiesWithSodium();
    void verifyRefuses_data();
    void verifyRefuses();
    void threeWrongTriesLockForThirtySeconds();
    void rightTryResetsTheCount();
    void dialogLocksAndUnlocks();
    void setupSetsChangesAndClears();
    void setupRefusesBadNewPassword();
    void hashSurvivesTheSettingsFile();
    void setupWritesKeepDaysAndMasking();
    void gateAsksOnlyWhileAPasswordIsSet();

private:
    // Hashed once, in the first init, and reused by every test; m_hash stays filled because the
    // same test object runs all the slots.
    QByteArray m_hash;
    // Installed as the program's clock, so the 30-second lock is passed by calling advanceMs
    // rather than by waiting.
    std::unique_ptr<FixedClock> m_clock;
};

void AdminPasswordTest::init()
{
    // Salted hashing gives a new text each call, so the tests that compare against m_hash depend
    // on it being made only once.
    if (m_hash.isEmpty())
        m_hash = AdminPassword::hash(Right);
    // A new clock per test keeps time moved forward in one test from leaving the next one locked
    // or unlocked.
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    Clock::install(m_clock.get());
}

void AdminPasswordTest::cleanup()
{
    // Clock gets null before m_clock is replaced in the next init, so no installed pointer ever
    // refers to a destroyed clock.
    Clock::install(nullptr);
    AdminGate::install({});
    ProgramFolder::setPath(QString());
}

void AdminPasswordTest::hashIsNotThePasswordAndVerifiesWithSodium()
{
    // The "$argon2id$" prefix is libsodium's crypto_pwhash_str encoding, and a return of 0 from
    // crypto_pwhash_str_verify means a match, so the stored text can be checked by libsodium
    // alone.
    QVERIFY(m_hash.startsWith("$argon2id$"));
    QVERIFY(!m_hash.contains(Right.toUtf8()));
    QCOMPARE(crypto_pwhash_str_verify(m_hash.constData(), Right.toUtf8().constData(), Right.toUtf8().size()), 0);
    // Salted: the same password never gives the same text twice.
    QVERIFY(AdminPassword::hash(Right) != m_hash);
    QVERIFY(AdminPassword::verify(m_hash, Right));
}

void AdminPasswordTest::verifyRefuses_data()
{
    QTest::addColumn<QByteArray>("hash");
    QTest::addColumn<QString>("password");
    // An empty hash in a row means "use m_hash" and "-" means "use an empty hash"; verifyRefuses
    // maps both before the call.
    QTest::newRow("wrong") << QByteArray() << QStringLiteral("柜台Admin-2025");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("case") << QByteArray() << QStringLiteral("柜台admin-2026");
    // No hash stored at all: even the right password must be refused.
    QTest::newRow("no hash") << QByteArray("-") << Right;
    // Well-formed prefix and parameters but a broken body, which must fail to verify rather than
    // pass.
    QTest::newRow("garbage hash") << QByteArray("$argon2id$v=19$m=65536,t=2,p=1$broken") << Right;
}

void AdminPasswordTest::verifyRefuses()
{
    QFETCH(QByteArray, hash);
    QFETCH(QString, password);
    if (hash.isEmpty())
        hash = m_hash;
    else if (hash == "-")
        hash.clear();
    QVERIFY(!AdminPassword::verify(hash, password));
}

void AdminPasswordTest::threeWrongTriesLockForThirtySeconds()
{
    PasswordTries tries;
    QCOMPARE(tries.attempt(m_hash, QStringLiteral("a")), PasswordTries::Outcome::Wrong);
    QCOMPARE(tries.attempt(m_hash, QStringLiteral("b")), PasswordTries::Outcome::Wrong);
    QVERIFY(!tries.locked());
    // Three wrong tries are allowed: after two, one is left.
    QCOMPARE(tries.triesLeft(), 1);
    QCOMPARE(tries.attempt(m_hash, QStringLiteral("c")), PasswordTries::Outcome::Wrong);
    QVERIFY(tries.locked());
    QCOMPARE(tries.secondsLeft(), 30);
    // Locked: even the right password is refused.
    QCOMPARE(tries.attempt(m_hash, Right), PasswordTries::Outcome::Locked);
    // 30 000 − 29 500 leaves 500 ms, which is reported as 1 second, not 0, so the countdown never
    // shows 0 while still locked.
    m_clock->advanceMs(29'500);
    QCOMPARE(tries.secondsLeft(), 1);
    QCOMPARE(tries.attempt(m_hash, Right), PasswordTries::Outcome::Locked);
    // At exactly 30 s the lock lifts and the count starts again at 3.
    m_clock->advanceMs(500);
    QVERIFY(!tries.locked());
    QCOMPARE(tries.triesLeft(), 3);
    QCOMPARE(tries.attempt(m_hash, Right), PasswordTries::Outcome::Right);
}

void AdminPasswordTest::rightTryResetsTheCount()
{
    PasswordTries tries;
    tries.attempt(m_hash, QStringLiteral("a"));
    tries.attempt(m_hash, QStringLiteral("b"));
    // The right password resets the count, so the two wrong tries that follow make two in a row,
    // not four, and do not lock.
    QCOMPARE(tries.attempt(m_hash, Right), PasswordTries::Outcome::Right);
    tries.attempt(m_hash, QStringLiteral("a"));
    tries.attempt(m_hash, QStringLiteral("b"));
    QVERIFY(!tries.locked());
}

void AdminPasswordTest::dialogLocksAndUnlocks()
{
    // The tries live outside both dialogs, which is what carries the lock from the first dialog to
    // the second.
    PasswordTries tries;
    int wrong = 0;
    {
        AdminPasswordDialog dialog(QStringLiteral("数据查询"), m_hash, tries);
        connect(&dialog, &AdminPasswordDialog::wrongPassword, this, [&wrong] { ++wrong; });
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("PasswordEdit"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("PasswordOk"));
        for (int i = 0; i < 2; ++i) {
            edit->setText(QStringLiteral("nope"));
            ok->click();
        }
        // After each wrong try the edit is emptied, and the message gives the tries left.
        QCOMPARE(dialog.message(), QStringLiteral("密码错误，还可以再试1次"));
        QVERIFY(edit->text().isEmpty());
        edit->setText(QStringLiteral("nope"));
        ok->click();
        QCOMPARE(wrong, 3);
        QCOMPARE(dialog.message(), QStringLiteral("密码连续输错3次，请30秒后再试"));
        QVERIFY(!edit->isEnabled());
        QVERIFY(!ok->isEnabled());
        // A locked dialog never accepts; result stays Rejected.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    // The lock outlives the dialog: cancelling and asking again does not lift it.
    AdminPasswordDialog again(QStringLiteral("参数设置"), m_hash, tries);
    auto* edit = again.findChild<QLineEdit*>(QStringLiteral("PasswordEdit"));
    QVERIFY(!edit->isEnabled());
    // The fixed clock starts no timer, so refreshLock is called to make the dialog read the lock
    // again after the clock moves.
    m_clock->advanceMs(30'000);
    again.refreshLock();
    QVERIFY(edit->isEnabled());
    edit->setText(Right);
    again.findChild<QPushButton*>(QStringLiteral("PasswordOk"))->click();
    QCOMPARE(again.result(), int(QDialog::Accepted));
}

void AdminPasswordTest::setupSetsChangesAndClears()
{
    PasswordTries tries;
    QByteArray stored;
    // The third and fourth arguments read and write the hash in the local stored, and the writer
    // reports success.
    AdminPasswordSetup setup(
        tries, nullptr, [&stored] { return stored; },
        [&stored](const QByteArray& hash, QString*) {
            stored = hash;
            return true;
        });
    QList<bool> sets;
    int cleared = 0;
    // passwordSet carries whether an existing password was changed: false for the first set, true
    // for the change.
    connect(&setup, &AdminPasswordSetup::passwordSet, this, [&sets](bool changed) { sets.append(changed); });
    connect(&setup, &AdminPasswordSetup::passwordCleared, this, [&cleared] { ++cleared; });
    auto* old = setup.findChild<QLineEdit*>(QStringLiteral("OldPassword"));
    // With nothing stored there is no old password to ask for, so its edit starts disabled.
    QVERIFY(!old->isEnabled());

    // Set: no old password to give.
    type(&setup, "NewPassword", QStringLiteral("first"));
    type(&setup, "ConfirmPassword", QStringLiteral("first"));
    QVERIFY(setup.setPassword());
    QCOMPARE(setup.message(), QStringLiteral("管理员密码已设置"));
    QVERIFY(AdminPassword::verify(stored, QStringLiteral("first")));
    QVERIFY(old->isEnabled());

    // Change: a wrong old password keeps the one set.
    const QByteArray first = stored;
    type(&setup, "OldPassword", QStringLiteral("wrong"));
    type(&setup, "NewPassword", QStringLiteral("second"));
    type(&setup, "ConfirmPassword", QStringLiteral("second"));
    QVERIFY(!setup.setPassword());
    // A wrong old password uses the same PasswordTries as the password dialog, so one miss leaves
    // 2.
    QCOMPARE(setup.message(), QStringLiteral("原密码错误，还可以再试2次"));
    QCOMPARE(stored, first);
    type(&setup, "OldPassword", QStringLiteral("first"));
    QVERIFY(setup.setPassword());
    QCOMPARE(setup.message(), QStringLiteral("管理员密码已修改"));
    QVERIFY(AdminPassword::verify(stored, QStringLiteral("second")));
    QVERIFY(!AdminPassword::verify(stored, QStringLiteral("first")));

    // Clear: only with the old password.
    type(&setup, "OldPassword", QStringLiteral("first"));
    // "first" is no longer the password after the change, so clearing is refused and the hash
    // stays.
    QVERIFY(!setup.clearPassword());
    QVERIFY(!stored.isEmpty());
    type(&setup, "OldPassword", QStringLiteral("second"));
    QVERIFY(setup.clearPassword());
    QVERIFY(stored.isEmpty());
    QCOMPARE(setup.message(), QStringLiteral("管理员密码已清除"));
    QVERIFY(!old->isEnabled());
    QCOMPARE(sets, (QList<bool>{false, true}));
    QCOMPARE(cleared, 1);
}

void AdminPasswordTest::setupRefusesBadNewPassword()
{
    PasswordTries tries;
    QByteArray stored;
    AdminPasswordSetup setup(
        tries, nullptr, [&stored] { return stored; },
        [&stored](const QByteArray& hash, QString*) {
            stored = hash;
            return true;
        });
    // All three edits are empty here; an empty new password is refused before any comparison of
    // the two entries.
    QVERIFY(!setup.setPassword());
    QCOMPARE(setup.message(), QStringLiteral("新密码不能为空"));
    type(&setup, "NewPassword", QStringLiteral("one"));
    type(&setup, "ConfirmPassword", QStringLiteral("two"));
    QVERIFY(!setup.setPassword());
    QCOMPARE(setup.message(), QStringLiteral("两次输入的新密码不一致"));
    QVERIFY(stored.isEmpty());
}

void AdminPasswordTest::hashSurvivesTheSettingsFile()
{
    // The hash holds '=', ',' and '$': read back from FillInfo.ini it must still verify.
    QTemporaryDir home;
    ProgramFolder::setPath(home.path());
    QString error;
    // The hash goes through DirectSettings to the settings file in the temporary program folder
    // and must come back byte for byte.
    QVERIFY2(DirectSettings::setAdminHash(m_hash, &error), qPrintable(error));
    QCOMPARE(DirectSettings::adminHash(), m_hash);
    QVERIFY(AdminPassword::verify(DirectSettings::adminHash(), Right));
    // Writing an empty hash removes the password.
    QVERIFY(DirectSettings::setAdminHash(QByteArray(), &error));
    QVERIFY(DirectSettings::adminHash().isEmpty());
}

void AdminPasswordTest::setupWritesKeepDaysAndMasking()
{
    // The keep-days box and the masking check box write to the settings file as they change,
    // without a separate save step.
    QTemporaryDir home;
    ProgramFolder::setPath(home.path());
    PasswordTries tries;
    {
        AdminPasswordSetup setup(tries);
        auto* days = setup.findChild<QSpinBox*>(QStringLiteral("KeepDays"));
        auto* mask = setup.findChild<QCheckBox*>(QStringLiteral("MaskExport"));
        // With nothing stored, the box shows text instead of a number.
        QCOMPARE(days->text(), QStringLiteral("永久保留"));  // nothing set: kept forever
        QVERIFY(!mask->isChecked());
        days->setValue(180);
        QCOMPARE(DirectSettings::keepDays(), 180);
        mask->click();
        QVERIFY(DirectSettings::maskExport());
        // Typed and closed with Escape at once: the number counts all the same.
        days->selectAll();
        QTest::keyClicks(days, QStringLiteral("30"));
        QCOMPARE(DirectSettings::keepDays(), 180);  // not written per digit
        setup.reject();
        QCOMPARE(DirectSettings::keepDays(), 30);
    }
    {
        // Opened again: what the file holds; 0 goes back to keeping forever.
        AdminPasswordSetup setup(tries);
        auto* days = setup.findChild<QSpinBox*>(QStringLiteral("KeepDays"));
        QCOMPARE(days->value(), 30);
        QVERIFY(setup.findChild<QCheckBox*>(QStringLiteral("MaskExport"))->isChecked());
        days->setValue(0);
        QCOMPARE(DirectSettings::keepDays(), 0);
        setup.findChild<QCheckBox*>(QStringLiteral("MaskExport"))->click();
        QVERIFY(!DirectSettings::maskExport());
    }
    // Also done by cleanup; the second call changes nothing.
    ProgramFolder::setPath(QString());
}

void AdminPasswordTest::gateAsksOnlyWhileAPasswordIsSet()
{
    QTemporaryDir home;
    ProgramFolder::setPath(home.path());
    // With no gate installed, pass lets every window through.
    QVERIFY(AdminGate::pass(QStringLiteral("数据查询")));  // no gate installed
    InstallProgramAdminGate();
    QVERIFY(AdminGate::pass(QStringLiteral("数据查询")));  // no password set: nothing asks

    QVERIFY(DirectSettings::setAdminHash(m_hash));
    // Answers the dialog the gate shows: first cancelled, then the right password.
    auto answer = [](bool right) {
        QTimer::singleShot(50, [right] {
            // The dialog the gate shows is the active modal widget while pass is waiting.
            auto* dialog = qobject_cast<AdminPasswordDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            if (!right) {
                dialog->findChild<QPushButton*>(QStringLiteral("PasswordCancel"))->click();
                return;
            }
            dialog->findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))->setText(Right);
            dialog->findChild<QPushButton*>(QStringLiteral("PasswordOk"))->click();
        });
    };
    answer(false);
    QVERIFY(!AdminGate::pass(QStringLiteral("数据查询")));
    answer(true);
    QVERIFY(AdminGate::pass(QStringLiteral("数据查询")));
}

QTEST_MAIN(AdminPasswordTest)
#include "AdminPasswordTest.moc"
