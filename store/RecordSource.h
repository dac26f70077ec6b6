#pragma once
// A database the query window, the export and the reports read: the open store, or a backup
// opened read-only (BackupFile). A small value that names the store's connection; the readers ask
// it for rows, counts and figures and never see a statement. All calls from the UI thread.

#include "RecordQuery.h"
#include "SqlDialect.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

class RowCursor;

/// A holder's latest check with the holder's fields, as the holder reports show it.
struct StoredCheck {
    QString cardNum;
    QString cardTime;
    QString name;
    QString sex;
    QString folk;
    QString birthDay;
    QString address;
    QString newAddress;
    QString issueOrgan;
    QString availabilityBegin;
    QString availabilityEnd;
    QString controlNum;
    QByteArray photo;
    QString cardType;  // "" resident card, "I" foreigner's card, "J" residence permit
    QString passNum;
    QString issueCount;
};

/// The figures of the statistics, over the whole database.
struct CheckFigures {
    static constexpr int PassMark = 40;  // a score above it passed, as the fingerprint window shows a pass
    qint64 holders = 0;
    qint64 checks = 0;
    qint64 holdersCompared = 0;  // holders with a check whose first or second finger was compared
    qint64 fp1Compared = 0;
    qint64 fp2Compared = 0;
    qint64 fp1Passed = 0;
    qint64 fp2Passed = 0;
    qint64 holdersPassed = 0;
};

class RecordSource {
public:
    /// None: every read fails.
    RecordSource() = default;
    /// A connection opened elsewhere under that name (test fixtures and benchmarks).
    static RecordSource ofConnection(const QString& connectionName, const SqlDialect& dialect = SqlDialect::sqlite());

    bool isOpen() const;
    /// The store's own connection, for the store's callers that hand it on (tests).
    QSqlDatabase database() const;
    const SqlDialect& dialect() const { return *m_dialect; }

    /// Runs query; at most maxRows rows when maxRows > 0. False with the engine's text.
    bool open(const RecordQuery& query, int maxRows, RowCursor* cursor, QString* error = nullptr) const;
    /// Like open, with the engine's reading of a failure.
    bool open(const RecordQuery& query, int maxRows, RowCursor* cursor, QString* error,
              SqlDialect::Failure* failure) const;

    /// One of the status line's figures. The file's kept figure answers when it has one, so that
    /// no count scans; keptFigure false counts the rows.
    bool count(RecordCount what, qint64* value, QString* error = nullptr, bool keptFigure = true,
               SqlDialect::Failure* failure = nullptr) const;
    /// See SqlDialect::changeStamp.
    QString changeStamp() const;

    /// The latest check of that card number with its holder. False with an empty *error: none stored.
    bool latestCheck(const QString& cardNum, StoredCheck* check, QString* error = nullptr) const;
    bool checkFigures(CheckFigures* figures, QString* error = nullptr) const;

    /// Empties the holders and their checks together, in one transaction: both or neither.
    bool emptyRecords() const;

    bool operator==(const RecordSource& other) const { return m_connection == other.m_connection; }

private:
    friend class CardStore;
    friend class BackupFile;
    RecordSource(const QString& connection, const SqlDialect& dialect) : m_connection(connection), m_dialect(&dialect)
    {
    }

    QString m_connection;
    const SqlDialect* m_dialect = &SqlDialect::sqlite();
};
