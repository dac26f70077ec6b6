// Saves two different settings records in turn, forever, into the program folder given as the
// first argument. Prints "saved" after the first save so that the killer knows a file exists.
#include "CrashRecords.h"
#include "ProgramFolder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    ProgramFolder::setPath(QString::fromLocal8Bit(argv[1]));
    const FillComponent a = crashRecordA();
    const FillComponent b = crashRecordB();
    for (long i = 0;; ++i) {
        if (!SaveSettings(i % 2 ? b : a))
            return 1;
        if (i == 0) {
            std::puts("saved");
            std::fflush(stdout);
        }
    }
}
