// The central database's engine, PostgreSQL, as the query window reads it: no file, no log of
// the program's own and no copy; unquoted names come back in lower case.
#include "SqlDialect.h"

#include "CentralDatabase.h"

#include <QHash>

namespace {

class PostgresDialect final : public SqlDialect {
public:
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    // The server is named by the connection string, never by a file.
    QString databaseName(const QString& path, bool) const override { return path; }
    // Read-only is the session's (CentralView); the server waits for locks itself.
    QString connectOptions(bool, int) const override { return {}; }

    QString limit(int rows, int offset) const override
    {
        if (rows <= 0 && offset <= 0)
            return {};
        QString text = rows > 0 ? QStringLiteral(" LIMIT %1").arg(rows) : QStringLiteral(" LIMIT ALL");
        if (offset > 0)
            text += QStringLiteral(" OFFSET %1").arg(offset);
        return text;
    }

    QString tableColumns(const QString& table) const override
    {
        return QStringLiteral("SELECT ordinal_position, column_name FROM information_schema.columns WHERE "
                              "table_schema = current_schema() AND table_name = lower('%1') ORDER BY ordinal_position")
            .arg(QString(table).remove(QLatin1Char('\'')));
    }
    QString probe() const override { return QStringLiteral("SELECT 1"); }

    // The server keeps its own log and syncs: nothing for the program to set.
    QString logMode() const override { return {}; }
    bool logInUse(const QString&) const override { return false; }
    QString syncMode(bool) const override { return {}; }
    QString cacheSize() const override { return {}; }
    QString checkpoint() const override { return {}; }
    QString withoutLog() const override { return {}; }
    // Backups of the central database are the server's (pg_dump, a standby), not a counter's.
    QString copyInto() const override { return {}; }

    // The database's collation (often a locale's) would sort "a" before "B"; qlid.mdb sorts by code.
    QString orderTerm(const QString& column) const override { return column + QStringLiteral(" COLLATE \"C\""); }

    QString fieldName(const QString& reported) const override
    {
        static const QHash<QString, QString> spelled = [] {
            QHash<QString, QString> names;
            for (const char* name : {"IDCardNum",
                                     "Name",
                                     "sex",
                                     "Folk",
                                     "BirthDay",
                                     "Address",
                                     "NewAddress",
                                     "IssueOrgan",
                                     "AvailabilityBegin",
                                     "AvailabilityEnd",
                                     "ControlNum",
                                     "englishName",
                                     "nation",
                                     "Photo",
                                     "CardType",
                                     "PassNum",
                                     "IssueCount",
                                     "NameKey",
                                     "DataTime",
                                     "CardTime",
                                     "CheckTime",
                                     "fp1",
                                     "fp2",
                                     "Station",
                                     "LocalId",
                                     "tNum",
                                     "BM",
                                     "DQ"})
                names.insert(QString::fromLatin1(name).toLower(), QString::fromLatin1(name));
            return names;
        }();
        return spelled.value(reported, reported);
    }

    // The counts are kept in one-row tables the server's triggers move: asking again costs nothing.
    QString changeStamp(const QSqlDatabase&) const override { return {}; }

    // The program reads the central database only; a write there would be an ordinary transaction.
    QString beginWrite() const override { return QStringLiteral("BEGIN"); }
    // Nothing long runs over it from another thread; its statements end at the server's own limits.
    void interrupt(const QVariant&) const override {}

    // The server's reason in Chinese: the window shows it as it is (a dropped connection, say).
    QString errorText(const QSqlError& error) const override { return CentralDatabase::reasonOf(error); }

    Failure failureOf(const QSqlError& error) const override
    {
        if (!error.isValid())
            return Failure::None;
        // The SQLSTATE: its class first, then the codes the program tells apart.
        const QString state = error.nativeErrorCode();
        if (state == QLatin1String("40P01") || state == QLatin1String("40001") || state == QLatin1String("55P03") ||
            state == QLatin1String("57014"))
            return Failure::Busy;
        if (state == QLatin1String("53100"))
            return Failure::DiskFull;
        if (state == QLatin1String("42P01") || state == QLatin1String("42703") || state == QLatin1String("42883"))
            return Failure::MissingObject;
        if (state == QLatin1String("XX001") || state == QLatin1String("XX002"))
            return Failure::Damaged;
        return Failure::Other;
    }
};

}  // namespace

const SqlDialect& SqlDialect::postgres()
{
    static const PostgresDialect dialect;
    return dialect;
}
