#pragma once
// The one class of the store that works off the UI thread: made on the UI thread from the open
// store, then opened, used and closed on one worker thread. interrupt() may come from any thread.

#include "RecordSource.h"

#include <QMutex>
#include <QString>
#include <QVariant>

/// A connection of its own to the file a RecordSource reads, for long work (the retention purge)
/// on a worker thread while the store's own connection goes on reading and storing.
class SideConnection {
public:
    /// How long the side connection waits for a store of the UI thread to end: those are short.
    static constexpr int BusyTimeoutMs = 10000;

    explicit SideConnection(const RecordSource& of);
    ~SideConnection();
    SideConnection(const SideConnection&) = delete;
    SideConnection& operator=(const SideConnection&) = delete;

    /// On the worker thread. False with the engine's text.
    bool open(QString* error = nullptr);
    /// The records over the side connection; valid on the worker thread while open.
    RecordSource records() const;
    /// Closes the connection; on the thread that opened it (the destructor does it too).
    void close();

    /// Cuts the running statement short (it fails, its transaction rolls back) and every one after
    /// it. From any thread.
    void interrupt();
    bool interrupted() const;

private:
    const SqlDialect& m_dialect;
    QString m_driver;
    QString m_databaseName;
    QString m_connection;
    mutable QMutex m_lock;  // guards the handle and the flag
    QVariant m_handle;
    bool m_interrupted = false;
};
