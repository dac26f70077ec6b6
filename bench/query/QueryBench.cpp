// The query window over a large store: showing it (lists, counts, first detail), a title-click
// sort and a row change (detail, photo, counts). The store is filled once in a temporary folder
// with bulk inserts; the window then runs on the product's connection (CardStore). Prints figures.
//   idvera_query_bench [--holders N] [--checks-per-holder K] [--runs R] [--dir FOLDER]
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchArgs.h"
#include "BulkStore.h"
#include "CardStore.h"
#include "ProgramFolder.h"
#include "TFreport.h"

namespace {

// Draws a 102 by 126 picture whose colour changes with every pixel and saves it as a JPEG at
// quality 90 into memory, so that a stored photo has the size of a real encoded one; fill() makes
// it once and gives the same bytes to every holder that has a photo.
QByteArray portrait()
{
    QImage image(102, 126, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 3) % 256, (x * y) % 256));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Names and birth dates spread as in life, the first `photos` holders with a photo.
bool fill(const QString& file, int holders, int checksPerHolder, int photos, QString* error)
{
    BulkStore store;
    store.holders = holders;
    const QString surnames = QStringLiteral("赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张");
    store.person = [&surnames](qint64 i) {
        BulkPerson who;
        // The surname comes from index (i * 7919) mod 24 and the number from (i * 104729) mod
        // 100000, so neighbouring holders fall far apart in any sort; for i = 1 the index is 7919
        // mod 24 = 23, which gives 张, and the number is 4729, so the name is 张4729.
        who.name = surnames.at((i * 7919) % surnames.size()) + QString::number((i * 104729) % 100000);
        who.sex = i % 2 ? QStringLiteral("男") : QStringLiteral("女");
        // Birth dates are spread over 25,000 days from 1940-01-01, up to about 2008; for i = 1 the
        // date is 7717 days after the start.
        who.birthDay = QDate(1940, 1, 1).addDays((i * 7717) % 25000).toString(QStringLiteral("yyyy-MM-dd"));
        return who;
    };
    const QByteArray picture = portrait();
    // Holders numbered from 0 up to photos - 1 get the picture; every other holder gets an empty
    // byte array.
    store.photo = [&picture, photos](qint64 i) { return i < photos ? picture : QByteArray(); };
    // Each holder gets checksPerHolder times on consecutive January 2020 days, with the day padded
    // to two digits: 2020-01-01, then 2020-01-02, and so on.
    store.checkTimes = [checksPerHolder](qint64) {
        QStringList times;
        for (int k = 0; k < checksPerHolder; ++k)
            times.append(QStringLiteral("2020-01-%1 10:00:00").arg(k + 1, 2, 10, QLatin1Char('0')));
        return times;
    };
    return store.fill(file, error);
}

