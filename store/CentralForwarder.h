#pragma once
// Sends the checks of qlid.mdb's outbox, with their holders and photos, to the central database.
// Its own thread and connections (one to the file, one to the server): nothing in the read cycle
// waits for the network. In order, a batch per transaction on the server; a check is taken out of
// the outbox only after the server committed it, and a resend is a no-op there (station and row
// number are unique together), so a kill at any moment neither loses nor repeats a check.

#include <QAtomicInt>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class CentralForwarder : public QThread {
    Q_OBJECT
public:
    struct Config {
        QString databasePath;  // qlid.mdb
        QString connection;    // libpq connection string
        QString station;       // this counter's name
        int batchSize = 500;
        int firstRetryMs = 1000;  // after a failed attempt; doubles up to maxRetryMs
        int maxRetryMs = 60000;
        int idlePollMs = 1000;  // looks for new checks at least this often without wake()
    };

    explicit CentralForwarder(Config config, QObject* parent = nullptr);
    ~CentralForwarder() override;

    /// A check went into the outbox: send without waiting for the next look.
    void wake();
    /// Ends the thread after the batch in hand; the rest stays in the outbox for the next run.
    void stop();

    /// The state as the status line and the tray tell it.
    static QString connectedText();
    static QString backlogText(int count);
    /// The station name the checks are sent under.
    const QString& station() const { return m_config.station; }
    /// Checks still in the outbox at the last look; -1 before the first.
    int backlog() const { return m_backlog.loadRelaxed(); }
    /// Whether the server took the last batch or connection attempt.
    bool connected() const { return m_connected.loadRelaxed() != 0; }

signals:
    /// connectedText() or backlogText(n), each time it changes.
    void stateChanged(const QString& text);
    /// Why the server cannot be reached or refused the data, in Chinese; once per new reason.
    void failed(const QString& reason);

protected:
    void run() override;

private:
    bool connectServer(QString* error);
    void disconnectServer();
    /// Sends one batch; the number sent, 0 when the outbox is empty, -1 when the server failed.
    int sendBatch(QString* error);
    int countOutbox();
    void waitFor(int ms);
    void tell(const QString& text);

    Config m_config;
    QString m_local;  // connection names
    QString m_server;
    QMutex m_mutex;
    QWaitCondition m_wakeUp;
    bool m_stop = false;
    bool m_woken = false;
    QAtomicInt m_backlog{-1};
    QAtomicInt m_connected{0};
    QString m_told;
    QString m_lastReason;
};
