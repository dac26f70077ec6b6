#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

/// Counts wrong administrator passwords: the third in a row locks every password dialog for
/// 30 seconds, in which even the right password is refused. One counter for the whole program,
/// so that closing and reopening a dialog does not reset it. Time comes from Clock::current().
class PasswordTries {
public:
    enum class Outcome { Right, Wrong, Locked };
    static constexpr int AllowedTries = 3;
    static constexpr int LockSeconds = 30;

    /// Checks password against the stored hash; a wrong one counts.
    Outcome attempt(const QByteArray& hash, const QString& password);
    bool locked() const { return secondsLeft() > 0; }
    /// Seconds until the lock ends, rounded up; 0 when not locked.
    int secondsLeft() const;
    /// Wrong tries left before the lock.
    int triesLeft() const { return AllowedTries - m_wrong; }

    /// The program's counter.
    static PasswordTries& program();

private:
    int m_wrong = 0;
    QDateTime m_lockedUntil;
};
