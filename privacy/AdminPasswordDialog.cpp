/*
 * Asks for the administrator password and accepts only when the program-wide try counter reports
 * it right. tryPassword() hands each typed password to PasswordTries::attempt(), and refreshLock()
 * then mirrors the counter. While a lock runs, the edit and OK button are disabled and a
 * one-second timer keeps calling refreshLock() to count down; the timer stops once the lock ends.
 */
#include "AdminPasswordDialog.h"

#include "PasswordTries.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

AdminPasswordDialog::AdminPasswordDialog(const QString& action, QByteArray hash, PasswordTries& tries, QWidget* parent)
    : QDialog(parent), m_hash(std::move(hash)), m_tries(tries)
{
    setObjectName(QStringLiteral("AdminPasswordDialog"));
    setWindowTitle(QString::fromUtf16(Title));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("打开“%1”需要管理员密码：").arg(action), this);
    prompt->setObjectName(QStringLiteral("PasswordPrompt"));
    layout->addWidget(prompt);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("PasswordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMinimumWidth(240);
    layout->addWidget(m_password);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("PasswordMessage"));
    m_message->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(m_message);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("确 定"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("PasswordOk"));
    // As the default button, OK is clicked by Enter in the password edit, so Enter also runs
    // tryPassword().
    m_ok->setDefault(true);
    auto* cancel = buttons->addButton(QStringLiteral("取 消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("PasswordCancel"));
    layout->addWidget(buttons);
    connect(m_ok, &QPushButton::clicked, this, &AdminPasswordDialog::tryPassword);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_lockTimer = new QTimer(this);
    m_lockTimer->setInterval(1000);
    connect(m_lockTimer, &QTimer::timeout, this, &AdminPasswordDialog::refreshLock);
    // Called once here so that a dialog opened during a lock starts disabled, with the countdown
    // already showing.
    refreshLock();
}

void AdminPasswordDialog::tryPassword()
{
    const QString typed = m_password->text();
    // Cleared before checking, so no typed password stays in the edit whatever the outcome.
    m_password->clear();
    switch (m_tries.attempt(m_hash, typed)) {
    case PasswordTries::Outcome::Right:
        accept();
        return;
    case PasswordTries::Outcome::Wrong:
        emit wrongPassword();
        // After the try that locks, the counter is back at zero and this text would offer 3 tries;
        // refreshLock() below replaces it with the lock message.
        m_message->setText(QStringLiteral("密码错误，还可以再试%1次").arg(m_tries.triesLeft()));
        break;
    case PasswordTries::Outcome::Locked:
        break;
    }
    refreshLock();
}

void AdminPasswordDialog::refreshLock()
{
    const int left = m_tries.secondsLeft();
    m_password->setEnabled(left == 0);
    m_ok->setEnabled(left == 0);
    if (left > 0) {
        m_message->setText(QStringLiteral("密码连续输错%1次，请%2秒后再试").arg(PasswordTries::AllowedTries).arg(left));
        m_lockTimer->start();
        return;
    }
    m_lockTimer->stop();
    // When the lock ends, only the countdown text is swapped for a prompt; a wrong-password
    // message is left as it was.
    if (m_message->text().contains(QStringLiteral("秒后再试")))
        m_message->setText(QStringLiteral("请重新输入密码"));
    m_password->setFocus();
}

QString AdminPasswordDialog::message() const
{
    return m_message->text();
}
