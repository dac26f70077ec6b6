/*
 * Runs the filter and query-window test objects in one QApplication and returns their summed
 * failure counts as the exit code.
 */
#include <QApplication>
#include <QTest>

#include "QueryTests.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    {
        FilterTest t;
        failed += QTest::qExec(&t, argc, argv);
    }
    {
        QueryWindowTest t;
        failed += QTest::qExec(&t, argc, argv);
    }
    return failed;
}