// Wall time on a shared machine depends on its load; the thread's CPU time shows the work itself.
double cpuMs()
{
    timespec ts{};
    // CLOCK_THREAD_CPUTIME_ID counts only this thread's CPU time, so time spent waiting for the
    // disk or for other processes is left out.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// start() must run before each Figures::add, because add measures both the wall and the CPU time
// from this starting point.
struct Timer {
    QElapsedTimer wall;
    double cpu0 = 0;
    void start()
    {
        cpu0 = cpuMs();
        wall.start();
    }
};

// Keeps one wall sample and one CPU sample for each timed step, in pairs; print() reports the wall
// spread and the CPU median.
struct Figures {
    std::vector<double> ms;
    std::vector<double> cpu;
    void add(const Timer& t)
    {
        ms.push_back(t.wall.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - t.cpu0);
    }
    double at(double q) const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        // The index is min(size - 1, size * q). With 5 samples, q = 0.5 gives index 2, q = 0.9
        // gives 4, and q = 1.0 gives 5, which is clamped to 4, the maximum. An empty set gives 0.
        return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(v.size() * q))];
    }
    void print(const char* what) const
    {
        std::vector<double> c = cpu;
        // The CPU median is the upper middle element, c[size / 2]. An empty set prints 0.
        std::sort(c.begin(), c.end());
        std::printf("  %-40s wall median %8.2f ms  p90 %8.2f ms  max %8.2f ms | cpu median %8.2f ms  (%zu runs)\n",
                    what, at(0.5), at(0.9), at(1.0), c.empty() ? 0 : c[c.size() / 2], ms.size());
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int holders = argValue(args, "--holders", 1000000);
    const int checksPerHolder = argValue(args, "--checks-per-holder", 2);
    const int runs = argValue(args, "--runs", 5);
    // The number of holders with a photo is fixed and does not come from the arguments.
    const int photos = 100;
    const QString base = argText(args, "--dir");
    // QTemporaryDir replaces XXXXXX with a unique name and deletes the folder and the store in it
    // when main returns.
    QTemporaryDir dir((base.isEmpty() ? QDir::tempPath() : base) + QStringLiteral("/idvera-query-bench-XXXXXX"));
    if (!dir.isValid())
        return 1;
    // Points the product's program folder at the temporary one, so that the components look for
    // their files beside the filled store.
    ProgramFolder::setPath(dir.path());
    const QString file = dir.filePath(QStringLiteral("qlid.mdb"));
    if (!QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file))
        return 1;
    // Makes the copy writable by its owner, whatever permissions the shipped file had.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);

    QElapsedTimer fillTime;
    fillTime.start();
    QString error;
    if (!fill(file, holders, checksPerHolder, photos, &error)) {
        std::fprintf(stderr, "fill failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("Query window, %d holders (%d with photo), %d checks, filled in %.1f s, folder %s\n", holders, photos,
                holders * checksPerHolder, fillTime.elapsed() / 1000.0, qPrintable(dir.path()));

    CardStore store;
    if (!store.openFile(file, &error)) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(error));
        return 1;
    }
    // A file of a version without name keys: the first opening keys every holder.
    QElapsedTimer keying;
    keying.start();
    store.EnsureSchema();
    std::printf("  completing the file on first opening (name keys of every holder): %.1f s\n",
                keying.elapsed() / 1000.0);
    keying.start();
    // The second call does the same work on a file that is already complete, so its time is the
    // cost of every later opening.
    store.EnsureSchema();
    std::printf("  completing it on later openings: %lld ms\n", static_cast<long long>(keying.elapsed()));
    TFreport window(store.records());
    window.resize(1280, 900);
    QObject::connect(&window, &TFreport::generalError,
                     [](const QString& e) { std::fprintf(stderr, "error: %s\n", qPrintable(e)); });

    // The first showing is kept apart from the others because it is the only one that runs before
    // the counts are known.
    Figures firstShow, show, sort, nameSort, row;
    for (int r = 0; r < runs; ++r) {
        Timer t;
        t.start();
        window.show();
        window.activateWindow();
        // If the window does not become active, the run only prints a warning; the showing time is
        // still recorded.
        if (!QTest::qWaitForWindowActive(&window))
            std::fprintf(stderr, "window did not become active\n");
        (r == 0 ? firstShow : show).add(t);
        // Status field 1 must show the holder count; a different text means the counts did not
        // cover the whole store.
        if (window.statusText(1) != QStringLiteral("身份证数：%1").arg(holders))
            std::fprintf(stderr, "unexpected count: %s\n", qPrintable(window.statusText(1)));

        // Times title clicks on columns 0, 5 and 2; the last click leaves the grid sorted by
        // column 2.
        for (int column : {0, 5, 2}) {
            t.start();
            window.DBGrid1TitleClick(column);
            sort.add(t);
        }
        // by name both ways: pinyin order from the name keys
        for (int k = 0; k < 2; ++k) {
            t.start();
            window.DBGrid1TitleClick(0);
            nameSort.add(t);
        }
        window.ToolButton8Click();
        // Row 0 is not timed. Each later row is made current once, and each setCurrentRow call is
        // timed on its own.
        for (int i = 1; i < window.IDSet()->recordCount(); ++i) {
            t.start();
            window.IDSet()->setCurrentRow(i);
            row.add(t);
        }
        // the timed row changes must have passed the row handler's gate
        if (window.findChild<QLabel*>(QStringLiteral("sIDNumber"))->text() !=
            window.IDSet()->value(QStringLiteral("IDCardNum")).toString())
            std::fprintf(stderr, "the detail did not follow the rows\n");
        // Hiding the window at the end of each run makes the next run's show() a real showing
        // again.
        window.hide();
    }
    firstShow.print("first showing (counts not yet known)");
    show.print("later showings");
    sort.print("title-click sort (姓名, 出生, 公民身份号码)");
    nameSort.print("title-click sort by 姓名 in pinyin order, ascending and descending");
    row.print("row change (detail, photo, counts)");
    // The count is the total over all runs and is printed as it stands.
    std::printf("  count statements run: %d\n", window.ADOQuery1()->executions());
    return 0;
}
