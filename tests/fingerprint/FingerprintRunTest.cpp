// The real program under a real X server with the virtual reader and the virtual scanner: a card
// with fingerprint records goes through the whole comparison, and the scores reach the database.
#include "CardFile.h"
#include "ReportStatistics.h"
#include "ResidentCard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool visible(const QString& title)
{
    return !run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
                .isEmpty();
}
} // namespace

class FingerprintRunTest : public QObject {
    Q_OBJECT

private slots:
    void cardWithFingerprintsIsCompared();
    void cleanupTestCase();

private:
    QTemporaryDir m_home;
    QTemporaryDir m_sim;
    QTemporaryDir m_tmp;
    QProcess m_program;
};

void FingerprintRunTest::cleanupTestCase()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
    }
}

void FingerprintRunTest::cardWithFingerprintsIsCompared()
{
    const QDir bin(QStringLiteral(IDVERA_BIN_DIR));
    for (const QString& f : bin.entryList(QDir::Files)) {
        QVERIFY(QFile::copy(bin.filePath(f), m_home.filePath(f)));
        QFile::setPermissions(m_home.filePath(f), QFile::permissions(bin.filePath(f)));
    }
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("Data")));
    // Left index finger first (record 2): pressed on the second try, kept on for a tick, lifted;
    // then the right index finger (record 1) at once.
    const QString script = m_tmp.filePath(QStringLiteral("scanner.txt"));
    QFile s(script);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write("version Ver2.01.07\nnone\nfinger 23\nfinger 23\nnone\nfinger 25\n");
    s.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("IDVERA_HOME"), m_home.path());
    env.insert(QStringLiteral("IDVERA_SIM_DIR"), m_sim.path());
    env.insert(QStringLiteral("IDVERA_FP_SIM"), script);
    env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_tmp.path());  // the single-instance lock of this run only
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_program.setProcessEnvironment(env);
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);  // a failed start tells why
    m_program.start(m_home.filePath(QStringLiteral("idvera")), {});
    QVERIFY(m_program.waitForStarted());
    // Generous: the suite runs this beside other heavy tests on two cores.
    QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("Quellry第二代居民身份证验证软件")) ||
                                 m_program.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(m_program.state() == QProcess::Running, "the program ended at start");
    QVERIFY(visible(QStringLiteral("Quellry第二代居民身份证验证软件")));

    const QString card = QStringLiteral(IDVERA_BIN_DIR "/demo/fingerprints-zhou-min.id2");
    CardFile::Contents contents;
    QVERIFY(CardFile::read(card, &contents));
    StrInfo info;
    ResidentCard::Decode(contents.text, &info);
    const QString number = QString::fromLatin1(info.id);
    QVERIFY(!number.isEmpty());
    QVERIFY(QFile::copy(card, m_sim.filePath(QStringLiteral("card.id2"))));

    // The window opens, walks through both fingers and closes itself about seven seconds later.
    QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("指纹比对窗口")), 15000);
    const QString left = m_home.filePath(QStringLiteral("Data/") + number + QStringLiteral("_L.bmp"));
    const QString right = m_home.filePath(QStringLiteral("Data/") + number + QStringLiteral("_R.bmp"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(right), 10000);
    QCOMPARE(QFileInfo(left).size(), 93238);
    QCOMPARE(QFileInfo(right).size(), 93238);
    QTRY_VERIFY_WITH_TIMEOUT(!visible(QStringLiteral("指纹比对窗口")), 15000);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fp"));
    db.setDatabaseName(m_home.filePath(QStringLiteral("qlid.mdb")));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    QVERIFY(db.open());
    auto scores = [&db, &number] {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT Fp1, Fp2 FROM CardTime WHERE IDCardNum = ?"));
        q.addBindValue(number);
        return q.exec() && q.next() ? QStringLiteral("%1 %2").arg(q.value(0).toInt()).arg(q.value(1).toInt())
                                    : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(scores(), QStringLiteral("54 89"), 5000);
    // The statistics count the holder as compared and passed on both fingers.
    StatisticsCounts counts;
    QString error;
    QVERIFY2(ReportStatistics::read(db, &counts, &error), qPrintable(error));
    QCOMPARE(counts.fp1Compared, 1);
    QCOMPARE(counts.fp2Compared, 1);
    QCOMPARE(counts.fp1Passed, 1);
    QCOMPARE(counts.fp2Passed, 1);
    QCOMPARE(counts.holdersPassed, 1);
    db.close();
    QSqlDatabase::removeDatabase(QStringLiteral("fp"));
    QCOMPARE(m_program.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(FingerprintRunTest)
#include "FingerprintRunTest.moc"
