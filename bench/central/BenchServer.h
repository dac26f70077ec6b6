#pragma once
// A PostgreSQL server of the benchmark's own, with libpq's password file pointed at it.
#include "PostgresServer.h"

#include <QByteArray>
#include <cstdio>

// -1 when the server is up; otherwise the benchmark's exit code, its reason printed: 0 when this
// machine has no PostgreSQL (skipped), 1 when making the server failed.
inline int makeBenchServer(PostgresServer& server)
{
    if (const QString why = PostgresServer::missing(); !why.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    QString error;
    if (!server.create(&error)) {
        std::printf("no server: %s\n", qPrintable(error));
        return 1;
    }
    qputenv("PGPASSFILE", server.passwordFile().toLocal8Bit());
    return -1;
}
