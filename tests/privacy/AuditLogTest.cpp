// The audit log: rows as written, newest first, the filters, the file refusing UPDATE and DELETE,
// older files completed, and the read-only view with its CSV export.
#include "AuditLog.h"
#include "AuditLogView.h"
#include "CardStore.h"
#include "Clock.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

// Each test works on a fresh writable copy of the shipped database holding the same four log rows.
class AuditLogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowsComeBackNewestFirst();
    void filters_data();
    void filters();
    void updateAndDeleteAreRefused_data();
    void updateAndDeleteAreRefused();
    void emptyingTheRecordsKeepsTheLog();
    void olderFileGetsTheTable();
    void viewShowsFilteredRowsAndSavesCsv();

private:
    // The row's time comes from the fixed clock, so the clock is set to the given text before
    // appending.
    void write(const char* when, const QString& action, const QString& detail)
    {
        m_clock->set(QDateTime::fromString(QLatin1String(when), QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        QString error;
        QVERIFY2(AuditLog(m_store->records()).append(action, detail, &error), qPrintable(error));
    }
    // A helper returning a value cannot use QVERIFY, so a failed copy ends the run with qFatal;
    // owner read and write are set so the store can write the copy whatever permissions it came
    // with.
    QString shippedCopy() const
    {
        const QString file = m_dir->filePath(QStringLiteral("qlid.mdb"));
        if (!QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file))
            qFatal("cannot copy the shipped qlid.mdb");
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        return file;
    }

    // cleanup resets the store before the directory, so the file is closed before the temporary
    // folder is deleted.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CardStore> m_store;
    std::unique_ptr<FixedClock> m_clock;
};

void AuditLogTest::init()
{
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    Clock::install(m_clock.get());
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<CardStore>();
    QString error;
    QVERIFY2(m_store->openFile(shippedCopy(), &error), qPrintable(error));
    m_store->EnsureSchema();
    // Two rows at both ends of 1 December, one exactly at midnight starting the 2nd, and one on
    // the 3rd, which the filter rows rely on.
    write("2026-12-01 08:00:00", QStringLiteral("打开数据查询"), QString());
    write("2026-12-01 23:59:59", QStringLiteral("数据导出"), QStringLiteral("XML /tmp/A.XML，3行"));
    write("2026-12-02 00:00:00", QStringLiteral("数据备份"), QStringLiteral("/tmp/B.MDB"));
    write("2026-12-03 10:00:00", QStringLiteral("数据导出"), QStringLiteral("Excel /tmp/C.XLS，5行"));
}

void AuditLogTest::cleanup()
{
    m_store.reset();
    m_dir.reset();
    Clock::install(nullptr);
}

void AuditLogTest::rowsComeBackNewestFirst()
{
    // An empty filter returns every row.
    QList<AuditEntry> rows;
    QVERIFY(AuditLog(m_store->records()).entries({}, &rows));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.first().time, QStringLiteral("2026-12-03 10:00:00"));
    QCOMPARE(rows.first().action, QStringLiteral("数据导出"));
    QCOMPARE(rows.first().detail, QStringLiteral("Excel /tmp/C.XLS，5行"));
    QCOMPARE(rows.first().station, QSysInfo::machineHostName());
    QCOMPARE(rows.last().action, QStringLiteral("打开数据查询"));
    // Ids grow with each append, so newest first also means highest id first.
    QVERIFY(rows.first().id > rows.last().id);
}

void AuditLogTest::filters_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("times");
    const QDate d1(2026, 12, 1), d2(2026, 12, 2), d3(2026, 12, 3);
    QTest::newRow("one day, both ends of it")
        << d1 << d1 << QString() << QStringList{"2026-12-01 23:59:59", "2026-12-01 08:00:00"};
    // A day filter of the 2nd takes 00:00:00 on the 2nd and leaves out 23:59:59 on the 1st.
    QTest::newRow("midnight belongs to the next day") << d2 << d2 << QString() << QStringList{"2026-12-02 00:00:00"};
    QTest::newRow("action") << QDate() << QDate() << QStringLiteral("数据导出")
                            << QStringList{"2026-12-03 10:00:00", "2026-12-01 23:59:59"};
    // From the 2nd to the 3rd leaves out the export of the 1st.
    QTest::newRow("action and days") << d2 << d3 << QStringLiteral("数据导出") << QStringList{"2026-12-03 10:00:00"};
    // A null start date leaves the range open at the start.
    QTest::newRow("open start") << QDate() << d1 << QString()
                                << QStringList{"2026-12-01 23:59:59", "2026-12-01 08:00:00"};
    // Starting the day after the last row, with no end date, matches nothing and gives an empty
    // list.
    QTest::newRow("nothing") << d3.addDays(1) << QDate() << QString() << QStringList{};
}

void AuditLogTest::filters()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, action);
    QFETCH(QStringList, times);
    QList<AuditEntry> rows;
    QVERIFY(AuditLog(m_store->records()).entries({from, to, action}, &rows));
    QStringList got;
    for (const AuditEntry& e : rows)
        got.append(e.time);
    QCOMPARE(got, times);
}

