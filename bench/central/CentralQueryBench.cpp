// The query window over the central database, against a local PostgreSQL server made for the
// run and filled on the server itself (generate_series): the first showing and the title-click
// sorts over a million holders and ten million checks, the statistics' figures there, and a
// worksheet export of 65,000 holders from the central view.
//   idvera_central_query_bench [--holders N] [--checks N] [--runs N]
#include "BenchArgs.h"
#include "BenchServer.h"
#include "CentralDatabase.h"
#include "CentralView.h"
#include "HolderExport.h"
#include "NameOrder.h"
#include "PostgresServer.h"
#include "ReportStatistics.h"
#include "TDS2Excel.h"
#include "TFreport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Collects one timing per run in milliseconds. print sorts a copy, so the recorded order stays as
// it was and print can stay const, and reports the element at size/2 as the median (for 4 runs
// that is index 2, the upper of the two middle values) with the largest as max. With no runs it
// prints nothing.
struct Figures {
    std::vector<double> ms;
    void add(const QElapsedTimer& t) { ms.push_back(t.nsecsElapsed() / 1e6); }
    void print(const char* what) const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        if (v.empty())
            return;
        std::printf("  %-58s median %8.1f ms  max %8.1f ms  (%zu runs)\n", what, v[v.size() / 2], v.back(), v.size());
    }
};

// Executes one statement. On failure it prints the first 200 characters of the statement and the
// driver's error to stderr and returns false, so fill stops at the first failing step.
bool run(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s\n  %s\n", qPrintable(sql.left(200)), qPrintable(q.lastError().text()));
    return false;
}

// The holders' numbers: 110105000000000001 onwards, so the first n by number are those below
// 110105000000000000 + n + 1.
QString below(int n)
{
    // For n = 65000 this gives "110105000000065001"; holders g = 1 to 65000 have numbers up to
    // 110105000000065000 and fall under it.
    return QString::number(110105000000000001LL + n);
}

