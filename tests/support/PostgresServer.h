#pragma once
// A PostgreSQL server of the test's own: a cluster made by initdb in a temporary folder, run as an
// unprivileged user (nobody, when the test runs as root), listening on a free port of 127.0.0.1
// only, with password authentication. Stopped and removed at the end; never a system-wide server.
#include <QString>
#include <QTemporaryDir>

class PostgresServer {
public:
    static constexpr const char* User = "idvera";
    static constexpr const char* Password = "counter-secret";

    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    /// Why no server can be made here (binaries or driver missing), empty when one can.
    static QString missing();

    /// initdb and the first start; false with the reason (the server's log included).
    bool create(QString* error);
    bool start(QString* error = nullptr);
    bool stop();
    int port() const { return m_port; }

    /// The libpq connection string of the cluster's database, without the password.
    QString connection(const QString& database = QStringLiteral("postgres")) const;
    /// A password file naming this server, with the password given (the right one by default);
    /// the path to set as PGPASSFILE.
    QString passwordFile(const QString& password = QString::fromLatin1(Password)) const;
    /// Runs one statement with psql as the cluster's superuser; its output trimmed, or empty and false.
    bool psql(const QString& sql, QString* output = nullptr,
              const QString& database = QStringLiteral("postgres")) const;

private:
    QString bin(const char* tool) const;
    bool runAsOwner(const QStringList& command, QString* output = nullptr) const;

    QTemporaryDir m_dir;
    QString m_bin;
    int m_port = 0;
    bool m_running = false;
};
