#include "SqlDialect.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

namespace {

class SqliteDialect final : public SqlDialect {
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }

    QString databaseName(const QString& path, bool mustExist) const override
    {
        if (!mustExist)
            return path;
        // mode=rw: SQLite refuses a missing file instead of creating an empty one.
        return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
               QStringLiteral("?mode=rw");
    }

    QString connectOptions(bool readOnly, int busyTimeoutMs) const override
    {
        return readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs)
                        : QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    }

    QString limit(int rows, int offset) const override
    {
        if (rows <= 0 && offset <= 0)
            return {};
        QString text = QStringLiteral(" LIMIT %1").arg(rows > 0 ? rows : -1);
        if (offset > 0)
            text += QStringLiteral(" OFFSET %1").arg(offset);
        return text;
    }

    QString tableColumns(const QString& table) const override
    {
        return QStringLiteral("PRAGMA table_info(\"%1\")").arg(table);
    }

    QString probe() const override { return QStringLiteral("SELECT COUNT(*) FROM sqlite_master"); }

    QString logMode() const override { return QStringLiteral("PRAGMA journal_mode=WAL"); }
    bool logInUse(const QString& answer) const override
    {
        return answer.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    }
    QString syncMode(bool fullSync) const override
    {
        return fullSync ? QStringLiteral("PRAGMA synchronous=FULL") : QStringLiteral("PRAGMA synchronous=NORMAL");
    }
    // 32 MiB of pages: the index paths of a million holders and two million checks stay in memory.
    QString cacheSize() const override { return QStringLiteral("PRAGMA cache_size=-32768"); }
    QString checkpoint() const override { return QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"); }
    QString withoutLog() const override { return QStringLiteral("PRAGMA journal_mode=DELETE"); }
    // A consistent snapshot, log included, into a fresh rollback-journal file; works while grids read.
    QString copyInto() const override { return QStringLiteral("VACUUM INTO :target"); }

    QString changeStamp(const QSqlDatabase& db) const override
    {
        // total_changes() counts this connection's writes, data_version moves with every other's.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT total_changes()")) || !q.next())
            return {};
        const QString changes = q.value(0).toString();
        if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
            return {};
        // The handle tells one open session of the connection from another (a reopened backup).
        const QVariant handle = db.driver()->handle();
        const quintptr session = handle.isValid() ? *static_cast<const quintptr*>(handle.constData()) : 0;
        return QStringLiteral("%1|%2|%3|%4").arg(session).arg(db.databaseName(), changes, q.value(0).toString());
    }

    QString beginWrite() const override { return QStringLiteral("BEGIN IMMEDIATE"); }

    void interrupt(const QVariant& handle) const override
    {
        // Qt's SQLite driver hands out its sqlite3 pointer; the engine allows this one call from any thread.
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            if (sqlite3* db = *static_cast<sqlite3* const*>(handle.constData()))
                sqlite3_interrupt(db);
    }

    Failure failureOf(const QSqlError& error) const override
    {
        // The primary result code, also of an extended one.
        switch (error.nativeErrorCode().toInt() & 0xff) {
        case 0:
            return error.isValid() ? Failure::Other : Failure::None;
        case 5:  // SQLITE_BUSY
        case 6:  // SQLITE_LOCKED
            return Failure::Busy;
        case 13:  // SQLITE_FULL
            return Failure::DiskFull;
        case 26:  // SQLITE_NOTADB
            return Failure::NotADatabase;
        case 11:  // SQLITE_CORRUPT
            return Failure::Damaged;
        case 1:  // SQLITE_ERROR: for a statement of ours, a table or column missing
            return Failure::MissingObject;
        default:
            return Failure::Other;
        }
    }
};

}  // namespace

const SqlDialect& SqlDialect::sqlite()
{
    static const SqliteDialect dialect;
    return dialect;
}
