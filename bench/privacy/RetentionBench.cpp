// The retention purge: half the checks of a store go (holders with only old checks go with
// them), then the first page of the query window's holder list is read; and the cost of one
// audit row.
//   idvera_retention_bench [--holders N] [--dir FOLDER] [--interleaved] [--worker]
// Default 1,000,000 holders with two checks each: 2,000,000 checks, 1,000,000 of them older than
// the kept days. The store is a copy of the shipped qlid.mdb filled with bulk inserts, in the
// order a counter writes them: the store rewrites a holder's row at every read, so the holders
// not seen for long sit at the start of the file, before those read lately. --interleaved puts
// old and recent holders alternately instead (every page of the file touched by the purge).
// --worker runs the purge as the program does, on a thread with a connection of its own, and
// reads the holder list meanwhile (the longest read printed).
#include "AuditLog.h"
#include "BenchArgs.h"
#include "BulkStore.h"
#include "CardStore.h"
#include "Clock.h"
#include "RecordQuery.h"
#include "Retention.h"
#include "RowCursor.h"
#include "SideConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {
const QDate Today(2026, 12, 13);
constexpr int KeepDays = 365;

// Half the holders with both checks two years old, half with both last month; a 3 kB photo each.
bool fill(const QString& file, qint64 holders, bool interleaved, QString* error)
{
    BulkStore store;
    store.holders = holders;
    const QByteArray photo(3000, 'p');
    store.photo = [&photo](qint64) { return photo; };
    store.checkTimes = [holders, interleaved](qint64 i) {
        const bool old = interleaved ? i % 2 == 0 : i < holders / 2;
        const QString day = old ? QStringLiteral("2024-12-0") : QStringLiteral("2026-11-0");
        return QStringList{day + QStringLiteral("1 10:00:00"), day + QStringLiteral("2 10:00:00")};
    };
    return store.fill(file, error);
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 holders = argValue(args, "--holders", 1000000);
    const QString dir = argText(args, "--dir");
    const bool interleaved = args.contains(QStringLiteral("--interleaved"));
    QTemporaryDir temp(dir.isEmpty() ? QDir::tempPath() + QStringLiteral("/retention-XXXXXX")
                                     : dir + QStringLiteral("/retention-XXXXXX"));
    const QString file = temp.filePath(QStringLiteral("qlid.mdb"));
    if (!QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file))
        return std::fprintf(stderr, "no shipped qlid.mdb\n"), 1;
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    QElapsedTimer t;
    t.start();
    if (!fill(file, holders, interleaved, &error))
        return std::fprintf(stderr, "fill: %s\n", qPrintable(error)), 1;
    std::printf("filled %lld holders, %lld checks (%s) in %.1f s, file %.0f MB\n", holders, 2 * holders,
                interleaved ? "old and recent alternate" : "old ones first", t.elapsed() / 1000.0,
                QFileInfo(file).size() / 1e6);
    std::fflush(stdout);

    CardStore store;
    if (!store.openFile(file, &error))
        return std::fprintf(stderr, "open: %s\n", qPrintable(error)), 1;
    store.EnsureSchema();

    FixedClock clock(QDateTime(Today, QTime(9, 0)));
    Clock::install(&clock);
    // The holder list's first rows, as the query window shows them.
    auto holderList = [&store, &error] {
        QElapsedTimer list;
        list.start();
        RowCursor rows;
        int shown = 0;
        if (store.records().open(RecordQuery::holders(), 200, &rows, &error))
            while (rows.next())
                ++shown;
        return std::pair{shown, list.nsecsElapsed() / 1e6};
    };
    PurgeOutcome out;
    double purgeSeconds = 0;
    t.restart();
    if (args.contains(QStringLiteral("--worker"))) {
        // As the program runs it: the purge on a thread with a connection of its own, while this
        // thread goes on reading the holder list through the store's connection.
        SideConnection side(store.records());
        std::atomic<bool> done{false};
        std::thread worker([&] {
            if (side.open(&out.error))
                out = Retention::purge(side.records(), KeepDays, Today);
            side.close();
            done = true;
        });
        int reads = 0;
        double longestRead = 0;
        while (!done) {
            longestRead = qMax(longestRead, holderList().second);
            ++reads;
            QThread::msleep(10);
        }
        worker.join();
        purgeSeconds = t.elapsed() / 1000.0;
        std::printf("worker purge: %d holder lists read meanwhile, the longest in %.1f ms\n", reads, longestRead);
    } else {
        out = Retention::purge(store.records(), KeepDays, Today);
        purgeSeconds = t.elapsed() / 1000.0;
    }
    if (!out.ok)
        return std::fprintf(stderr, "purge: %s\n", qPrintable(out.error)), 1;
    // The holder list right after the purge, before any page went back.
    const auto [shownAfterPurge, listAfterPurgeMs] = holderList();

    // The pages back in the schedule's steps, the longest one timed: how long the program does not
    // answer at a time.
    qint64 steps = 0;
    double longestMs = 0;
    QElapsedTimer step;
    t.restart();
    auto pragma = [&store](const char* sql) {
        QSqlQuery q(store.records().database());
        return q.exec(QLatin1String(sql)) && q.next() ? q.value(0).toLongLong() : 0;
    };
    const qint64 freed = pragma("PRAGMA freelist_count");
    const qint64 pageSize = pragma("PRAGMA page_size");
    qint64 left = 0;
    do {
        step.start();
        left = Retention::givePagesBack(store.records(), Retention::PagesPerStep);
        longestMs = qMax(longestMs, step.nsecsElapsed() / 1e6);
        ++steps;
    } while (left > 0);
    const double freeSeconds = t.elapsed() / 1000.0;
    std::printf("purge: %lld checks and %lld holders removed in %.1f s (goal under 30 s); holder list right "
                "after: %d rows in %.1f ms\n",
                out.checksRemoved, out.holdersRemoved, purgeSeconds, shownAfterPurge, listAfterPurgeMs);
    std::printf("pages back: %lld pages (%.0f MB) in %lld steps, %.1f s of work, longest step %.0f ms; file now %.0f "
                "MB\n",
                freed, freed * pageSize / 1e6, steps, freeSeconds, longestMs, QFileInfo(file).size() / 1e6);
    std::fflush(stdout);

    // The query window afterwards: the first rows of the holder list.
    const auto [shown, listMs] = holderList();
    std::printf("holder list after the pages went back: %d rows in %.1f ms\n", shown, listMs);

    // One audit row, as each logged action adds (reads themselves write none).
    const AuditLog log(store.records());
    constexpr int Rows = 200;
    t.restart();
    for (int i = 0; i < Rows; ++i)
        log.append(QStringLiteral("数据导出"), QStringLiteral("XML /tmp/ID.XML，%1行").arg(i));
    std::printf("audit row: %.2f ms each\n", t.nsecsElapsed() / 1e6 / Rows);
    Clock::install(nullptr);
    return 0;
}