// Fills the schema the program made with holders and checks, server-side. The indexes are built
// once after the rows and the kept figures counted once, as a bulk load does.
bool fill(QSqlDatabase& db, int holders, qint64 checks)
{
    QSqlQuery q(db);
    // Names with their pinyin keys, made here (the key is the program's), joined in on the server.
    const QStringList surnames =
        QString::fromUtf8("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗").split(QLatin1Char(' '));
    const QString given = QString::fromUtf8("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超霞平刚桂兰");
    // A helper table of names joined in by the holder insert and dropped at the end of fill.
    if (!run(q, QStringLiteral("CREATE TABLE BenchNames (i INTEGER PRIMARY KEY, name TEXT, namekey BYTEA)")))
        return false;
    QVariantList ids, names, keys;
    // 20 surnames × 24 given characters × 4 variants gives 1920 names. g2 = 0 gives a
    // two-character name; g2 = 1 to 3 adds the character at (g1 + 7·g2) mod 24, so for g1 = 0
    // these are indexes 7, 14 and 21. These three indexes always differ, so the names are
    // distinct.
    for (int s = 0; s < surnames.size(); ++s) {
        for (int g1 = 0; g1 < given.size(); ++g1) {
            for (int g2 = 0; g2 < 4; ++g2) {
                const QString name =
                    surnames.at(s) + given.at(g1) + (g2 ? QString(given.at((g1 + g2 * 7) % given.size())) : QString());
                // The ids run 0 to 1919 without gaps, so the join on g % nameCount finds a name
                // for every holder.
                ids << int(ids.size());
                names << name;
                // The key comes from the program's own NameOrder, so the server's 姓名 sort is over
                // the same bytes the program writes.
                keys << NameOrder::sortKey(name);
            }
        }
    }
    // execBatch binds each list as a column and inserts all 1920 rows with one prepared statement.
    q.prepare(QStringLiteral("INSERT INTO BenchNames (i, name, namekey) VALUES (?, ?, ?)"));
    q.addBindValue(ids);
    q.addBindValue(names);
    q.addBindValue(keys);
    if (!q.execBatch()) {
        std::fprintf(stderr, "names: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    const int nameCount = int(ids.size());

    QStringList indexes;
    // pg_indexes holds unquoted identifiers folded to lower case, hence 'citizen' and 'cardtime'.
    // Only non-unique indexes are dropped; their definitions are kept to rebuild them after the
    // rows.
    if (!run(q, QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE tablename IN ('citizen', "
                               "'cardtime') AND indexdef NOT LIKE '%UNIQUE%'")))
        return false;
    QStringList drops;
    while (q.next()) {
        drops << QStringLiteral("DROP INDEX %1").arg(q.value(0).toString());
        indexes << q.value(1).toString();
    }
    // User triggers are off during the load; the kept counts are recomputed once afterwards
    // instead.
    for (const QString& sql : drops + QStringList{QStringLiteral("ALTER TABLE citizen DISABLE TRIGGER USER"),
                                                  QStringLiteral("ALTER TABLE CardTime DISABLE TRIGGER USER")}) {
        if (!run(q, sql))
            return false;
    }
    QElapsedTimer t;
    t.start();
    // A hundred holders with a photo, as at a counter that stores them; the rest without.
    if (!run(q, QStringLiteral(
                    "INSERT INTO citizen (IDCardNum, Name, sex, Folk, BirthDay, Address, NewAddress, IssueOrgan, "
                    "AvailabilityBegin, AvailabilityEnd, ControlNum, englishName, nation, Photo, CardType, PassNum, "
                    "IssueCount, NameKey, DataTime) SELECT (110105000000000000 + g)::text, n.name, CASE WHEN g % 2 = "
                    "0 THEN '男' ELSE '女' END, '汉', to_char(date '1940-01-01' + (g % 25000), 'YYYY-MM-DD'), "
                    "'北京市朝阳区建国路' || (g % 997) || '号院' || (g % 31) || '号楼', '', '北京市公安局朝阳分局', "
                    "'2015-01-01', '2035-01-01', '1-2', '', '', CASE WHEN g <= 100 THEN decode(repeat('ff', 1024), "
                    "'hex') END, '', '', '', n.namekey, '2024-01-01 00:00:00' FROM generate_series(1, %1) g JOIN "
                    "BenchNames n ON n.i = g % %2")
                    .arg(holders)
                    .arg(nameCount)))
        return false;
    std::printf("  holders inserted in %.1f s\n", t.elapsed() / 1000.0);
    t.start();
    // Every holder checked about ten times at four counters; one check in fifty with a
    // fingerprint comparison, three in four of those passed.
    if (!run(q, QStringLiteral(
                    "INSERT INTO CardTime (IDCardNum, CardTime, fp1, fp2, Station, LocalId) SELECT (110105000000000000 "
                    "+ 1 + (g::bigint * 7919) % %2)::text, to_char(timestamp '2020-01-01' + g * interval '6 seconds', "
                    "'YYYY-MM-DD HH24:MI:SS'), CASE WHEN g % 50 = 0 THEN (g / 50) % 100 ELSE -1 END, CASE WHEN g % 100 "
                    "= 0 THEN (g / 100) % 80 ELSE -1 END, 'hall-' || (g % 4), g FROM generate_series(1, %1) g")
                    .arg(checks)
                    .arg(holders)))
        return false;
    std::printf("  checks inserted in %.1f s\n", t.elapsed() / 1000.0);
    t.start();
    // The saved definitions recreate the dropped indexes over the loaded rows.
    for (const QString& sql : indexes) {
        if (!run(q, sql))
            return false;
    }
    std::printf("  indexes built in %.1f s\n", t.elapsed() / 1000.0);
    // Recounts both kept-figure tables in one pass each: fp ≥ 0 counts as compared and fp > 40 as
    // passed. The text is split on "; " into two statements, which are run one by one.
    const QString figures = QStringLiteral(
        "UPDATE CitizenCount SET idcount = (SELECT COUNT(*) FROM citizen); UPDATE CardTimeCount SET (tcount, fp1c, "
        "fp2c, fp1p, fp2p) = (SELECT COUNT(IDCardNum), COALESCE(SUM(CASE WHEN fp1>=0 THEN 1 ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN fp2>=0 THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN fp1>40 THEN 1 ELSE 0 END), "
        "0), COALESCE(SUM(CASE WHEN fp2>40 THEN 1 ELSE 0 END), 0) FROM CardTime)");
    // After the figures, triggers go back on and the helper table is dropped. VACUUM ANALYZE then
    // refreshes the planner statistics before any timing. It runs as a plain statement, since
    // VACUUM cannot run inside a transaction block.
    for (const QString& sql :
         figures.split(QLatin1String("; ")) + QStringList{QStringLiteral("ALTER TABLE citizen ENABLE TRIGGER USER"),
                                                          QStringLiteral("ALTER TABLE CardTime ENABLE TRIGGER USER"),
                                                          QStringLiteral("DROP TABLE BenchNames"),
                                                          QStringLiteral("VACUUM ANALYZE citizen"),
                                                          QStringLiteral("VACUUM ANALYZE CardTime")}) {
        if (!run(q, sql))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int holders = argValue(args, "--holders", 1000000);
    const qint64 checks = argValue(args, "--checks", 10000000);
    const int runs = argValue(args, "--runs", 5);
    const int sheetRows = 65000;
    PostgresServer server;
    if (const int exitCode = makeBenchServer(server); exitCode >= 0)
        return exitCode;
    QString error;
    // ALTER SYSTEM only writes the setting. shared_buffers takes effect only when the server
    // starts, hence the stop and start.
    server.psql(QStringLiteral("ALTER SYSTEM SET shared_buffers = '512MB'"));
    server.psql(QStringLiteral("ALTER SYSTEM SET maintenance_work_mem = '512MB'"));
    server.stop();
    server.start();
    const QString connection = server.connection();

    QElapsedTimer t;
    t.start();
    {
        if (!CentralDatabase::open(QStringLiteral("fill"), connection, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        // Fetches the connection opened just above under the name "fill" without opening it again.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("fill"), false);
        if (!CentralDatabase::ensureSchema(db, &error) || !fill(db, holders, checks)) {
            std::fprintf(stderr, "fill failed %s\n", qPrintable(error));
            return 1;
        }
        // The handle closes and leaves scope before removeDatabase, which Qt requires or it warns
        // that the connection is still in use.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    std::printf("Central query window, %d holders, %lld checks, filled in %.1f s\n", holders,
                static_cast<long long>(checks), t.elapsed() / 1000.0);

    CentralView view;
    t.start();
    if (!view.open(connection, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("  switching to the central view (connection, schema check): %lld ms\n",
                static_cast<long long>(t.elapsed()));

    TFreport window(view.source());
    window.resize(1280, 900);
    QObject::connect(&window, &TFreport::generalError,
                     [](const QString& e) { std::fprintf(stderr, "error: %s\n", qPrintable(e)); });
    // The first showing is kept apart from later ones, since only it runs with the window and
    // caches cold.
    Figures firstShow, show, nameSort, statistics;
    // The holder grid's columns: 姓名 (pinyin keys), 性别, 出生, 住址, 公民身份号码.
    const std::vector<std::pair<int, const char*>> columns = {{0, "title-click sort by 姓名"},
                                                              {3, "title-click sort by 性别"},
                                                              {5, "title-click sort by 出生"},
                                                              {6, "title-click sort by 住址"},
                                                              {2, "title-click sort by 公民身份号码"}};
    std::vector<Figures> sorts(columns.size());
    // Each run shows the window, checks the holder count in the status bar, clicks every title,
    // clicks 姓名 twice and times the statistics read. It then hides the window so the next run
    // shows it again.
    for (int r = 0; r < runs; ++r) {
        t.start();
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            std::fprintf(stderr, "window did not become active\n");
        (r == 0 ? firstShow : show).add(t);
        // A wrong count is only reported; the run still goes on and its times are kept.
        if (window.statusText(1) != QStringLiteral("身份证数：%1").arg(holders))
            std::fprintf(stderr, "unexpected count: %s\n", qPrintable(window.statusText(1)));
        for (size_t c = 0; c < columns.size(); ++c) {
            t.start();
            window.DBGrid1TitleClick(columns[c].first);
            sorts[c].add(t);
        }
        // Two clicks on the same title give the two timings behind the "both ways" figure.
        for (int k = 0; k < 2; ++k) {
            t.start();
            window.DBGrid1TitleClick(0);
            nameSort.add(t);
        }
        window.ToolButton8Click();
        t.start();
        StatisticsCounts counts;
        // The time is added even when the read fails, with the error printed.
        if (!ReportStatistics::read(view.source(), &counts, &error))
            std::fprintf(stderr, "statistics: %s\n", qPrintable(error));
        statistics.add(t);
        window.hide();
    }
    firstShow.print("first showing");
    show.print("later showings");
    for (size_t c = 0; c < columns.size(); ++c)
        sorts[c].print(columns[c].second);
    nameSort.print("title-click sort by 姓名 in pinyin order, both ways");
    statistics.print("statistics figures");

    QTemporaryDir dir;
    // Opening the export statement is timed apart from writing the sheet. The sheet lives in a
    // temporary folder that is removed at exit.
    QueryDataSet out(QStringLiteral("Qout"));
    out.attach(view.source());
    out.setQuery(RecordQuery::holderExport(below(sheetRows)));
    t.start();
    if (!out.open(&error)) {
        std::fprintf(stderr, "export statement: %s\n", qPrintable(error));
        return 1;
    }
    const double openMs = t.nsecsElapsed() / 1e6;
    t.start();
    const QString sheet = dir.filePath(QStringLiteral("CENTRAL.XLS"));
    const bool sheetOk = TDS2Excel(&out).SaveSheetWithCaptions(sheet, HolderExport::captions(), &error);
    const double sheetMs = t.nsecsElapsed() / 1e6;
    // recordCount shows how many holders the bound actually let through.
    std::printf("  worksheet export: %d holders, statement %.0f ms + writing %.0f ms = %.2f s, %.1f MB%s\n",
                out.recordCount(), openMs, sheetMs, (openMs + sheetMs) / 1000.0, QFileInfo(sheet).size() / 1e6,
                sheetOk ? "" : " FAILED");
    return 0;
}
