// Checks the database cannot take when they are read: another program holding it, a full disk.
// Real faults: a second connection in BEGIN EXCLUSIVE, a small tmpfs filled to the last byte.
#include "CardStore.h"
#include "Clock.h"
#include "PendingChecks.h"
#include "ProgramFolder.h"
#include "SmallDisk.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
CardRecordInput card(const QByteArray& number)
{
    CardRecordInput in;
    in.idCardNum = number;
    in.name = "\xd5\xc5\xc8\xfd";  // 张三
    in.sex = "\xc4\xd0";
    in.birthDay = "1980-01-01";
    in.availabilityBegin = "2010-01-01";
    in.availabilityEnd = "2030-01-01";
    in.fp1 = 77;
    in.fp2 = 0;
    in.maxRecord = 100000;
    return in;
}

// Another program's connection, as the sqlite3 shell holds one.
class OtherProgram {
public:
    explicit OtherProgram(const QString& file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(file);
        db.open();
    }
    ~OtherProgram()
    {
        release();
        QSqlDatabase::database(name(), false).close();
        QSqlDatabase::removeDatabase(name());
    }
    bool lock()
    {
        QSqlQuery q(QSqlDatabase::database(name()));
        return q.exec(QStringLiteral("BEGIN EXCLUSIVE")) &&
               q.exec(QStringLiteral("INSERT INTO AllID (BM, DQ) VALUES ('999999', 'held')"));
    }
    void release()
    {
        QSqlQuery q(QSqlDatabase::database(name(), false));
        q.exec(QStringLiteral("ROLLBACK"));
    }

private:
    static QString name() { return QStringLiteral("other-program"); }
};
}  // namespace

class PendingChecksTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CardStore> m_store;
    std::unique_ptr<PendingChecks> m_pending;
    std::unique_ptr<FixedClock> m_clock;
    QString m_folder;

    QString dbFile() const { return m_folder + QStringLiteral("/qlid.mdb"); }
    QString pendingFile() const { return PendingChecks::fileBeside(dbFile()); }

    void start()
    {
        m_store = std::make_unique<CardStore>();
        QString error;
        QVERIFY2(m_store->openFile(dbFile(), &error), qPrintable(error));
        m_store->EnsureSchema();
        m_pending = std::make_unique<PendingChecks>(*m_store, pendingFile());
        QVERIFY(m_pending->load(&error));
    }
    void stop()
    {
        m_pending.reset();
        m_store.reset();
    }
    void useFolder(const QString& folder)
    {
        m_folder = folder;
        QVERIFY(QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), dbFile()));
        QFile::setPermissions(dbFile(), QFile::ReadOwner | QFile::WriteOwner);
    }
    QStringList checks()
    {
        QStringList rows;
        QSqlQuery q(m_store->database());
        q.exec(QStringLiteral("SELECT IDCardNum || ' ' || CardTime || ' ' || fp1 FROM CardTime ORDER BY ID"));
        while (q.next())
            rows << q.value(0).toString();
        return rows;
    }
    QString photoFile(const QByteArray& bytes)
    {
        const QString path = m_folder + QStringLiteral("/work.jpg");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    void at(int h, int m, int s) { m_clock->set(QDateTime(QDate(2026, 12, 12), QTime(h, m, s))); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 12), QTime(9, 0, 0)));
        Clock::install(m_clock.get());
    }
    void cleanup()
    {
        stop();
        Clock::install(nullptr);
        m_dir.reset();
    }

    // Another program holds the database: the checks are kept with their own times, in order,
    // across a restart, and stored once it lets go; nothing is stored twice.
    void lockedDatabaseKeepsChecksAcrossRestart()
    {
        useFolder(m_dir->path());
        start();
        OtherProgram other(dbFile());
        QVERIFY(other.lock());

        at(9, 1, 0);
        CardRecordInput first = card("110101198001010011");
        first.photoFile = photoFile("\xFF\xD8 first photo \xFF\xD9");
        QElapsedTimer waited;
        waited.start();
        StoreOutcome out = m_pending->store(first);
        qInfo("the window waited %lld ms for the locked database", waited.elapsed());
        QCOMPARE(out.fault, StoreOutcome::Fault::Busy);
        QVERIFY(!out.checkStored);
        QVERIFY(!QFile::exists(first.photoFile));  // the working file goes; its bytes are kept
        at(9, 2, 0);
        out = m_pending->store(card("110101198001010022"));
        QCOMPARE(out.fault, StoreOutcome::Fault::Busy);
        QCOMPARE(m_pending->count(), 2);
        QVERIFY(QFile::exists(pendingFile()));
        QVERIFY(!m_pending->retry());  // still held

        stop();  // the program ends while the other one still holds the file
        other.release();
        at(9, 30, 0);
        start();
        QCOMPARE(m_pending->count(), 2);
        QVERIFY(m_pending->retry());
        QCOMPARE(checks(), QStringList({"110101198001010011 2026-12-12 09:01:00 77",
                                        "110101198001010022 2026-12-12 09:02:00 77"}));
        QSqlQuery photo(m_store->database());
        QVERIFY(photo.exec(QStringLiteral("SELECT Photo FROM citizen WHERE IDCardNum='110101198001010011'")) &&
                photo.next());
        QCOMPARE(photo.value(0).toByteArray(), QByteArray("\xFF\xD8 first photo \xFF\xD9"));
        QVERIFY(!QFile::exists(pendingFile()));
        QVERIFY(m_pending->retry());
        QCOMPARE(checks().size(), 2);

        // Reading goes on: the next card is stored at once.
        out = m_pending->store(card("110101198001010033"));
        QCOMPARE(out.fault, StoreOutcome::Fault::None);
        QVERIFY(out.checkStored);
        QCOMPARE(checks().size(), 3);
    }

    // The retry runs by itself while checks are kept.
    void keptChecksAreStoredWithoutAnotherRead()
    {
        useFolder(m_dir->path());
        start();
        bool drained = false;
        m_pending->setDrainedHandler([&] { drained = true; });
        {
            OtherProgram other(dbFile());
            QVERIFY(other.lock());
            QCOMPARE(m_pending->store(card("110101198001010044")).fault, StoreOutcome::Fault::Busy);
        }
        QTRY_VERIFY_WITH_TIMEOUT(drained, 3 * PendingChecks::RetryIntervalMs);
        QCOMPARE(checks().size(), 1);
        QCOMPARE(m_pending->count(), 0);
    }

    // A file the checks cannot be read from is put aside, never overwritten.
    void damagedPendingFileIsPutAside()
    {
        useFolder(m_dir->path());
        {
            QFile f(pendingFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[{\"idCardNum\": 12");
        }
        m_store = std::make_unique<CardStore>();
        QVERIFY(m_store->openFile(dbFile()));
        m_pending = std::make_unique<PendingChecks>(*m_store, pendingFile());
        QString error;
        QVERIFY(!m_pending->load(&error));
        QVERIFY2(error.contains(QStringLiteral("qlid.mdb-pending")), qPrintable(error));
        QCOMPARE(m_pending->count(), 0);
        QVERIFY(!QFile::exists(pendingFile()));
        QFile aside(pendingFile() + QStringLiteral(".damaged"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("[{\"idCardNum\": 12"));
    }

    // The disk under the database is full: the check is kept in memory (its file cannot be
    // written either), nothing half-stored, and stored as soon as space is back.
    void fullDiskKeepsTheCheckUntilSpaceIsBack()
    {
        SmallDisk disk(4096);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        useFolder(disk.path());
        start();
        QCOMPARE(m_pending->store(card("110101198001010055")).fault, StoreOutcome::Fault::None);
        QVERIFY(disk.fill());

        at(10, 0, 0);
        CardRecordInput in = card("110101198001010066");
        in.photo = QByteArray(20000, 'p');  // more than any page the file may still have free
        const StoreOutcome out = m_pending->store(in);
        QCOMPARE(out.fault, StoreOutcome::Fault::DiskFull);
        QVERIFY(!out.checkStored);
        QCOMPARE(m_pending->count(), 1);
        QCOMPARE(checks().size(), 1);
        QCOMPARE(m_pending->store(card("110101198001010077")).fault, StoreOutcome::Fault::DiskFull);

        disk.release();
        QVERIFY(m_pending->retry());
        QCOMPARE(checks(), QStringList({"110101198001010055 2026-12-12 09:00:00 77",
                                        "110101198001010066 2026-12-12 10:00:00 77",
                                        "110101198001010077 2026-12-12 10:00:00 77"}));
        QSqlQuery q(m_store->database());
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        stop();
    }
};

QTEST_GUILESS_MAIN(PendingChecksTest)
#include "PendingChecksTest.moc"
