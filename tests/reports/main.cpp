/*
 * Runs the three report test fixtures in one process and exits with their summed failure count.
 */
#include "ReportsTests.h"

#include <QApplication>
#include <QTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    CardFacesTest cardFaces;
    failed += QTest::qExec(&cardFaces, argc, argv);
    ReportEngineTest engine;
    failed += QTest::qExec(&engine, argc, argv);
    ReportFillTest fill;
    failed += QTest::qExec(&fill, argc, argv);
    return failed;
}
