#pragma once
// The central PostgreSQL database that every counter feeds: its connection and its schema. The
// password never travels through the program: libpq reads it from ~/.pgpass or PGPASSFILE.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace CentralDatabase {
/// The schema this program writes and reads; a database of a newer one is left alone, one of an
/// older one is completed.
constexpr int SchemaVersion = 2;

/// Opens a connection named name to the database the libpq connection string names. False with
/// a Chinese message when the string is refused or the server cannot be reached.
bool open(const QString& name, const QString& connection, QString* error);
/// Creates what is missing of the schema, under a lock, so that two counters starting together
/// do not trip over each other. False with a Chinese message, also for a database of an unknown
/// schema version, into which nothing is written.
bool ensureSchema(QSqlDatabase& db, QString* error);
/// Reads the schema's version without writing anything (a role that may only read, a standby):
/// 0 for a database without our schema. False with a Chinese message when it cannot be read.
bool storedVersion(QSqlDatabase& db, int* version, QString* error);
/// The message for a database of a schema version this program does not know.
QString unknownVersion(int version);
/// Connects, checks the schema and disconnects: the setup dialog's test. The message says
/// either that it works or why not, in Chinese.
bool test(const QString& connection, QString* message);
/// The server's or the driver's reason as a Chinese sentence (the original text appended).
QString reasonOf(const QSqlError& error);
}  // namespace CentralDatabase
