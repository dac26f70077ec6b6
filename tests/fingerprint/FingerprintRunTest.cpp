// The real program under a real X server with the virtual reader and the virtual scanner: a card
// with fingerprint records goes through the whole comparison, and the scores reach the database.
#include "ProgramUnderTest.h"
#include "ReportStatistics.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
bool visible(const QString& title)
{
    return !ProgramUnderTest::windows(title).isEmpty();
}
} // namespace

class FingerprintRunTest : public QObject {
    Q_OBJECT

private slots:
    void cardWithFingerprintsIsCompared();
    void cleanupTestCase();

private:
    ProgramUnderTest m_harness;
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
    QVERIFY(m_harness.install());
    QVERIFY(QDir(m_harness.home()).mkpath(QStringLiteral("Data")));
    // Left index finger first (record 2): pressed on the second try, kept on for a tick, lifted;
    // then the right index finger (record 1) at once.
    const QString script = m_harness.tmp(QStringLiteral("scanner.txt"));
    QFile s(script);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write("version Ver2.01.07\nnone\nfinger 23\nfinger 23\nnone\nfinger 25\n");
    s.close();

    QProcessEnvironment env = m_harness.environment();
    env.insert(QStringLiteral("IDVERA_FP_SIM"), script);
    m_harness.start(&m_program, env);
    QVERIFY(m_program.waitForStarted());
    // Generous: the suite runs this beside other heavy tests on two cores.
    QTRY_VERIFY_WITH_TIMEOUT(visible(ProgramUnderTest::title()) ||
                                 m_program.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(m_program.state() == QProcess::Running, "the program ended at start");
    QVERIFY(visible(ProgramUnderTest::title()));

    const QString number = ProgramUnderTest::numberOf(QStringLiteral("fingerprints-zhou-min.id2"));
    QVERIFY(!number.isEmpty());
    QVERIFY(QFile::copy(ProgramUnderTest::demo(QStringLiteral("fingerprints-zhou-min.id2")), m_harness.sim(QStringLiteral("card.id2"))));

    // The window opens, walks through both fingers and closes itself about seven seconds later.
    QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("指纹比对窗口")), 15000);
    const QString left = m_harness.home(QStringLiteral("Data/") + number + QStringLiteral("_L.bmp"));
    const QString right = m_harness.home(QStringLiteral("Data/") + number + QStringLiteral("_R.bmp"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(right), 10000);
    QCOMPARE(QFileInfo(left).size(), 93238);
    QCOMPARE(QFileInfo(right).size(), 93238);
    QTRY_VERIFY_WITH_TIMEOUT(!visible(QStringLiteral("指纹比对窗口")), 15000);

    QSqlDatabase db = m_harness.openDatabase(QStringLiteral("fp"));
    QVERIFY(db.isOpen());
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
    QVERIFY2(ReportStatistics::read(RecordSource::ofConnection(db.connectionName()), &counts, &error), qPrintable(error));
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
