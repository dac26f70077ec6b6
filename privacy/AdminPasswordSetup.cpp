#include "AdminPasswordSetup.h"

#include "AdminPassword.h"
#include "DirectSettings.h"
#include "PasswordTries.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AdminPasswordSetup::AdminPasswordSetup(PasswordTries& tries, QWidget* parent, ReadHash read, WriteHash write)
    : QDialog(parent), m_tries(tries), m_read(std::move(read)), m_write(std::move(write))
{
    if (!m_read)
        m_read = [] { return DirectSettings::adminHash(); };
    if (!m_write)
        m_write = [](const QByteArray& hash, QString* error) { return DirectSettings::setAdminHash(hash, error); };
    setObjectName(QStringLiteral("AdminPasswordSetup"));
    setWindowTitle(QString::fromUtf16(Title));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* layout = new QVBoxLayout(this);
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("PasswordState"));
    layout->addWidget(m_state);
    auto* form = new QFormLayout;
    auto passwordEdit = [this, form](const char* name, const QString& caption) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMinimumWidth(200);
        form->addRow(caption, edit);
        return edit;
    };
    m_old = passwordEdit("OldPassword", QStringLiteral("原密码："));
    m_new = passwordEdit("NewPassword", QStringLiteral("新密码："));
    m_confirm = passwordEdit("ConfirmPassword", QStringLiteral("确认新密码："));
    layout->addLayout(form);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("SetupMessage"));
    m_message->setWordWrap(true);
    layout->addWidget(m_message);

    auto* buttons = new QDialogButtonBox(this);
    auto* set = buttons->addButton(QStringLiteral("设置密码"), QDialogButtonBox::ActionRole);
    set->setObjectName(QStringLiteral("SetPassword"));
    m_clear = buttons->addButton(QStringLiteral("清除密码"), QDialogButtonBox::ActionRole);
    m_clear->setObjectName(QStringLiteral("ClearPassword"));
    auto* close = buttons->addButton(QStringLiteral("关 闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseSetup"));
    layout->addWidget(buttons);
    connect(set, &QPushButton::clicked, this, &AdminPasswordSetup::setPassword);
    connect(m_clear, &QPushButton::clicked, this, &AdminPasswordSetup::clearPassword);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
}

void AdminPasswordSetup::showEvent(QShowEvent* event)
{
    refresh();
    m_message->clear();
    QDialog::showEvent(event);
}

void AdminPasswordSetup::refresh()
{
    const bool set = !m_read().isEmpty();
    m_state->setText(set ? QStringLiteral("已设置管理员密码：数据查询、参数设置、备份、导出等须先输入密码。")
                         : QStringLiteral("未设置管理员密码：任何人都可以打开数据查询和参数设置。"));
    m_old->setEnabled(set);
    m_clear->setEnabled(set);
}

bool AdminPasswordSetup::oldPasswordRight(const QByteArray& hash)
{
    if (hash.isEmpty())
        return true;
    const QString typed = m_old->text();
    m_old->clear();
    switch (m_tries.attempt(hash, typed)) {
    case PasswordTries::Outcome::Right:
        return true;
    case PasswordTries::Outcome::Wrong:
        emit wrongPassword();
        m_message->setText(m_tries.locked() ? QStringLiteral("原密码连续输错%1次，请%2秒后再试")
                                                  .arg(PasswordTries::AllowedTries)
                                                  .arg(m_tries.secondsLeft())
                                            : QStringLiteral("原密码错误，还可以再试%1次").arg(m_tries.triesLeft()));
        return false;
    case PasswordTries::Outcome::Locked:
        m_message->setText(QStringLiteral("密码已锁定，请%1秒后再试").arg(m_tries.secondsLeft()));
        return false;
    }
    return false;
}

bool AdminPasswordSetup::setPassword()
{
    const QByteArray old = m_read();
    if (m_new->text().isEmpty()) {
        m_message->setText(QStringLiteral("新密码不能为空"));
        return false;
    }
    if (m_new->text() != m_confirm->text()) {
        m_message->setText(QStringLiteral("两次输入的新密码不一致"));
        m_confirm->clear();
        return false;
    }
    if (!oldPasswordRight(old))
        return false;
    QString error;
    const QByteArray hash = AdminPassword::hash(m_new->text(), &error);
    if (hash.isEmpty() || !m_write(hash, &error)) {
        m_message->setText(QStringLiteral("密码没有保存：") + error);
        return false;
    }
    clearEdits();
    refresh();
    m_message->setText(old.isEmpty() ? QStringLiteral("管理员密码已设置") : QStringLiteral("管理员密码已修改"));
    emit passwordSet(!old.isEmpty());
    return true;
}

bool AdminPasswordSetup::clearPassword()
{
    const QByteArray old = m_read();
    if (old.isEmpty())
        return false;
    if (!oldPasswordRight(old))
        return false;
    QString error;
    if (!m_write(QByteArray(), &error)) {
        m_message->setText(QStringLiteral("密码没有清除：") + error);
        return false;
    }
    clearEdits();
    refresh();
    m_message->setText(QStringLiteral("管理员密码已清除"));
    emit passwordCleared();
    return true;
}

void AdminPasswordSetup::clearEdits()
{
    m_old->clear();
    m_new->clear();
    m_confirm->clear();
}

QString AdminPasswordSetup::message() const
{
    return m_message->text();
}
