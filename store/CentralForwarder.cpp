#include "CentralForwarder.h"

#include "CentralDatabase.h"
#include "NameOrder.h"
#include "SqlDialect.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QHash>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {
// The outbox in order with each check and its holder as it stands now in the file. A check the
// emptying removed has no row any more and is only taken out of the outbox.
const char* const OutboxBatchSql =
    "SELECT o.LocalId, t.IDCardNum, t.CardTime, t.fp1, t.fp2, c.Name, c.sex, c.Folk, c.BirthDay, c.Address, "
    "c.NewAddress, c.IssueOrgan, c.AvailabilityBegin, c.AvailabilityEnd, c.ControlNum, c.englishName, c.nation, "
    "c.Photo, c.CardType, c.PassNum, c.IssueCount, c.IDCardNum FROM CentralOutbox o LEFT JOIN CardTime t ON t.rowid = o.LocalId LEFT JOIN citizen c ON "
    "c.IDCardNum = t.IDCardNum ORDER BY o.LocalId LIMIT ?";
const char* const OutboxCountSql = "SELECT COUNT(*) FROM CentralOutbox";
const char* const OutboxRemoveSql = "DELETE FROM CentralOutbox WHERE LocalId <= ?";

// The holder's data of the latest check wins, whichever counter sends first.
const char* const UpsertHolderSql =
    "INSERT INTO citizen (IDCardNum, Name, sex, Folk, BirthDay, Address, NewAddress, IssueOrgan, AvailabilityBegin, "
    "AvailabilityEnd, ControlNum, englishName, nation, Photo, CardType, PassNum, IssueCount, NameKey, DataTime) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ON "
    "CONFLICT (IDCardNum) DO UPDATE SET Name=EXCLUDED.Name, sex=EXCLUDED.sex, Folk=EXCLUDED.Folk, "
    "BirthDay=EXCLUDED.BirthDay, Address=EXCLUDED.Address, NewAddress=EXCLUDED.NewAddress, "
    "IssueOrgan=EXCLUDED.IssueOrgan, AvailabilityBegin=EXCLUDED.AvailabilityBegin, "
    "AvailabilityEnd=EXCLUDED.AvailabilityEnd, ControlNum=EXCLUDED.ControlNum, englishName=EXCLUDED.englishName, "
    "nation=EXCLUDED.nation, Photo=EXCLUDED.Photo, CardType=EXCLUDED.CardType, PassNum=EXCLUDED.PassNum, "
    "IssueCount=EXCLUDED.IssueCount, NameKey=EXCLUDED.NameKey, DataTime=EXCLUDED.DataTime WHERE citizen.DataTime <= "
    "EXCLUDED.DataTime";
const char* const InsertCheckSql =
    "INSERT INTO CardTime (IDCardNum, CardTime, fp1, fp2, Station, LocalId) VALUES (?,?,?,?,?,?) ON CONFLICT "
    "(Station, LocalId) DO NOTHING";

constexpr int HolderFields = 16;   // Name ... IssueCount in the batch's columns 5 to 20
constexpr int HolderPresent = 21;  // the holder row's own card number: NULL when none

QString nextName(const char* kind)
{
    static QAtomicInt counter;
    return QStringLiteral("idvera-forwarder-%1-%2").arg(QLatin1String(kind)).arg(counter.fetchAndAddRelaxed(1));
}

struct Check {
    qint64 localId = 0;
    QVariant number, time, fp1, fp2;
};
struct Holder {
    QVariant number;
    QVariantList fields;
    QString time;
};
}  // namespace

CentralForwarder::CentralForwarder(Config config, QObject* parent)
    : QThread(parent), m_config(std::move(config)), m_local(nextName("local")), m_server(nextName("server"))
{
}

CentralForwarder::~CentralForwarder()
{
    stop();
    wait();
}

void CentralForwarder::wake()
{
    QMutexLocker lock(&m_mutex);
    m_woken = true;
    m_wakeUp.wakeAll();
}

void CentralForwarder::stop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_wakeUp.wakeAll();
}

QString CentralForwarder::connectedText()
{
    return QStringLiteral("中心库：已连接");
}

QString CentralForwarder::backlogText(int count)
{
    return QStringLiteral("中心库：未连接，待上传 %1 条").arg(count);
}

void CentralForwarder::waitFor(int ms)
{
    QMutexLocker lock(&m_mutex);
    if (!m_stop && !m_woken)
        m_wakeUp.wait(&m_mutex, ms);
    m_woken = false;
}

void CentralForwarder::tell(const QString& text)
{
    if (text == m_told)
        return;
    m_told = text;
    emit stateChanged(text);
}

