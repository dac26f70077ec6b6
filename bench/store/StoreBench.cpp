// StoreCardRecord (holder replace, photo, count, check row) against stores of growing size, and
// the region lookup with the number check.
//   idvera_store_bench [--sizes 1000,100000] [--big] [--runs N] [--dir FOLDER]
// --big adds the 1,000,000-holder store. Each store is a copy of the shipped qlid.mdb filled
// with bulk inserts (two checks per holder) in a temporary folder on disk; the timed stores run
// with the product's journal and sync settings.
#include "BulkStore.h"
#include "CardNumber.h"
#include "CardStore.h"
#include "Gbk.h"
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

QByteArray holderNumber(qint64 i)
{
    return BulkStore::cardNumber(i).toLatin1();
}

// Two checks each, a day apart.
bool fill(const QString& file, qint64 holders, QString* error)
{
    BulkStore store;
    store.holders = holders;
    store.checkTimes = [](qint64) {
        return QStringList{QStringLiteral("2020-01-01 10:00:00"), QStringLiteral("2020-01-02 10:00:00")};
    };
    return store.fill(file, error);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile90(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() * 9 / 10];
}

QByteArray photoBytes()
{
    // about the size of a decoded card photo as JPEG
    QByteArray b("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    for (int i = 0; b.size() < 5000; ++i)
        b += char(i * 31 + 7);
    return b + QByteArray("\xFF\xD9", 2);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<qint64> sizes = {1000, 100000};
    int runs = 200;
    QString base;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--big"))
            sizes << 1000000;
        else if (args[i] == QLatin1String("--sizes") && i + 1 < args.size()) {
            sizes.clear();
            for (const QString& s : args[++i].split(QLatin1Char(',')))
                sizes << s.toLongLong();
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--dir") && i + 1 < args.size())
            base = args[++i];
    }
    QTemporaryDir dir(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/idvera-store-bench-XXXXXX")
                                     : base + QStringLiteral("/idvera-store-bench-XXXXXX"));
    if (!dir.isValid())
        return 1;
    ProgramFolder::setPath(dir.path());
    const QString file = dir.filePath(QStringLiteral("qlid.mdb"));
    const QByteArray photo = photoBytes();

    std::printf("StoreCardRecord, %d stores per size (half new holders, half re-reads), folder %s\n", runs,
                qPrintable(dir.path()));
    for (const qint64 n : sizes) {
        QElapsedTimer total;
        total.start();
        QFile::remove(file);
        if (!QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file))
            return 1;
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        if (!fill(file, n, &error)) {
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(error));
            return 1;
        }
        {
            // The bulk fill leaves hundreds of MiB unwritten in the OS cache; flushed first, so that the
            // timed syncs do not queue behind it.
            QFile f(file);
            if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0)
                return 1;
        }
        const double fillSeconds = total.elapsed() / 1000.0;

        CardStore store;
        if (!store.open(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        store.EnsureSchema();
        std::vector<double> ms, syncMs;
        int warnings = 0;
        // The disk's own sync time, probed beside every store: a stored check costs one sync of the
        // log, and on a shared disk that sync is most of the figure.
        QFile probe(dir.filePath(QStringLiteral("sync-probe")));
        if (!probe.open(QIODevice::ReadWrite))
            return 1;
        store.setRecordLimitHandler([&](const RecordLimitWarning&) { ++warnings; });
        for (int r = 0; r < runs; ++r) {
            CardRecordInput in;
            // even runs: a new holder; odd runs: a re-read of a stored one
            in.idCardNum = r % 2 ? holderNumber((r * 7919LL) % n) : holderNumber(n + r);
            in.name = Gbk::fromUnicode(u"李四");
            in.sex = Gbk::fromUnicode(u"女");
            in.folk = Gbk::fromUnicode(u"汉族");
            in.birthDay = "1980-01-01";
            in.address = Gbk::fromUnicode(u"北京市东城区景山前街4号");
            in.issueOrgan = Gbk::fromUnicode(u"北京市公安局东城分局");
            in.availabilityBegin = "2010-01-01";
            in.availabilityEnd = "2030-01-01";
            in.maxRecord = 5000;
            in.photoFile = dir.filePath(QStringLiteral("work.jpg"));
            QFile f(in.photoFile);
            if (!f.open(QIODevice::WriteOnly) || f.write(photo) != photo.size())
                return 1;
            f.close();
            QElapsedTimer t;
            t.start();
            const StoreOutcome out = store.StoreCardRecord(in);
            ms.push_back(t.nsecsElapsed() / 1e6);
            probe.seek(0);
            probe.write(photo.left(4096));
            probe.flush();
            t.restart();
            ::fdatasync(probe.handle());
            syncMs.push_back(t.nsecsElapsed() / 1e6);
            if (!out.ok || !out.checkStored || !out.photoStored) {
                std::fprintf(stderr, "store failed: %s\n", qPrintable(out.error));
                return 1;
            }
        }
        const double fileMiB = QFileInfo(file).size() / 1048576.0;
        std::printf("  %8lld holders: median %.2f ms, p90 %.2f ms; one 4 KiB sync beside it: median %.2f ms "
                    "(fill %.1f s, file %.0f MiB, run %.1f s total, %d warnings)\n",
                    n, median(ms), percentile90(ms), median(syncMs), fillSeconds, fileMiB, total.elapsed() / 1000.0,
                    warnings);
        std::fflush(stdout);

        if (n == sizes.first()) {
            // Region lookup and number check together, as the main window runs them for every card.
            const CardNumber::RegionLookup lookup = store.regionLookup();
            const QByteArray numbers[] = {"11010519491231002X", "420111198001010011", "654122196001010011",
                                          "990101198001010011"};
            std::vector<double> us;
            QByteArray sink;
            for (int r = 0; r < 20000; ++r) {
                QElapsedTimer t;
                t.start();
                sink = CardNumber::RegionAndCheckText(numbers[r % 4], lookup);
                us.push_back(t.nsecsElapsed() / 1e3);
            }
            std::printf("  region lookup + number check: median %.2f us, p90 %.2f us\n", median(us), percentile90(us));
        }
    }
    return 0;
}
