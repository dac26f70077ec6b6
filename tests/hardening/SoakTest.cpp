// The real program reads cards in a row at its own polling pace for a long run: every card reaches
// the database with its check, memory stays flat, no descriptor or working file is left behind.
// IDVERA_SOAK_CARDS sets the number of cards (default 1000; the bench command runs 10000).
#include "ProgramUnderTest.h"
#include "TestCards.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

namespace {
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int descriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// The files the program keeps beside itself and in its temporary folder (the raw card data folder
// grows by design and is left out).
QStringList workingFiles(const ProgramUnderTest& h)
{
    QStringList files = QDir(h.home()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : QDir(h.tmp()).entryList(QDir::Files | QDir::Hidden))
        files << QStringLiteral("tmp/") + f;
    return files;
}

int checksOf(QSqlDatabase& db, const QByteArray& number)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM CardTime WHERE IDCardNum = ?"));
    q.addBindValue(QString::fromLatin1(number));
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}
}  // namespace

class SoakTest : public QObject {
    Q_OBJECT

private slots:
    void cardsInARow();
};

void SoakTest::cardsInARow()
{
    const int cards = qEnvironmentVariableIsSet("IDVERA_SOAK_CARDS") ? qEnvironmentVariableIntValue("IDVERA_SOAK_CARDS") : 1000;
    QVERIFY(cards >= 20);
    ProgramUnderTest h;
    QVERIFY(h.install());
    CardFile::Contents base;
    QVERIFY(TestCards::load(QStringLiteral("resident-zhang-wei.id2"), &base));

    QProcess program;
    h.start(&program);
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!ProgramUnderTest::windows().isEmpty(), 30000);
    const qint64 pid = program.processId();

    qint64 rssAt10 = 0;
    int fdsAt10 = 0;
    QStringList filesAt10;
    QElapsedTimer clock;
    qint64 msAt10 = 0;
    clock.start();
    {
        QSqlDatabase db = h.openDatabase(QStringLiteral("soak"));
        QVERIFY(db.isOpen());
        for (int n = 0; n < cards; ++n) {
            const QByteArray number = TestCards::numberOf(n);
            QVERIFY(h.layCard(TestCards::card(base, n)));
            QElapsedTimer wait;
            wait.start();
            while (checksOf(db, number) < 1) {
                QVERIFY2(program.state() == QProcess::Running, "the program ended");
                QVERIFY2(wait.elapsed() < 20000, qPrintable(QStringLiteral("card %1 never stored").arg(n)));
                QTest::qWait(20);
            }
            if (n == 9) {
                // the first cards warm the caches up; from here on nothing should grow
                rssAt10 = residentKiB(pid);
                fdsAt10 = descriptors(pid);
                filesAt10 = workingFiles(h);
                msAt10 = clock.elapsed();
            }
        }
        const double minutes = double(clock.elapsed() - msAt10) / 60000.0;
        QTest::qWait(1000);  // the follow-up of the last card ends
        const qint64 rssLast = residentKiB(pid);
        const int fdsLast = descriptors(pid);
        const QStringList filesLast = workingFiles(h);

        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(DISTINCT IDCardNum) FROM CardTime")) && q.next());
        const int stored = q.value(0).toInt();
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM citizen")) && q.next());
        const int holders = q.value(0).toInt();

        qInfo("soak: %d cards, %.1f cards per minute after the tenth", cards, double(cards - 10) / minutes);
        qInfo("soak: RSS %lld KiB at card 10, %lld KiB at card %d (%+.1f%%)", rssAt10, rssLast, cards,
              100.0 * double(rssLast - rssAt10) / double(rssAt10));
        qInfo("soak: descriptors %d at card 10, %d at the end; working files %lld / %lld", fdsAt10, fdsLast,
              qint64(filesAt10.size()), qint64(filesLast.size()));
        QCOMPARE(stored, cards);
        QCOMPARE(holders, cards);
        QVERIFY2(rssLast <= rssAt10 + rssAt10 / 10, "memory grew by more than a tenth");
        QVERIFY2(fdsLast <= fdsAt10, "descriptors leaked");
        QCOMPARE(filesLast, filesAt10);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("soak"));
    program.kill();
    program.waitForFinished();
}

QTEST_GUILESS_MAIN(SoakTest)
#include "SoakTest.moc"
