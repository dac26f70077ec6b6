#pragma once
#include <QDialog>

#include <functional>

class PasswordTries;
class QCheckBox;
class QLabel;
class QSpinBox;
class QLineEdit;
class QPushButton;

/// "隐私与权限": sets, changes and clears the administrator password. Changing and clearing ask
/// for the old one first, counted with the program's tries like any other password dialog.
/// Below it, how long checks are kept ([Privacy] nKeepDays) and whether outputs are
/// de-identified ([Privacy] bMaskExport), each written to FillInfo.ini at once.
class AdminPasswordSetup : public QDialog {
    Q_OBJECT
public:
    static constexpr const char16_t* Title = u"隐私与权限";
    using ReadHash = std::function<QByteArray()>;
    using WriteHash = std::function<bool(const QByteArray& hash, QString* error)>;

    /// Without a reader and writer: FillInfo.ini [Privacy] AdminHash.
    explicit AdminPasswordSetup(PasswordTries& tries, QWidget* parent = nullptr, ReadHash read = {},
                                WriteHash write = {});

    /// 设置密码: a new password (after the old one when one is set).
    bool setPassword();
    /// 清除密码: after the old one; from then on nothing asks.
    bool clearPassword();
    QString message() const;
    /// Shows whether a password is set; called when the dialog opens.
    void refresh();

signals:
    /// The password was set (changed: a password was set before), or cleared.
    void passwordSet(bool changed);
    void passwordCleared();
    void wrongPassword();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    bool oldPasswordRight(const QByteArray& hash);
    void clearEdits();
    void showRecordSettings();
    void writeKeepDays(int days);
    void writeMask(bool on);

    PasswordTries& m_tries;
    ReadHash m_read;
    WriteHash m_write;
    QLabel* m_state;
    QLineEdit* m_old;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
    QLabel* m_message;
    QPushButton* m_clear;
    QSpinBox* m_keepDays;
    QCheckBox* m_mask;
};
