#pragma once
#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

/// One running program per user: a lock and a local socket in the user's runtime folder. A
/// second start finds the lock taken, asks the running program through the socket to bring its
/// window forward, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// folder: where the lock and the socket live; empty: the user's runtime folder.
    explicit SingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    /// True when this process is the one instance and now listens for later starts; false when
    /// another instance runs (it has been asked to come forward, as far as it answered).
    bool claim();

    QString lockPath() const;
    QString socketPath() const;

signals:
    /// A later start asked for the main window.
    void activationRequested();

private:
    void listen();
    bool askRunningInstance() const;

    QString m_folder;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
};
