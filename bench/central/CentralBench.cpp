// Forwarding to the central database against a local PostgreSQL server made for the run:
// throughput of a backlog of checks with photos, and the time from a stored read to its row on
// the server while the forwarder is idle.
#include "BenchServer.h"
#include "CardStore.h"
#include "CentralForwarder.h"
#include "PostgresServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {
CardRecordInput card(int n, const QByteArray& photo)
{
    CardRecordInput in;
    in.idCardNum = QByteArray("110101198") + QByteArray::number(100000000 + n);
    in.name = "\xd5\xc5\xc8\xfd";
    in.sex = "\xc4\xd0";
    in.birthDay = "1980-01-01";
    in.address = "\xb1\xb1\xbe\xa9\xca\xd0";
    in.availabilityBegin = "2010-01-01";
    in.availabilityEnd = "2030-01-01";
    in.fp1 = 77;
    in.maxRecord = 10000000;
    in.photo = photo;
    return in;
}

qint64 centralCount(QSqlDatabase& db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM CardTime")) && q.next() ? q.value(0).toLongLong() : -1;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PostgresServer server;
    if (const int exitCode = makeBenchServer(server); exitCode >= 0)
        return exitCode;
    QString error;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qlid.mdb"));
    QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    CardStore store;
    if (!store.openFile(file, &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    store.EnsureSchema();
    store.setOutboxEnabled(true);

    // A photo as the card gives it: about 1 KiB of JPEG-like bytes.
    QByteArray photo(1024, Qt::Uninitialized);
    for (char& c : photo)
        c = char(QRandomGenerator::global()->bounded(256));
    constexpr int Backlog = 5000;
    for (int n = 0; n < Backlog; ++n)
        store.StoreCardRecord(card(n, photo));

    CentralForwarder::Config config;
    config.databasePath = file;
    config.connection = server.connection();
    config.station = QStringLiteral("bench");
    config.idlePollMs = 1000;
    CentralForwarder forwarder(config);
    QElapsedTimer t;
    t.start();
    forwarder.start();
    while (!(forwarder.connected() && forwarder.backlog() == 0))
        QThread::msleep(5);
    const double seconds = t.nsecsElapsed() / 1e9;
    std::printf("forwarding a backlog of %d checks with 1 KiB photos: %.2f s, %.0f checks/s\n", Backlog, seconds,
                Backlog / seconds);

    // Idle: one read at a time, from the stored row to its row on the server.
    {
        QSqlDatabase look = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("look"));
        look.setConnectOptions(server.connection());
        look.open();
        QList<double> ms;
        for (int i = 0; i < 30; ++i) {
            const qint64 before = centralCount(look);
            QElapsedTimer one;
            one.start();
            store.StoreCardRecord(card(Backlog + i, photo));
            forwarder.wake();
            while (centralCount(look) == before)
                QThread::usleep(200);
            ms << one.nsecsElapsed() / 1e6;
            QThread::msleep(20);
        }
        std::sort(ms.begin(), ms.end());
        std::printf("stored read to its row on the server, idle, median of 30: %.1f ms (90th %.1f ms)\n", ms[15],
                    ms[27]);
        look.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    forwarder.stop();
    forwarder.wait();
    return 0;
}
