/*
 * Keeps the program's count of wrong administrator passwords in a row and the time the current
 * lock ends, with the time read from Clock::current().
 */
#include "PasswordTries.h"

#include "AdminPassword.h"
#include "Clock.h"

PasswordTries::Outcome PasswordTries::attempt(const QByteArray& hash, const QString& password)
{
    if (locked())
        return Outcome::Locked;
    if (AdminPassword::verify(hash, password)) {
        m_wrong = 0;
        return Outcome::Right;
    }
    if (++m_wrong >= AllowedTries) {
        // The count restarts when the lock begins, so triesLeft() is 3 again once the lock ends.
        m_wrong = 0;
        m_lockedUntil = Clock::current().now().addSecs(LockSeconds);
    }
    return Outcome::Wrong;
}

int PasswordTries::secondsLeft() const
{
    if (!m_lockedUntil.isValid())
        return 0;
    const qint64 ms = Clock::current().now().msecsTo(m_lockedUntil);
    // Rounded up: 1500 ms left gives 2, 1 ms gives 1, and an expired lock gives 0.
    return ms <= 0 ? 0 : static_cast<int>((ms + 999) / 1000);
}

PasswordTries& PasswordTries::program()
{
    static PasswordTries tries;
    return tries;
}
