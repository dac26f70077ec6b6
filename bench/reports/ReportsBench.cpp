// Prints: the time to prepare a holder report with card faces, and the statistics preparation over
// a store of 1,000,000 holders and 2,000,000 checks. Goals: under 150 ms and under 500 ms.
#include "ProgramFolder.h"
#include "ReportPane.h"
#include "ReportStatistics.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// The same connection name is given to the QSqlDatabase and to RecordSource::ofConnection, so the
// pane reads the store filled here.
const QString Connection = QStringLiteral("bench");

// Draws a light background with a 52 by 90 coloured block and saves it as a JPEG at quality 90;
// only holder 0 gets this photo.
QByteArray jpegPhoto()
{
    QImage photo(102, 126, QImage::Format_RGB32);
    photo.fill(QColor(245, 245, 250));
    for (int y = 20; y < 110; ++y)
        for (int x = 25; x < 77; ++x)
            photo.setPixel(x, y, qRgb(120 + x, 90 + y / 2, 80));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 90);
    return jpeg;
}

// Sorts a copy of the list and returns the element at index size / 2; for 9 samples that is index
// 4.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform must be set before QApplication is created, so the bench runs without
    // a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ProgramFolder::setPath(dir.path());
    // Copies four report templates from the build folder into the program folder; a failed copy is
    // not reported.
    for (const char* t : {"Printefr1.fr3", "Printefr2.fr3", "Printefr3.fr3", "Printefr5.fr3"})
        QFile::copy(QStringLiteral(IDVERA_BIN_DIR "/") + QLatin1String(t), dir.filePath(QLatin1String(t)));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection);
    // IDVERA_BENCH_DB names a store kept between runs (made on the first run).
    const QString keep = qEnvironmentVariable("IDVERA_BENCH_DB");
    // The store is reused only when IDVERA_BENCH_DB is set and the file already exists. When the
    // variable is set but the file is missing, the store is made at that path and stays there for
    // later runs.
    const bool reuse = !keep.isEmpty() && QFile::exists(keep);
    const QString file = keep.isEmpty() ? dir.filePath(QStringLiteral("qlid.mdb")) : keep;
    if (!reuse) {
        QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file);
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    db.setDatabaseName(file);
    db.open();

    // 1,000,000 holders, 2,000,000 checks; a third compared, a fifth passing.
    QElapsedTimer fillTime;
    fillTime.start();
    // All inserts go into one transaction. When the store is reused, the transaction is empty and
    // is still committed.
    db.transaction();
    if (!reuse) {
        QSqlQuery holder(db);
        holder.prepare(
            QStringLiteral("INSERT INTO citizen (IDCardNum, Name, sex, Folk, BirthDay, Address, NewAddress, "
                           "IssueOrgan, AvailabilityBegin, AvailabilityEnd, ControlNum, englishName, Photo) "
                           "VALUES (?, '张三', '男', '汉族', '1990-01-02', '北京市海淀区中关村大街27号', '', "
                           "'北京市公安局海淀分局', '2010-01-01', '2030-01-01', '05-01', '', ?)"));
        QSqlQuery check(db);
        check.prepare(QStringLiteral("INSERT INTO CardTime (IDCardNum, CardTime, fp1, fp2) VALUES (?, ?, ?, ?)"));
        const QByteArray photo = jpegPhoto();
        for (int i = 0; i < 1000000; ++i) {
            // The number is a fixed prefix followed by i padded to 8 digits. For i = 0 this gives
            // 110108199000000000, the number shownCardNumber returns, so the holder report finds
            // the only holder with a photo.
            const QString num = QStringLiteral("1101081990%1").arg(i, 8, 10, QLatin1Char('0'));
            holder.addBindValue(num);
            holder.addBindValue(i == 0 ? QVariant(photo) : QVariant(QByteArray()));
            holder.exec();
            for (int k = 0; k < 2; ++k) {
                check.addBindValue(num);
                check.addBindValue(QStringLiteral("2026-01-01 08:00:0%1").arg(k));
                // fp1 is 55 when (i + k) is divisible by 3 and i is divisible by 5; it is 20 when
                // only (i + k) is divisible by 3; otherwise it is -1. For example, i = 0, k = 0
                // gives 55, i = 2, k = 1 gives 20, and i = 1, k = 0 gives -1.
                check.addBindValue((i + k) % 3 == 0 ? (i % 5 == 0 ? 55 : 20) : -1);
                // fp2 is 45 when (i + k) is divisible by 7 and -1 otherwise.
                check.addBindValue((i + k) % 7 == 0 ? 45 : -1);
                check.exec();
            }
        }
    }
    db.commit();
    std::printf("store of 1,000,000 holders and 2,000,000 checks made in %.1f s\n", fillTime.elapsed() / 1000.0);

    ReportHost host;
    host.isActiveWindow = [] { return true; };
    host.shownCardNumber = [] { return QStringLiteral("110108199000000000"); };
    host.records = [] { return RecordSource::ofConnection(Connection); };
    host.readMenu = [] { return QStringLiteral("N6"); };
    ReportPane pane(host);
    pane.FormCreate();
    // The pane's timer is stopped after FormCreate, so it fires nothing between the timed
    // PrepareReport calls.
    pane.Timer1().stop();
    pane.resize(800, 1000);

    QList<double> holderMs;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer t;
        t.start();
        pane.PrepareReport();
        holderMs.append(t.nsecsElapsed() / 1e6);
    }
    std::printf("holder report with card faces (card-picture template, preview included): median %.1f ms of %lld\n",
                median(holderMs), static_cast<long long>(holderMs.size()));

    // Triggering the N7 action moves the pane to the statistics report, so the timer is stopped
    // again before the timed calls.
    pane.findChild<QAction*>(QStringLiteral("N7"))->trigger();
    pane.Timer1().stop();
    QList<double> statsMs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        pane.PrepareReport();
        statsMs.append(t.nsecsElapsed() / 1e6);
    }
    StatisticsCounts c;
    // The counts are read again outside the timed loop, only to print them beside the timing.
    ReportStatistics::read(RecordSource::ofConnection(Connection), &c);
    std::printf("statistics report over 1,000,000 holders / 2,000,000 checks: median %.1f ms of %lld "
                "(holders %lld, checks %lld, compared %lld, passed %lld)\n",
                median(statsMs), static_cast<long long>(statsMs.size()), static_cast<long long>(c.holders),
                static_cast<long long>(c.checks), static_cast<long long>(c.holdersCompared),
                static_cast<long long>(c.holdersPassed));
    // Clears the program folder path before the temporary folder is removed.
    ProgramFolder::setPath(QString());
    return 0;
}
