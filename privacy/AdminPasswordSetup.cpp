/*
 * Sets, changes and clears the administrator password, and edits two record settings. The hash is
 * read and written through m_read and m_write, which default to DirectSettings; any change to an
 * existing password first goes through oldPasswordRight(), which uses the shared PasswordTries
 * counter. The retention spin box and the mask check box write to DirectSettings as soon as they
 * change, and are reset to the stored values when a write fails. refresh() and
 * showRecordSettings() redraw from the stored values at construction and on every show.
 */
#include "AdminPasswordSetup.h"

#include "AdminPassword.h"
#include "DirectSettings.h"
#include "PasswordTries.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

AdminPasswordSetup::AdminPasswordSetup(PasswordTries& tries, QWidget* parent, ReadHash read, WriteHash write)
    : QDialog(parent), m_tries(tries), m_read(std::move(read)), m_write(std::move(write))
{
    // Empty functions are replaced, so m_read and m_write can be called below without checks.
    if (!m_read)
        m_read = [] { return DirectSettings::adminHash(); };
    if (!m_write)
        m_write = [](const QByteArray& hash, QString* error) { return DirectSettings::setAdminHash(hash, error); };
    setObjectName(QStringLiteral("AdminPasswordSetup"));
    setWindowTitle(QString::fromUtf16(Title));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* passwordGroup = new QGroupBox(QStringLiteral("管理员密码"), this);
    passwordGroup->setObjectName(QStringLiteral("PasswordGroup"));
    auto* passwordLayout = new QVBoxLayout(passwordGroup);
    m_state = new QLabel(passwordGroup);
    m_state->setObjectName(QStringLiteral("PasswordState"));
    passwordLayout->addWidget(m_state);
    auto* form = new QFormLayout;
    // Makes one password-echo edit inside the group and adds it to the form with its caption; the
    // form sits under the state label.
    auto passwordEdit = [passwordGroup, form](const char* name, const QString& caption) {
        auto* edit = new QLineEdit(passwordGroup);
        edit->setObjectName(QLatin1String(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMinimumWidth(200);
        form->addRow(caption, edit);
        return edit;
    };
    m_old = passwordEdit("OldPassword", QStringLiteral("原密码："));
    m_new = passwordEdit("NewPassword", QStringLiteral("新密码："));
    m_confirm = passwordEdit("ConfirmPassword", QStringLiteral("确认新密码："));
    passwordLayout->addLayout(form);
    auto* passwordButtons = new QHBoxLayout;
    passwordButtons->addStretch();
    auto* set = new QPushButton(QStringLiteral("设置密码"), passwordGroup);
    set->setObjectName(QStringLiteral("SetPassword"));
    m_clear = new QPushButton(QStringLiteral("清除密码"), passwordGroup);
    m_clear->setObjectName(QStringLiteral("ClearPassword"));
    passwordButtons->addWidget(set);
    passwordButtons->addWidget(m_clear);
    passwordLayout->addLayout(passwordButtons);
    layout->addWidget(passwordGroup);

    // How long checks stay and what leaves the counter.
    auto* recordsGroup = new QGroupBox(QStringLiteral("记录保留与导出"), this);
    recordsGroup->setObjectName(QStringLiteral("RecordsGroup"));
    auto* recordsLayout = new QVBoxLayout(recordsGroup);
    auto* keepRow = new QHBoxLayout;
    auto* keepLabel = new QLabel(QStringLiteral("验证记录保留："), recordsGroup);
    m_keepDays = new QSpinBox(recordsGroup);
    m_keepDays->setObjectName(QStringLiteral("KeepDays"));
    // 0 is the special value, shown as 永久保留; the top of the range is 36500 days.
    m_keepDays->setRange(0, 36500);
    m_keepDays->setSuffix(QStringLiteral(" 天"));
    m_keepDays->setSpecialValueText(QStringLiteral("永久保留"));
    m_keepDays->setKeyboardTracking(false);  // written when the number is complete, not per digit
    keepLabel->setBuddy(m_keepDays);
    keepRow->addWidget(keepLabel);
    keepRow->addWidget(m_keepDays);
    keepRow->addStretch();
    recordsLayout->addLayout(keepRow);
    auto* keepHint = new QLabel(
        QStringLiteral("超过天数的验证记录每天清理一次，之后没有验证记录的人员及照片一并删除；0 为永久保留。"),
        recordsGroup);
    keepHint->setObjectName(QStringLiteral("KeepDaysHint"));
    keepHint->setWordWrap(true);
    recordsLayout->addWidget(keepHint);
    m_mask = new QCheckBox(QStringLiteral("导出、打印和证件图片隐去身份证号中间位和详细住址"), recordsGroup);
    m_mask->setObjectName(QStringLiteral("MaskExport"));
    recordsLayout->addWidget(m_mask);
    layout->addWidget(recordsGroup);
    connect(m_keepDays, &QSpinBox::valueChanged, this, &AdminPasswordSetup::writeKeepDays);
    // clicked fires only on user clicks, not on setChecked(), so showRecordSettings() never writes
    // the value back.
    connect(m_mask, &QCheckBox::clicked, this, &AdminPasswordSetup::writeMask);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("SetupMessage"));
    m_message->setWordWrap(true);
    layout->addWidget(m_message);

    auto* buttons = new QDialogButtonBox(this);
    auto* close = buttons->addButton(QStringLiteral("关 闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseSetup"));
    layout->addWidget(buttons);
    connect(set, &QPushButton::clicked, this, &AdminPasswordSetup::setPassword);
    connect(m_clear, &QPushButton::clicked, this, &AdminPasswordSetup::clearPassword);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
    showRecordSettings();
}

void AdminPasswordSetup::showEvent(QShowEvent* event)
{
    refresh();
    showRecordSettings();
    // The settings may have changed while the dialog was hidden, so the password state and both
    // record settings are read again, and an old message is dropped.
    m_message->clear();
    QDialog::showEvent(event);
}

void AdminPasswordSetup::done(int result)
{
    // A number typed and the dialog closed straight away (Escape) is kept like one confirmed.
    m_keepDays->interpretText();
    // With keyboard tracking off, interpretText() commits the typed digits and emits valueChanged,
    // so writeKeepDays() runs before QDialog closes.
    QDialog::done(result);
}

void AdminPasswordSetup::showRecordSettings()
{
    // The blocker stops setValue() from emitting valueChanged, so showing the stored value neither
    // writes it back nor loops through writeKeepDays().
    const QSignalBlocker days(m_keepDays);
    m_keepDays->setValue(DirectSettings::keepDays());
    m_mask->setChecked(DirectSettings::maskExport());
}

void AdminPasswordSetup::writeKeepDays(int days)
{
    QString error;
    if (DirectSettings::setKeepDays(days, &error)) {
        m_message->setText(days == 0 ? QStringLiteral("验证记录永久保留")
                                     : QStringLiteral("验证记录保留%1天，更早的将被清理").arg(days));
        return;
    }
    m_message->setText(QStringLiteral("保留天数没有保存：") + error);
    showRecordSettings();  // the box shows what the file holds
}

void AdminPasswordSetup::writeMask(bool on)
{
    QString error;
    if (DirectSettings::setMaskExport(on, &error)) {
        m_message->clear();
        return;
    }
    m_message->setText(QStringLiteral("导出设置没有保存：") + error);
    // As in writeKeepDays(), the check box is put back to the stored value after a failed write.
    showRecordSettings();
}

void AdminPasswordSetup::refresh()
{
    // An empty stored hash means no password; with none set, there is no old password to type and
    // nothing to clear.
    const bool set = !m_read().isEmpty();
    m_state->setText(set ? QStringLiteral("已设置管理员密码：数据查询、参数设置、备份、导出等须先输入密码。")
                         : QStringLiteral("未设置管理员密码：任何人都可以打开数据查询和参数设置。"));
    m_old->setEnabled(set);
    m_clear->setEnabled(set);
}

bool AdminPasswordSetup::oldPasswordRight(const QByteArray& hash)
{
    // With no stored hash, a first password needs no old one and uses up no try.
    if (hash.isEmpty())
        return true;
    const QString typed = m_old->text();
    // Cleared at once, so the old password must be typed again after any outcome.
    m_old->clear();
    switch (m_tries.attempt(hash, typed)) {
    case PasswordTries::Outcome::Right:
        return true;
    case PasswordTries::Outcome::Wrong:
        emit wrongPassword();
        // If this wrong try started the lock, the counter has just reset, so the countdown is
        // shown instead of a tries-left count.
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
    // The new-password checks run before the old password is tried, so a slip in the new fields
    // never uses up a try.
    if (m_new->text().isEmpty()) {
        m_message->setText(QStringLiteral("新密码不能为空"));
        return false;
    }
    if (m_new->text() != m_confirm->text()) {
        m_message->setText(QStringLiteral("两次输入的新密码不一致"));
        // Only the confirmation is cleared; the new password stays so it can be confirmed again.
        m_confirm->clear();
        return false;
    }
    if (!oldPasswordRight(old))
        return false;
    QString error;
    const QByteArray hash = AdminPassword::hash(m_new->text(), &error);
    // A failed hash comes back empty with its reason in error, and a failed write fills error
    // itself; both are shown with the same prefix.
    if (hash.isEmpty() || !m_write(hash, &error)) {
        m_message->setText(QStringLiteral("密码没有保存：") + error);
        return false;
    }
    clearEdits();
    refresh();
    m_message->setText(old.isEmpty() ? QStringLiteral("管理员密码已设置") : QStringLiteral("管理员密码已修改"));
    // changed is true when a password existed before, so the password was changed rather than set
    // for the first time.
    emit passwordSet(!old.isEmpty());
    return true;
}

bool AdminPasswordSetup::clearPassword()
{
    const QByteArray old = m_read();
    // With nothing stored there is nothing to clear: the call returns false without a message and
    // without using a try.
    if (old.isEmpty())
        return false;
    if (!oldPasswordRight(old))
        return false;
    QString error;
    // An empty hash stands for no password, which is how refresh() treats it.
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