void AuditLogTest::updateAndDeleteAreRefused_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("update one") << QStringLiteral("UPDATE AuditLog SET Detail='' WHERE Id=1");
    QTest::newRow("update all") << QStringLiteral("UPDATE AuditLog SET Time='2000-01-01 00:00:00'");
    QTest::newRow("delete one") << QStringLiteral("DELETE FROM AuditLog WHERE Id=2");
    QTest::newRow("delete all") << QStringLiteral("DELETE FROM AuditLog");
    // The replace targets the existing row with Id 1, and it too must be refused.
    QTest::newRow("replace") << QStringLiteral("INSERT OR REPLACE INTO AuditLog (Id,Time,Action) VALUES (1,'x','y')");
}

void AuditLogTest::updateAndDeleteAreRefused()
{
    QFETCH(QString, statement);
    QList<AuditEntry> before;
    QVERIFY(AuditLog(m_store->records()).entries({}, &before));
    QSqlQuery q(m_store->records().database());
    QVERIFY(!q.exec(statement));
    // The refusal's error text names the table as append-only.
    QVERIFY2(q.lastError().text().contains(QLatin1String("append-only")), qPrintable(q.lastError().text()));
    QList<AuditEntry> after;
    QVERIFY(AuditLog(m_store->records()).entries({}, &after));
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].time, before[i].time);
        QCOMPARE(after[i].detail, before[i].detail);
    }
}

void AuditLogTest::emptyingTheRecordsKeepsTheLog()
{
    // Emptying the card records leaves all four log rows.
    QVERIFY(m_store->records().emptyRecords());
    QList<AuditEntry> rows;
    QVERIFY(AuditLog(m_store->records()).entries({}, &rows));
    QCOMPARE(rows.size(), 4);
}

void AuditLogTest::olderFileGetsTheTable()
{
    // A file of an older version gets the log when the schema is completed; completing twice is harmless.
    CardStore older;
    QString error;
    const QString file = m_dir->filePath(QStringLiteral("older.mdb"));
    QVERIFY(QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY2(older.openFile(file, &error), qPrintable(error));
    QSqlQuery drop(older.records().database());
    // Dropping the table is allowed; only UPDATE and DELETE on its rows are refused.
    QVERIFY(drop.exec(QStringLiteral("DROP TABLE AuditLog")));  // as a file of an older version
    QVERIFY(!older.records().database().tables().contains(QStringLiteral("AuditLog")));
    older.EnsureSchema();
    // The second call finds the table already there and must not fail or duplicate anything.
    older.EnsureSchema();
    QVERIFY(AuditLog(older.records()).append(QStringLiteral("数据备份"), QStringLiteral("x")));
    QSqlQuery q(older.records().database());
    // The recreated table refuses deletion just like one made in a new file.
    QVERIFY(!q.exec(QStringLiteral("DELETE FROM AuditLog")));
}

void AuditLogTest::viewShowsFilteredRowsAndSavesCsv()
{
    // The view's 30-day default counts back from the clock, here 3 December, so all five rows fall
    // inside.
    m_clock->set(QDateTime(QDate(2026, 12, 3), QTime(12, 0)));
    // The detail holds a comma and double quotes to exercise CSV quoting.
    write("2026-12-03 11:00:00", QStringLiteral("更改设置"), QStringLiteral("bAutoHide,\"BEEP\""));
    AuditLogView view{AuditLog(m_store->records())};
    // Opens on the last 30 days, every action.
    QCOMPARE(view.rows().size(), 5);
    auto* table = view.findChild<QTableWidget*>(QStringLiteral("AuditTable"));
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("更改设置"));
    // The table cannot be edited.
    QVERIFY(table->editTriggers() == QAbstractItemView::NoEditTriggers);

    // Two exports fall within 1 to 3 December; the newest, from the 3rd, is first.
    view.setFilter({QDate(2026, 12, 1), QDate(2026, 12, 3), QStringLiteral("数据导出")});
    view.refresh();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("Excel /tmp/C.XLS，5行"));

    view.setFilter({QDate(2026, 12, 3), QDate(2026, 12, 3), QString()});
    view.refresh();
    const QString csv = m_dir->filePath(QStringLiteral("audit.csv"));
    QString error;
    QVERIFY2(view.saveCsv(csv, &error), qPrintable(error));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The file starts with a UTF-8 byte order mark and ends lines with CRLF; splitting on '\n'
    // leaves the '\r' on each line.
    QCOMPARE(lines.value(0), QByteArray("\xEF\xBB\xBFId,Time,Station,Action,Detail\r"));
    // The id varies between runs, so only the end is checked: the quoted field bAutoHide,"BEEP"
    // becomes "bAutoHide,""BEEP""".
    QVERIFY2(lines.value(1).endsWith(QStringLiteral(",2026-12-03 11:00:00,%1,更改设置,\"bAutoHide,\"\"BEEP\"\"\"\r")
                                         .arg(QSysInfo::machineHostName())
                                         .toUtf8()),
             lines.value(1).constData());
    QVERIFY(lines.value(2).contains("数据导出"));
    QCOMPARE(lines.size(), 4);  // header, two rows, the empty rest after the last line break
}

QTEST_MAIN(AuditLogTest)
#include "AuditLogTest.moc"
