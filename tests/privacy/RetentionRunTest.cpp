// The real program with retention on over a store full of old checks: the window is up before the
// purge runs, a card read while it runs is stored once, and the purge leaves its audit row.
#include "DirectSettings.h"
#include "ProgramFolder.h"
#include "ProgramUnderTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
constexpr int OldHolders = 150000;

QStringList column(QSqlDatabase db, const QString& sql)
{
    QStringList values;
    QSqlQuery q(db);
    if (q.exec(sql))
        while (q.next())
            values.append(q.value(0).toString());
    return values;
}
}  // namespace

class RetentionRunTest : public QObject {
    Q_OBJECT
private slots:
    void cardReadDuringThePurgeIsStoredOnce();
};

void RetentionRunTest::cardReadDuringThePurgeIsStoredOnce()
{
    ProgramUnderTest h;
    QVERIFY(h.install());
    {
        QSqlDatabase db = h.openDatabase(QStringLiteral("fill"), false);
        QVERIFY(db.isOpen());
        QVERIFY(db.transaction());
        QSqlQuery holder(db), check(db);
        QVERIFY(holder.prepare(QStringLiteral("INSERT INTO citizen (IDCardNum, Name, Photo) VALUES (?, '张三', ?)")));
        QVERIFY(check.prepare(QStringLiteral("INSERT INTO CardTime (IDCardNum, CardTime, fp1, fp2) VALUES (?, ?, -1, -1)")));
        for (int i = 0; i < OldHolders; ++i) {
            const QString number = QString::number(110105000000000000LL + i);
            holder.addBindValue(number);
            holder.addBindValue(QByteArray(1500, char('a' + i % 26)));
            QVERIFY2(holder.exec(), qPrintable(holder.lastError().text()));
            check.addBindValue(number);
            check.addBindValue(QStringLiteral("2020-01-01 10:00:00"));
            QVERIFY2(check.exec(), qPrintable(check.lastError().text()));
        }
        holder.finish();
        check.finish();
        QVERIFY(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    ProgramFolder::setPath(h.home());
    QVERIFY(DirectSettings::setKeepDays(30));
    ProgramFolder::setPath(QString());

    QProcess program;
    QElapsedTimer started;
    started.start();
    h.start(&program);
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!ProgramUnderTest::windows().isEmpty(), 30000);
    qInfo("window up after %lld ms", started.elapsed());

    QSqlDatabase db = h.openDatabase(QStringLiteral("look"));
    QVERIFY(db.isOpen());
    auto audit = [&db] {
        return column(db, QStringLiteral("SELECT Detail FROM AuditLog WHERE Action = '清理过期记录'"));
    };
    // The window is up before the purge: the old checks are all still there.
    QVERIFY(audit().isEmpty());
    QCOMPARE(column(db, QStringLiteral("SELECT COUNT(*) FROM CardTime")), QStringList{QString::number(OldHolders)});

    // A card laid once the purge has begun (a moment after the window is up).
    QTest::qWait(2500);
    const QString demo = QStringLiteral("resident-li-xiaohong.id2");
    const QString number = ProgramUnderTest::numberOf(demo);
    QFile card(ProgramUnderTest::demo(demo));
    QVERIFY(card.open(QIODevice::ReadOnly));
    QVERIFY(h.layCard(card.readAll()));
    const QString checksOfCard = QStringLiteral("SELECT COUNT(*) FROM CardTime WHERE IDCardNum = '%1'").arg(number);
    QTRY_VERIFY_WITH_TIMEOUT(column(db, checksOfCard) == QStringList{"1"}, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!audit().isEmpty(), 60000);
    qInfo("purge: %s; %lld ms after start", qPrintable(audit().join(u';')), started.elapsed());
    QCOMPARE(audit(), QStringList{QStringLiteral("保留30天：删除%1次验证、%1人、0个文件").arg(OldHolders)});
    QTest::qWait(2500);  // a kept check would be tried again by now
    QCOMPARE(column(db, checksOfCard), QStringList{"1"});
    QCOMPARE(column(db, QStringLiteral("SELECT COUNT(*) FROM CardTime")), QStringList{"1"});
    QVERIFY(program.state() == QProcess::Running);

    // Closed with the window's own exit path while nothing runs: ends at once.
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    db.close();
}

QTEST_GUILESS_MAIN(RetentionRunTest)
#include "RetentionRunTest.moc"
