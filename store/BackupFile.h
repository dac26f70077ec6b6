#pragma once
// A backup copy of the database, opened read-only so that viewing can never change it. The
// query window reads it through source() like the open store. All calls from the UI thread.

#include "RecordQuery.h"
#include "RecordSource.h"

#include <QString>

class BackupFile {
public:
    /// Why a file cannot be viewed.
    enum class Refusal { None, NotADatabase, Damaged, NotOurData, Failed };

    explicit BackupFile(const SqlDialect& dialect = SqlDialect::sqlite());
    ~BackupFile();
    BackupFile(const BackupFile&) = delete;
    BackupFile& operator=(const BackupFile&) = delete;

    /// Reads, on a connection of its own, what the query window reads once it shows the file
    /// (holderList capped as the list is, the checks, both counts), so that a file without our
    /// tables, or damaged where these read, is refused before anything switches to it.
    Refusal trial(const QString& path, const RecordQuery& holderList, int holderRows) const;
    /// Closes the file viewed and opens path instead. False when it does not open.
    bool open(const QString& path);
    void close();
    RecordSource source() const { return m_source; }

private:
    const SqlDialect& m_dialect;
    QString m_connection;
    RecordSource m_source;
};