void CentralForwarder::run()
{
    {
        QSqlDatabase local = QSqlDatabase::addDatabase(SqlDialect::sqlite().driverName(), m_local);
        local.setDatabaseName(SqlDialect::sqlite().databaseName(m_config.databasePath, true));
        // Its own thread: it may wait for the counter's writes a while.
        local.setConnectOptions(SqlDialect::sqlite().connectOptions(false, 5000));
        if (!local.open())
            emit failed(QStringLiteral("中心库上传无法读取本机数据库：%1").arg(local.lastError().text()));
    }
    int retryMs = m_config.firstRetryMs;
    // While the server is out of reach a new check only updates the backlog: the next attempt
    // waits for its time, which grows with every failure.
    QElapsedTimer sinceFailure;
    int waitMs = 0;
    auto failedNow = [&](const QString& error) {
        tell(backlogText(std::max(countOutbox(), 0)));
        if (error != m_lastReason) {
            m_lastReason = error;
            emit failed(error);
        }
        sinceFailure.start();
        waitMs = retryMs;
        retryMs = std::min(retryMs * 2, m_config.maxRetryMs);
    };
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_stop)
                break;
        }
        QString error;
        if (!connected()) {
            if (sinceFailure.isValid() && sinceFailure.elapsed() < waitMs) {
                tell(backlogText(std::max(countOutbox(), 0)));
                waitFor(int(waitMs - sinceFailure.elapsed()));
                continue;
            }
            if (!connectServer(&error)) {
                failedNow(error);
                continue;
            }
        }
        const int sent = sendBatch(&error);
        if (sent < 0) {
            disconnectServer();
            failedNow(error);
            continue;
        }
        retryMs = m_config.firstRetryMs;
        sinceFailure.invalidate();
        m_lastReason.clear();
        tell(connectedText());
        if (sent == 0)
            waitFor(m_config.idlePollMs);
    }
    disconnectServer();
    QSqlDatabase::database(m_local, false).close();
    QSqlDatabase::removeDatabase(m_local);
}

bool CentralForwarder::connectServer(QString* error)
{
    disconnectServer();
    if (!CentralDatabase::open(m_server, m_config.connection, error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_server, false);
    if (!CentralDatabase::ensureSchema(db, error))
        return false;
    m_connected.storeRelaxed(1);
    return true;
}

void CentralForwarder::disconnectServer()
{
    m_connected.storeRelaxed(0);
    if (!QSqlDatabase::contains(m_server))
        return;
    QSqlDatabase::database(m_server, false).close();
    QSqlDatabase::removeDatabase(m_server);
}

int CentralForwarder::countOutbox()
{
    QSqlQuery q(QSqlDatabase::database(m_local, false));
    const int n = q.exec(QString::fromLatin1(OutboxCountSql)) && q.next() ? q.value(0).toInt() : -1;
    if (n >= 0)
        m_backlog.storeRelaxed(n);
    return n;
}

int CentralForwarder::sendBatch(QString* error)
{
    QSqlDatabase local = QSqlDatabase::database(m_local, false);
    QList<Check> checks;
    QList<Holder> holders;  // the latest of each card number in the batch
    QHash<QString, qsizetype> holderAt;
    qint64 last = 0;
    {
        QSqlQuery q(local);
        q.setForwardOnly(true);
        q.prepare(QString::fromLatin1(OutboxBatchSql));
        q.bindValue(0, m_config.batchSize);
        if (!q.exec())
            return 0;  // the file is busy: the next look tries again
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            if (id == last)
                continue;  // a second holder row of the same number in an old file
            last = id;
            if (q.value(1).isNull())
                continue;
            checks.append({id, q.value(1), q.value(2), q.value(3), q.value(4)});
            if (q.value(HolderPresent).isNull())
                continue;
            Holder h{q.value(1), {}, q.value(2).toString()};
            for (int i = 0; i < HolderFields; ++i)
                h.fields.append(q.value(5 + i));
            const QString number = h.number.toString();
            if (const auto it = holderAt.constFind(number); it != holderAt.constEnd())
                holders[*it] = std::move(h);
            else {
                holderAt.insert(number, holders.size());
                holders.append(std::move(h));
            }
        }
    }
    if (last == 0) {
        m_backlog.storeRelaxed(0);
        return 0;
    }

    QSqlDatabase server = QSqlDatabase::database(m_server, false);
    auto serverFailed = [&](const QSqlError& e) {
        server.rollback();
        if (error)
            *error = QStringLiteral("中心库上传失败：%1").arg(CentralDatabase::reasonOf(e));
        return -1;
    };
    if (!server.transaction())
        return serverFailed(server.lastError());
    {
        QSqlQuery upsert(server);
        if (!upsert.prepare(QString::fromLatin1(UpsertHolderSql)))
            return serverFailed(upsert.lastError());
        for (const Holder& h : holders) {
            upsert.bindValue(0, h.number);
            for (int i = 0; i < HolderFields; ++i) {
                // Photo bytes stay bytes; a missing photo or text is NULL as in the file.
                upsert.bindValue(1 + i, h.fields.at(i));
            }
            // The name's pinyin key, as qlid.mdb stores it, for the query window's sort.
            upsert.bindValue(1 + HolderFields, NameOrder::sortKey(h.fields.at(0).toString()));
            upsert.bindValue(2 + HolderFields, h.time);
            if (!upsert.exec())
                return serverFailed(upsert.lastError());
        }
        QSqlQuery insert(server);
        if (!insert.prepare(QString::fromLatin1(InsertCheckSql)))
            return serverFailed(insert.lastError());
        for (const Check& c : checks) {
            insert.bindValue(0, c.number);
            insert.bindValue(1, c.time);
            insert.bindValue(2, c.fp1);
            insert.bindValue(3, c.fp2);
            insert.bindValue(4, m_config.station);
            insert.bindValue(5, c.localId);
            if (!insert.exec())
                return serverFailed(insert.lastError());
        }
    }
    if (!server.commit())
        return serverFailed(server.lastError());

    // Committed on the server: out of the outbox. Should this fail (the file busy, a kill), the
    // batch is sent again and the server ignores it.
    QSqlQuery remove(local);
    remove.prepare(QString::fromLatin1(OutboxRemoveSql));
    remove.bindValue(0, last);
    remove.exec();
    countOutbox();
    return int(std::max<qsizetype>(checks.size(), 1));
}
