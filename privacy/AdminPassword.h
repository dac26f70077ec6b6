#pragma once
#include <QByteArray>
#include <QString>

/// The administrator password as it is kept: only a memory-hard hash (Argon2id, libsodium's
/// string form with its own salt and limits), never the password itself.
namespace AdminPassword {
/// Empty on failure (out of memory), with the reason in error.
QByteArray hash(const QString& password, QString* error = nullptr);
/// True when password is the one hashed; a malformed or empty hash matches nothing.
bool verify(const QByteArray& hash, const QString& password);
}  // namespace AdminPassword
