// The real program under faults an operator's PC meets, with the virtual reader under a real X
// server: another program holding the database, a shutdown signal, the program folder's disk
// running full. Each run checks that nothing acknowledged is lost, the files stay whole and
// reading goes on without a restart. The status line is read from the accessibility bus.
#include "AccessibleScreen.h"
#include "ProgramUnderTest.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

#include <csignal>

namespace {
const QString Busy = QStringLiteral("数据库忙，记录待保存");
const QString Drained = QStringLiteral("待保存的记录已保存");
constexpr auto run = &ProgramUnderTest::run;
constexpr auto numberOf = &ProgramUnderTest::numberOf;

// The program in a program folder of its own (a temporary folder, or a small disk).
class Program : public ProgramUnderTest {
public:
    explicit Program(const QString& home = {}) : ProgramUnderTest(home) {}

    void start()
    {
        m_process = std::make_unique<QProcess>();
        ProgramUnderTest::start(m_process.get());
    }
    QProcess& process() { return *m_process; }
    bool running() const { return m_process && m_process->state() == QProcess::Running; }
    void stop()
    {
        if (running()) {
            m_process->kill();
            m_process->waitForFinished();
        }
    }

    // A card lies on the reader; another file is another card.
    bool lay(const QString& card) const
    {
        const QString target = sim(QStringLiteral("card.id2"));
        QFile::remove(target);
        return QFile::copy(demo(card), target);
    }
    void lift() const { QFile::remove(sim(QStringLiteral("card.id2"))); }
    bool rawFileWritten(const QString& number) const
    {
        return QFile::exists(home(QStringLiteral("Data/") + number + QStringLiteral(".id2")));
    }

    QString status() const
    {
        // The status line: the label at (265, 491) of the 96-dpi layout.
        for (const ShownWidget& w : AccessibleScreen::widgets(m_process->processId(), title())) {
            if (w.role == QLatin1String("label") && w.box.topLeft() == QPoint(265, 491))
                return w.name;
        }
        return {};
    }

    // The check rows, as card numbers in storing order, seen through a connection of our own.
    QStringList checks() const
    {
        QStringList numbers;
        {
            QSqlDatabase db = openDatabase(QStringLiteral("look"), true, 2000);
            QSqlQuery q(db);
            if (db.isOpen() && q.exec(QStringLiteral("SELECT IDCardNum FROM CardTime ORDER BY ID"))) {
                while (q.next())
                    numbers << q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
        numbers.removeDuplicates();  // a card left lying is read again
        return numbers;
    }

private:
    std::unique_ptr<QProcess> m_process;
};

// Another program's connection holding the database, as the sqlite3 shell does in BEGIN EXCLUSIVE.
class Holder {
public:
    explicit Holder(const QString& file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~Holder()
    {
        release();
        QSqlDatabase::database(QStringLiteral("holder"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    }
    bool hold()
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("holder")));
        return q.exec(QStringLiteral("BEGIN EXCLUSIVE")) &&
               q.exec(QStringLiteral("INSERT INTO AllID (BM, DQ) VALUES ('999999', 'held')"));
    }
    void release() { QSqlQuery(QSqlDatabase::database(QStringLiteral("holder"), false)).exec(QStringLiteral("ROLLBACK")); }
};

bool polling(Program& p)
{
    return p.status().contains(QStringLiteral("请放卡"));
}
}  // namespace

class FaultsRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(AccessibleScreen::enable(&error), qPrintable(error));
    }

    void lockedDatabaseKeepsChecksAndReadingGoesOn();
    void keptCheckSurvivesShutdownAndRestart();
    void shutdownSignalEndsLikeTheExitButton_data();
    void shutdownSignalEndsLikeTheExitButton();
    void fullDiskIsToldAndReadingResumes();
};

void FaultsRunTest::lockedDatabaseKeepsChecksAndReadingGoesOn()
{
    Program p;
    QVERIFY(p.install());
    p.start();
    QTRY_VERIFY_WITH_TIMEOUT(polling(p), 20000);
    const QString first = numberOf(QStringLiteral("resident-zhang-wei.id2"));
    const QString second = numberOf(QStringLiteral("resident-li-xiaohong.id2"));
    const QString third = numberOf(QStringLiteral("long-term-wang-jianguo.id2"));

    Holder other(p.home(QStringLiteral("qlid.mdb")));
    QVERIFY(other.hold());
    QVERIFY(p.lay(QStringLiteral("resident-zhang-wei.id2")));
    QTRY_VERIFY2_WITH_TIMEOUT(p.status() == Busy, qPrintable(p.status()), 20000);
    QVERIFY(QFile::exists(p.home(QStringLiteral("qlid.mdb-pending"))));
    // Polling goes on while the database is held: the next card is read and kept as well.
    QVERIFY(p.lay(QStringLiteral("resident-li-xiaohong.id2")));
    QTRY_VERIFY_WITH_TIMEOUT(p.rawFileWritten(second), 20000);
    p.lift();  // a card left lying is read again and again
    QTest::qWait(3000);  // a few retries against the lock
    QCOMPARE(p.status(), Busy);

    other.release();
    QTRY_COMPARE_WITH_TIMEOUT(p.checks(), QStringList({first, second}), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), Drained, 5000);
    QVERIFY(!QFile::exists(p.home(QStringLiteral("qlid.mdb-pending"))));

    QVERIFY(p.lay(QStringLiteral("long-term-wang-jianguo.id2")));
    QTRY_COMPARE_WITH_TIMEOUT(p.checks(), QStringList({first, second, third}), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(p.status().startsWith(QStringLiteral("读卡成功")), 5000);
    QVERIFY(p.running());
    p.stop();
}

