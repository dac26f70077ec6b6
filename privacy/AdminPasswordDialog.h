#pragma once
#include <QDialog>

class PasswordTries;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

/// The small dialog "管理员密码" asked before a guarded window opens. Accepted only with the
/// right password; while the tries are locked it takes no password and counts the seconds down.
class AdminPasswordDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char16_t* Title = u"管理员密码";

    AdminPasswordDialog(const QString& action, QByteArray hash, PasswordTries& tries, QWidget* parent = nullptr);

    /// Checks the typed password (the 确 定 button and Enter).
    void tryPassword();
    /// Shows the lock's state; called each second and after every try.
    void refreshLock();
    QString message() const;

signals:
    /// A wrong password was typed (also the one that locked).
    void wrongPassword();

private:
    QByteArray m_hash;
    PasswordTries& m_tries;
    QLineEdit* m_password;
    QLabel* m_message;
    QPushButton* m_ok;
    QTimer* m_lockTimer;
};
