/*
 * Runs a throwaway PostgreSQL cluster for tests inside a temporary folder. create() writes a
 * password file, runs initdb and then start(), which launches the server with pg_ctl on a free
 * port bound to 127.0.0.1. stop(), also called by the destructor, shuts the server down in fast
 * mode. As root, the server tools run through runuser as nobody. Tests get connection strings from
 * connection(), pgpass files from passwordFile() and run SQL through psql(); missing() says why
 * the tests cannot run.
 */
#include "PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QTcpServer>

#include <unistd.h>

namespace {
QString findBin()
{
    // Debian keeps the server tools out of PATH, one folder per major version; the newest wins.
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    // Folder names are major version numbers; comparing them as integers puts 16 before 9, which a
    // text sort would not.
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString bin = root.filePath(v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

// Port 0 lets the system choose a free port, and the probe closes on return so the server can bind
// it. The result is 0 when listening failed.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
}  // namespace

PostgresServer::PostgresServer() : m_bin(findBin()) {}

PostgresServer::~PostgresServer()
{
    stop();
}

// An empty string means everything is present; otherwise it names the first missing piece, checked
// in the order binaries, Qt driver, runuser.
QString PostgresServer::missing()
{
    if (findBin().isEmpty())
        return QStringLiteral("PostgreSQL server binaries not found (Debian package postgresql)");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("Qt's PostgreSQL driver not found (Debian package libqt6sql6-psql)");
    if (::geteuid() == 0 && !QFile::exists(QStringLiteral("/usr/sbin/runuser")))
        return QStringLiteral("runuser not found: the server cannot run as root");
    return {};
}

QString PostgresServer::bin(const char* tool) const
{
    return m_bin + QLatin1Char('/') + QLatin1String(tool);
}

bool PostgresServer::runAsOwner(const QStringList& command, QString* output) const
{
    QProcess p;
    QStringList args = command;
    QString program = args.takeFirst();
    // PostgreSQL refuses to run as root, so as root the command becomes runuser -u nobody --
    // program args.
    if (::geteuid() == 0) {
        args = QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program} + args;
        program = QStringLiteral("/usr/sbin/runuser");
    }
    p.setWorkingDirectory(m_dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A command still running after 60 seconds is killed, which gives a crash exit status, so the
    // call reports failure.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PostgresServer::create(QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_dir.isValid() || m_bin.isEmpty())
        return fail(QStringLiteral("no folder or no binaries"));
    // The server's user walks into the folder and owns the cluster inside it.
    QFile::setPermissions(m_dir.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    const QString data = m_dir.filePath(QStringLiteral("data"));
    const QString pw = m_dir.filePath(QStringLiteral("pw"));
    QDir().mkpath(data);
    QFile pwFile(pw);
    if (!pwFile.open(QIODevice::WriteOnly) || pwFile.write(Password) < 0)
        return fail(QStringLiteral("cannot write the password file"));
    pwFile.close();
    // Under root, nobody runs initdb, so it must own the data folder and the password file.
    if (::geteuid() == 0) {
        QString out;
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody"), data, pw});
    }
    QString out;
    // initdb reads the superuser password from the file. TCP logins must present it via SCRAM,
    // while local socket logins are trusted.
    if (!runAsOwner({bin("initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"), QLatin1String(User),
                     QStringLiteral("--pwfile=") + pw, QStringLiteral("--auth-host=scram-sha-256"),
                     QStringLiteral("--auth-local=trust"), QStringLiteral("--locale=C.UTF-8"),
                     QStringLiteral("--encoding=UTF8")},
                    &out))
        return fail(QStringLiteral("initdb: ") + out);
    return start(error);
}

bool PostgresServer::start(QString* error)
{
    if (m_running)
        return true;
    // The port is chosen once and kept, so a stop and later start keeps connection strings valid.
    // If no port was found, it stays 0 and the next start tries again.
    if (m_port == 0)
        m_port = freePort();
    const QString data = m_dir.filePath(QStringLiteral("data"));
    QString out;
    // TCP on 127.0.0.1 only; no Unix socket, so nothing outside the folder is touched.
    const bool ok = runAsOwner(
        {bin("pg_ctl"), QStringLiteral("-D"), data, QStringLiteral("-l"), data + QStringLiteral("/server.log"),
         QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("-o"),
         QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -c unix_socket_directories=''").arg(m_port),
         QStringLiteral("start")},
        &out);
    // On failure the server's log is added to pg_ctl's output, because the server writes its
    // startup errors there.
    if (!ok) {
        QFile log(data + QStringLiteral("/server.log"));
        log.open(QIODevice::ReadOnly);
        if (error)
            *error = QStringLiteral("pg_ctl start: ") + out + QLatin1Char('\n') + QString::fromLocal8Bit(log.readAll());
        return false;
    }
    m_running = true;
    return true;
}

bool PostgresServer::stop()
{
    if (!m_running)
        return true;
    // The flag clears only when pg_ctl stop succeeds, so a failed stop can be retried.
    m_running =
        !runAsOwner({bin("pg_ctl"), QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                     QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    return !m_running;
}

QString PostgresServer::connection(const QString& database) const
{
    return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 sslmode=disable")
        .arg(m_port)
        .arg(database, QLatin1String(User));
}

QString PostgresServer::passwordFile(const QString& password) const
{
    // The counter is shared by every instance in the process, so each call writes a new file:
    // pgpass-1, pgpass-2 and so on. The line has the pgpass form host:port:database:user:password,
    // with * matching any database. It is limited to the owner because libpq ignores a pgpass file
    // that others can read.
    static int n = 0;
    const QString path = m_dir.filePath(QStringLiteral("pgpass-%1").arg(++n));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QStringLiteral("127.0.0.1:%1:*:%2:%3\n").arg(m_port).arg(QLatin1String(User), password).toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return path;
}

bool PostgresServer::psql(const QString& sql, QString* output, const QString& database) const
{
    QProcess p;
    // psql is a TCP client, so it runs as the current user without runuser, and PGPASSWORD
    // supplies the superuser password. -X skips psqlrc, and -A with -t prints bare unaligned rows.
    // ON_ERROR_STOP makes a failing statement end psql with a non-zero exit.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), QLatin1String(Password));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(bin("psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
             QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
             QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-U"), QLatin1String(User),
             QStringLiteral("-d"), database, QStringLiteral("-c"), sql});
    p.waitForFinished(30000);
    // Trimming makes a one-value query return just the value, e.g. SELECT 1 gives 1.
    const QString out = QString::fromUtf8(p.readAll()).trimmed();
    if (output)
        *output = out;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
