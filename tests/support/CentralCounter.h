#pragma once
// One counter of the central-store tests: its own qlid.mdb, copied from the shipped one, with the
// outbox on. The test's target defines IDVERA_SHIPPED_DB and links the store.
#include "CardStore.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

struct CentralCounter {
    QTemporaryDir dir;
    CardStore store;

    bool open()
    {
        const QString file = dir.filePath(QStringLiteral("qlid.mdb"));
        if (!QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file))
            return false;
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        if (!store.openFile(file))
            return false;
        store.EnsureSchema();
        store.setOutboxEnabled(true);
        return true;
    }
    QString file() const { return dir.filePath(QStringLiteral("qlid.mdb")); }
    bool put(CardRecordInput in, const QString& time = {})
    {
        in.checkTime = time;
        return store.StoreCardRecord(in).checkStored;
    }
    // Checks not yet sent; -1 when the file could not be read.
    int outbox() const
    {
        QSqlQuery q(store.database());
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM CentralOutbox")) && q.next() ? q.value(0).toInt() : -1;
    }
};
