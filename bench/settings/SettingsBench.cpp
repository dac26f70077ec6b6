// Times LoadSettings and SaveSettings on a full settings file and on a large hand-edited one,
// and PlayAlert on the calling thread with the product's audio. Prints the figures.
#include "Alert.h"
#include "ProgramFolder.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
// Runs step the given number of times back to back and prints the mean time per call, not a
// median.
void report(const char* what, int rounds, const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        step();
    const double us = double(timer.nsecsElapsed()) / 1000.0 / rounds;
    std::printf("%-48s %10.1f us per call (%d calls)\n", what, us, rounds);
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ProgramFolder::setPath(dir.path());

    FillComponent s;
    // Fills every target entry, and the save that follows writes them, so that later loads read a
    // complete file.
    for (int i = 0; i < FillComponent::TargetCount; ++i)
        s.Targets[size_t(i)] = {"Counter application", "Edit", "OK", true, 100 + i, 20 * i};
    SaveSettings(s);
    report("LoadSettings, full file", 500, [&] { LoadSettings(s); });
    report("SaveSettings, full file (atomic replace)", 500, [&] { SaveSettings(s); });

    // Adds 20,000 comment lines to the saved file, so the next load and save work on a much larger
    // file; they run only 50 times.
    QFile f(ProgramFolder::file("FillInfo.ini"));
    f.open(QIODevice::Append);
    for (int i = 0; i < 20000; ++i)
        f.write("; a long hand-kept comment block, line " + QByteArray::number(i) + "\r\n");
    f.close();
    report("LoadSettings, file with 20,000 extra lines", 50, [&] { LoadSettings(s); });
    report("SaveSettings, file with 20,000 extra lines", 50, [&] { SaveSettings(s); });

    // PlayAlert runs on the calling thread, so each call's time includes the product's audio; code
    // 1 runs only 10 times.
    report("PlayAlert(2), product audio", 100, [] { PlayAlert(2); });
    report("PlayAlert(1), product audio", 10, [] { PlayAlert(1); });
    return 0;
}
