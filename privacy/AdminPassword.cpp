/*
 * Hashes the administrator password into libsodium's Argon2id string form and checks typed
 * passwords against such a string. Both functions first make sure libsodium's one-time setup
 * succeeded, and they fail otherwise.
 */
#include "AdminPassword.h"

#include <sodium.h>

namespace {
bool ready()
{
    // A function-local static, so sodium_init() runs only on first use and every later call reuses
    // its result.
    static const bool ok = sodium_init() >= 0;
    return ok;
}
}  // namespace

namespace AdminPassword {
QByteArray hash(const QString& password, QString* error)
{
    const QByteArray text = password.toUtf8();
    char out[crypto_pwhash_STRBYTES] = {};
    // The interactive limits (64 MiB, a fraction of a second): a counter PC asks often.
    if (!ready() || crypto_pwhash_str_alg(out, text.constData(), static_cast<unsigned long long>(text.size()),
                                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                          crypto_pwhash_ALG_ARGON2ID13) != 0) {
        if (error)
            *error = QStringLiteral("密码无法加密保存（内存不足）");
        return {};
    }
    return QByteArray(out);
}

bool verify(const QByteArray& hash, const QString& password)
{
    // The stored string must fit libsodium's buffer together with its terminator, so an empty or
    // oversized value is refused before libsodium reads it.
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES || !ready())
        return false;
    const QByteArray text = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), text.constData(), static_cast<unsigned long long>(text.size())) ==
           0;
}
}  // namespace AdminPassword