void FaultsRunTest::keptCheckSurvivesShutdownAndRestart()
{
    Program p;
    QVERIFY(p.install());
    p.start();
    QTRY_VERIFY_WITH_TIMEOUT(polling(p), 20000);
    const QString number = numberOf(QStringLiteral("resident-zhang-wei.id2"));
    {
        Holder other(p.home(QStringLiteral("qlid.mdb")));
        QVERIFY(other.hold());
        QVERIFY(p.lay(QStringLiteral("resident-zhang-wei.id2")));
        QTRY_COMPARE_WITH_TIMEOUT(p.status(), Busy, 20000);
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                       QStringLiteral(IDVERA_TEST_OUTPUT_DIR "/database-busy-status.png")});
        p.lift();  // not read again at the restart: only the kept check can bring it in
        ::kill(pid_t(p.process().processId()), SIGTERM);
        QVERIFY(p.process().waitForFinished(20000));
        QCOMPARE(p.process().exitCode(), 0);
        QVERIFY(QFile::exists(p.home(QStringLiteral("qlid.mdb-pending"))));
        QVERIFY(p.checks().isEmpty());
    }
    // The other program is gone; the next start stores what the last one kept.
    p.start();
    QTRY_COMPARE_WITH_TIMEOUT(p.checks(), QStringList({number}), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(p.home(QStringLiteral("qlid.mdb-pending"))), 5000);
    p.stop();
}

void FaultsRunTest::shutdownSignalEndsLikeTheExitButton_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void FaultsRunTest::shutdownSignalEndsLikeTheExitButton()
{
    QFETCH(int, signalNumber);
    Program p;
    QVERIFY(p.install());
    p.start();
    QTRY_VERIFY_WITH_TIMEOUT(polling(p), 20000);
    const QString number = numberOf(QStringLiteral("resident-zhang-wei.id2"));
    QVERIFY(p.lay(QStringLiteral("resident-zhang-wei.id2")));
    QTRY_COMPARE_WITH_TIMEOUT(p.checks(), QStringList({number}), 20000);
    const QStringList workFiles = QDir(p.home(QString())).entryList({QStringLiteral("?????????.wlt")}, QDir::Files);
    QCOMPARE(workFiles.size(), 1);  // this run's working file, named after its start time

    ::kill(pid_t(p.process().processId()), signalNumber);
    QVERIFY(p.process().waitForFinished(20000));
    QCOMPARE(p.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.process().exitCode(), 0);
    // Saved as at exit: the whole record, not only the clear time loading writes back.
    QFile ini(p.home(QStringLiteral("FillInfo.ini")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    for (const char* key : {"[CardDN]", "CurBAUD=", "MaxRecord=", "nAutoHideTime="})
        QVERIFY2(text.contains(key), key);
    const QString stem = workFiles.first().left(9);
    QVERIFY(QDir(p.home(QString())).entryList({stem + QStringLiteral(".*")}, QDir::Files).isEmpty());
    QCOMPARE(p.checks(), QStringList({number}));
}

void FaultsRunTest::fullDiskIsToldAndReadingResumes()
{
    // Room for the program folder (larger in a sanitizer build) and a little more, then filled.
    qint64 programBytes = 0;
    for (const QFileInfo& f : QDir(QStringLiteral(IDVERA_BIN_DIR)).entryInfoList(QDir::Files))
        programBytes += f.size();
    SmallDisk disk(int(programBytes / 1024) + 20 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.reason()));
    Program p(disk.path());
    QVERIFY(p.install());
    p.start();
    QTRY_VERIFY_WITH_TIMEOUT(polling(p), 20000);
    const QString first = numberOf(QStringLiteral("resident-zhang-wei.id2"));
    const QString second = numberOf(QStringLiteral("resident-li-xiaohong.id2"));
    QVERIFY(disk.fill());

    QVERIFY(p.lay(QStringLiteral("resident-zhang-wei.id2")));
    // Said in Chinese, naming the folder: first the message box, then the status line.
    QTRY_VERIFY_WITH_TIMEOUT(!ProgramUnderTest::windows(QStringLiteral("警告信息")).isEmpty(), 20000);
    p.lift();
    QTest::qWait(300);
    const QString shot = QStringLiteral(IDVERA_TEST_OUTPUT_DIR "/disk-full-box.png");
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    const QString expected = QStringLiteral("磁盘已满（%1），记录待保存").arg(disk.path());
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), expected, 20000);
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                   QStringLiteral(IDVERA_TEST_OUTPUT_DIR "/disk-full-status.png")});
    QVERIFY(p.checks().isEmpty());

    disk.release();
    QTRY_COMPARE_WITH_TIMEOUT(p.checks(), QStringList({first}), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), Drained, 5000);
    QVERIFY(p.lay(QStringLiteral("resident-li-xiaohong.id2")));
    QTRY_COMPARE_WITH_TIMEOUT(p.checks(), QStringList({first, second}), 20000);
    {
        QSqlDatabase db = p.openDatabase(QStringLiteral("whole"), true, 2000);
        QVERIFY(db.isOpen());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("whole"));
    QVERIFY(p.running());
    p.stop();
}

QTEST_GUILESS_MAIN(FaultsRunTest)
#include "FaultsRunTest.moc"
