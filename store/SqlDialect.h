#pragma once
// The parts of the store's statements and connection set-up that differ from one database engine
// to the next. Everything else the store writes is plain SQL over the one schema; a second engine
// plugs in by implementing this. All calls from the UI thread.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

class SqlDialect {
public:
    /// What an engine's error means to the program.
    enum class Failure { None, Busy, DiskFull, NotADatabase, Damaged, MissingObject, Other };

    virtual ~SqlDialect() = default;

    /// The engine of qlid.mdb and its backups.
    static const SqlDialect& sqlite();
    /// The central database every counter feeds (PostgreSQL), read by the query window.
    static const SqlDialect& postgres();

    /// The Qt driver's name.
    virtual QString driverName() const = 0;
    /// How the connection names a file: a missing file must not be created when mustExist.
    virtual QString databaseName(const QString& path, bool mustExist) const = 0;
    /// Connection options: read-write waiting up to busyTimeoutMs for another program's lock, or read-only.
    virtual QString connectOptions(bool readOnly, int busyTimeoutMs) const = 0;

    /// Appended to a statement: at most rows rows (none when 0), after skipping offset.
    virtual QString limit(int rows, int offset = 0) const = 0;
    /// Lists the columns of table, their names in the second column of the result.
    virtual QString tableColumns(const QString& table) const = 0;
    /// Answers one row when the file is a database the engine can read at all.
    virtual QString probe() const = 0;

    /// Durability: the statement that turns on the write-ahead log; its first column names the mode set.
    virtual QString logMode() const = 0;
    /// Whether logMode's answer says the log is in use.
    virtual bool logInUse(const QString& answer) const = 0;
    /// Commits that wait for the disk (fullSync) or only for the log (lazy).
    virtual QString syncMode(bool fullSync) const = 0;
    virtual QString cacheSize() const = 0;
    /// Writes the log back into the file; the first column of its row is non-zero when busy.
    virtual QString checkpoint() const = 0;
    /// Leaves one self-contained file at closing.
    virtual QString withoutLog() const = 0;
    /// A consistent copy of the whole database into the file bound as the one parameter; empty
    /// when the engine's database cannot be copied from the program.
    virtual QString copyInto() const = 0;

    /// A text column as ORDER BY sorts it: in the characters' code order on every engine, so that
    /// one list sorts alike wherever it is stored.
    virtual QString orderTerm(const QString& column) const { return column; }
    /// A result column's name as the program spells it (an engine may fold it to lower case).
    virtual QString fieldName(const QString& reported) const { return reported; }

    /// A marker that changes whenever this or any other connection writes to the database; empty
    /// when the engine has no cheap one (then every count is asked again).
    virtual QString changeStamp(const QSqlDatabase& db) const = 0;

    virtual Failure failureOf(const QSqlError& error) const = 0;
    /// A failure as the program reports it.
    virtual QString errorText(const QSqlError& error) const { return error.text(); }

    /// Begins a transaction that takes the write lock at once, so that a long one never fails
    /// half-way because another connection wrote after it first read.
    virtual QString beginWrite() const = 0;
    /// Cuts the running statement of the connection whose driver handle this is short; the only
    /// call that may come from another thread than the connection's.
    virtual void interrupt(const QVariant& handle) const = 0;
};
