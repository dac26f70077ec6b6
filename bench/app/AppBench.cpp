// The main window's own time per card and the cost of idle polling. The reader answers from
// memory at once, so its time is excluded; the photo decoder is the program folder's library and
// the database a copy of the shipped one, as in the product.
//
//   QT_QPA_PLATFORM=offscreen build/bench/idvera_app_bench
#include "CardBlocks.h"
#include "CardFile.h"
#include "FakeDialogs.h"
#include "ProgramFolder.h"
#include "ProgramWiring.h"
#include "ScriptedReader.h"
#include "TForm1.h"
#include "WltPhotoDecoder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

namespace {
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    const QDir bin(QStringLiteral(IDVERA_BIN_DIR));
    for (const QString& f : bin.entryList(QDir::Files))
        QFile::copy(bin.filePath(f), home.filePath(f));
    // the database and settings as shipped, not what a run from the build folder left there
    QFile::remove(home.filePath(QStringLiteral("FillInfo.ini")));
    QFile::remove(home.filePath(QStringLiteral("qlid.mdb")));
    QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), home.filePath(QStringLiteral("qlid.mdb")));
    ProgramFolder::setPath(home.path());
    FakeDialogs dialogs;  // nothing is expected to be shown; counted below

    std::unique_ptr<WltPhotoDecoder> decoder = WltPhotoDecoder::load();
    if (!decoder) {
        std::fprintf(stderr, "photo decoder library missing in %s\n", IDVERA_BIN_DIR);
        return 1;
    }
    // A real card's photo, so that the decoder works as on a read.
    CardFile::Contents demo;
    CardFile::read(bin.filePath(QStringLiteral("demo/resident-zhang-wei.id2")), &demo);

    ScriptedReader reader;
    reader.setCard(demo.text, demo.photo);
    ProgramRooms rooms;
    TForm1 form(&reader, decoder.get());
    WireProgramRooms(form, rooms);
    form.FormCreate();
    form.settings.bReadFP = false;
    form.settings.bContinueRead = false;
    form.timer()->stop();

    const int cards = 200;
    std::vector<double> readMs;
    std::vector<double> followUpMs;
    std::vector<double> readCpuMs;
    QElapsedTimer t;
    for (int i = 0; i < cards + 10; ++i) {
        reader.queue(ScriptedReader::StartFindIdCard, 159);
        const double cpu0 = threadCpuMs();
        t.start();
        form.Timer1Timer();  // find, select, read, show, files, photo
        const double read = double(t.nsecsElapsed()) / 1e6;
        const double readCpu = threadCpuMs() - cpu0;
        t.start();
        form.Timer1Timer();  // expiry check, store
        const double follow = double(t.nsecsElapsed()) / 1e6;
        if (i >= 10) {  // the first cards warm up fonts and the database
            readMs.push_back(read);
            readCpuMs.push_back(readCpu);
            followUpMs.push_back(follow);
        }
    }
    form.timer()->stop();
    std::printf("cards: %d, messages shown: %lld\n", cards, static_cast<long long>(dialogs.shown.size()));
    std::printf("read tick (display, raw files, photo decode, JPEG):  median %.2f ms, 90th %.2f ms, max %.2f ms\n",
                median(readMs), percentile(readMs, 0.9), *std::max_element(readMs.begin(), readMs.end()));
    std::printf("read tick, CPU time of the program's thread:          median %.2f ms, 90th %.2f ms\n",
                median(readCpuMs), percentile(readCpuMs, 0.9));
    std::printf("follow-up tick (expiry, database row with photo):     median %.2f ms, 90th %.2f ms\n",
                median(followUpMs), percentile(followUpMs, 0.9));

    // Idle polling: the real timer, no card on the reader.
    const int idleMs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    form.SpeedButton1Click();  // stop
    form.SpeedButton1Click();  // discovery again, polling every 50 ms
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(idleMs, &app, &QCoreApplication::quit);
    QApplication::exec();
    const double cpu = cpuSeconds() - cpu0;
    const int polls = reader.count(ScriptedReader::StartFindIdCard);
    std::printf("idle polling: %.1f s, %d finds, CPU %.3f s = %.2f%% of one core\n", double(wall.elapsed()) / 1000,
                polls, cpu, 100.0 * cpu / (double(wall.elapsed()) / 1000));
    return 0;
}
