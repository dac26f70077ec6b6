// Export and backup over a large store: the worksheet of 65,000 holders, the XML record set of
// 100,000 holders (each the export statement's opening plus the writing) and the backup copy of
// the whole store. The store is filled once with bulk inserts (one check per holder, no photos).
// Prints figures.
//   idvera_export_bench [--holders N] [--sheet-rows N] [--xml-rows N] [--dir FOLDER]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

#include "BenchArgs.h"
#include "BulkStore.h"
#include "CardStore.h"
#include "HolderExport.h"
#include "QueryDataSet.h"
#include "RecordSetXml.h"
#include "TDS2Excel.h"

namespace {

// Names that differ, both sexes, one check each.
bool fill(const QString& file, int holders, QString* error)
{
    // Holder i is named 张 followed by i. Odd i is 男 and even i is 女. Every holder gets the same
    // single check time.
    BulkStore store;
    store.holders = holders;
    store.person = [](qint64 i) {
        BulkPerson who;
        who.name = QStringLiteral("张") + QString::number(i);
        who.sex = i % 2 ? QStringLiteral("男") : QStringLiteral("女");
        return who;
    };
    store.checkTimes = [](qint64) { return QStringList{QStringLiteral("2020-01-01 10:00:00")}; };
    return store.fill(file, error);
}

// The first `rows` holders by card number, through the export statement as the window opens it.
QString firstRows(int rows)
{
    // For rows = 65000 this gives "110105000000065000", the bound handed to the export statement.
    return QString::number(110105000000000000LL + rows);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int holders = argValue(args, "--holders", 1000000);
    const int sheetRows = argValue(args, "--sheet-rows", 65000);
    const int xmlRows = argValue(args, "--xml-rows", 100000);
    QTemporaryDir temp;
    const QDir dir(argText(args, "--dir", temp.path()));
    const QString file = dir.filePath(QStringLiteral("qlid.mdb"));

    QElapsedTimer t;
    QString error;
    // A store already in the folder is reused, which is possible when --dir is given. In that case
    // filling and its time are skipped.
    if (!QFileInfo::exists(file)) {
        if (!QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file)) {
            std::fprintf(stderr, "cannot copy the shipped qlid.mdb\n");
            return 1;
        }
        // Makes the copy readable and writable by its owner whatever mode the shipped file had, so
        // the fill and the store can write to it.
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        t.start();
        if (!fill(file, holders, &error)) {
            std::fprintf(stderr, "fill: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("fill: %d holders in %.1f s\n", holders, t.elapsed() / 1000.0);
    }
    CardStore store;
    if (!store.openFile(file, &error)) {
        std::fprintf(stderr, "open: %s\n", qPrintable(error));
        return 1;
    }
    store.EnsureSchema();
    std::printf("store: %.1f MB\n", QFileInfo(file).size() / 1e6);

    QueryDataSet out(QStringLiteral("Qout"));
    out.attach(store.records());

    // Closes any earlier result, sets the export statement for the first `rows` holders and times
    // only the open into *ms. A failure leaves its text in `error`.
    auto openOut = [&](int rows, double* ms) {
        out.close();
        out.setQuery(RecordQuery::holderExport(firstRows(rows)));
        t.start();
        const bool ok = out.open(&error);
        *ms = double(t.nsecsElapsed()) / 1e6;
        return ok;
    };

    double openMs = 0;
    if (!openOut(sheetRows, &openMs)) {
        std::fprintf(stderr, "export statement: %s\n", qPrintable(error));
        return 1;
    }
    t.start();
    // Only the writing is timed here; the statement's cost was measured by openOut.
    const bool sheetOk = TDS2Excel(&out).SaveSheetWithCaptions(dir.filePath(QStringLiteral("BENCH.XLS")),
                                                               HolderExport::captions(), &error);
    const double sheetMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("worksheet: %d holders, statement %.0f ms + writing %.0f ms = %.2f s, %.1f MB%s\n", out.recordCount(),
                openMs, sheetMs, (openMs + sheetMs) / 1000.0,
                QFileInfo(dir.filePath(QStringLiteral("BENCH.XLS"))).size() / 1e6, sheetOk ? "" : " FAILED");

    if (!openOut(xmlRows, &openMs)) {
        std::fprintf(stderr, "export statement: %s\n", qPrintable(error));
        return 1;
    }
    t.start();
    const bool xmlOk = RecordSetXml::save(&out, dir.filePath(QStringLiteral("BENCH.XML")), &error);
    const double xmlMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("xml: %d holders, statement %.0f ms + writing %.0f ms = %.2f s, %.1f MB%s\n", out.recordCount(), openMs,
                xmlMs, (openMs + xmlMs) / 1000.0, QFileInfo(dir.filePath(QStringLiteral("BENCH.XML"))).size() / 1e6,
                xmlOk ? "" : " FAILED");
    out.close();

    // Any leftover copy is removed first so the size printed is of this run's backup. The copy is
    // removed again afterwards.
    const QString copy = dir.filePath(QStringLiteral("BACKUP.MDB"));
    QFile::remove(copy);
    t.start();
    const bool copyOk = store.copyFileTo(copy, &error);
    std::printf("backup: %d holders, %.2f s, %.1f MB%s\n", holders, t.elapsed() / 1000.0, QFileInfo(copy).size() / 1e6,
                copyOk ? "" : qPrintable(QStringLiteral(" FAILED ") + error));
    QFile::remove(copy);
    return 0;
}
