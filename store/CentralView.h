#pragma once
// The central database as the query window reads it: a connection of its own that can only read
// (the session is read-only on the server), handed out as a RecordSource like the open store.
// All calls from the UI thread.

#include "RecordSource.h"

#include <QString>

class CentralView {
public:
    CentralView();
    ~CentralView();
    CentralView(const CentralView&) = delete;
    CentralView& operator=(const CentralView&) = delete;

    /// Connects to the database the libpq connection string names, completing its schema as the
    /// forwarder would, and makes the session read-only. A server out of reach fails after
    /// connectTimeoutSeconds at most. False with a Chinese message.
    bool open(const QString& connection, QString* error, int connectTimeoutSeconds = 5);
    void close();
    bool isOpen() const;
    RecordSource source() const;

private:
    QString m_connection;
};
