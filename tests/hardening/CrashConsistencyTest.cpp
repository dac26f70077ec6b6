// The real program killed (SIGKILL) at random moments while it reads a fast deck of cards, and
// started again, many times: the database stays whole, no check row once committed is lost, no
// check lies without its holder, and the settings file is always whole.
#include "IniFile.h"
#include "ProgramFolder.h"
#include "ProgramUnderTest.h"
#include "SettingsFile.h"
#include "TestCards.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>


namespace {
constexpr int Rounds = 50;
constexpr int DeckCards = 12;

struct CheckRow {
    qint64 id;
    QString number;
    QString time;
    bool operator==(const CheckRow&) const = default;
};
size_t qHash(const CheckRow& r, size_t seed = 0) { return qHashMulti(seed, r.id, r.number, r.time); }

QSet<CheckRow> checkRows(const ProgramUnderTest& h)
{
    QSet<CheckRow> rows;
    {
        QSqlDatabase db = h.openDatabase(QStringLiteral("look"));
        QSqlQuery q(db);
        if (db.isOpen() && q.exec(QStringLiteral("SELECT ID, IDCardNum, CardTime FROM CardTime"))) {
            while (q.next())
                rows.insert({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return rows;
}

// The keys of a settings file as "[section]key", sorted: a whole file holds every key the save
// wrote, in whatever order the file it replaced gave its sections.
QStringList iniShape(const QByteArray& text)
{
    QStringList shape;
    QString section;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            section = QString::fromLatin1(line);
        else if (line.contains('='))
            shape << section + QString::fromLatin1(line.left(line.indexOf('=')).trimmed());
    }
    shape.sort();
    return shape;
}
}  // namespace

class CrashConsistencyTest : public QObject {
    Q_OBJECT

private slots:
    void killedProgramLosesNothingCommitted();
};

void CrashConsistencyTest::killedProgramLosesNothingCommitted()
{
    ProgramUnderTest h;
    QVERIFY(h.install());
    CardFile::Contents base;
    QVERIFY(TestCards::load(QStringLiteral("resident-zhang-wei.id2"), &base));
    QVERIFY(QDir(h.sim()).mkpath(QStringLiteral("deck")));
    for (int n = 0; n < DeckCards; ++n) {
        QFile f(h.sim(QStringLiteral("deck/%1.id2").arg(n, 3, 10, QLatin1Char('0'))));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(TestCards::card(base, n));
    }
    QFile ini(h.sim(QStringLiteral("reader.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[reader]\ndeck_on_ms=400\ndeck_off_ms=100\n");
    ini.close();

    // What a whole settings file holds: the one the settings room writes from defaults.
    QTemporaryDir reference;
    ProgramFolder::setPath(reference.path());
    FillComponent defaults;
    QVERIFY(SaveSettings(defaults));
    QFile referenceFile(reference.filePath(QStringLiteral("FillInfo.ini")));
    QVERIFY(referenceFile.open(QIODevice::ReadOnly));
    // The card service's token, made at the first start, stays beside the record in the file.
    const QStringList wholeShape = [&] {
        QStringList shape = iniShape(referenceFile.readAll());
        if (!shape.contains(QStringLiteral("[Service]Token")))
            shape.append(QStringLiteral("[Service]Token"));
        shape.sort();
        return shape;
    }();
    // Before its first exit the program has written only the automatic-clear time it loaded and the
    // token.
    const QStringList startShape{QStringLiteral("[AutoClear]nAutoClearTime"), QStringLiteral("[Service]Token")};
    ProgramFolder::setPath({});

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("seed %u", seed);

    QSet<CheckRow> committed;
    int exits = 0;
    for (int round = 0; round < Rounds; ++round) {
        QProcess program;
        h.start(&program);
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        if (round % 5 == 4) {
            // a kill while the program saves its settings on the way out
            QTRY_VERIFY_WITH_TIMEOUT(!ProgramUnderTest::windows().isEmpty(), 20000);
            QTest::qWait(int(random.bounded(300, 1500)));
            ProgramUnderTest::click(655 + 37, 522 + 15);  // "退  出"
            QTest::qWait(int(random.bounded(0, 60)));
            ++exits;
        } else {
            QTest::qWait(int(random.bounded(200, 3500)));
        }
        // rows another connection sees now are committed: they must survive what follows
        const QSet<CheckRow> seen = checkRows(h);
        committed.unite(seen);
        // SIGKILL, and nothing when the program has already ended by its exit button (a raw kill of
        // its process id 0 would hit this test's whole process group).
        program.kill();
        program.waitForFinished(10000);

        const QSet<CheckRow> after = checkRows(h);
        for (const CheckRow& r : std::as_const(committed))
            QVERIFY2(after.contains(r), qPrintable(QStringLiteral("round %1: check %2 of %3 lost").arg(round).arg(r.id).arg(r.number)));
        if (QFile::exists(h.home(QStringLiteral("FillInfo.ini")))) {
            QFile f(h.home(QStringLiteral("FillInfo.ini")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QStringList shape = iniShape(f.readAll());
            QVERIFY2(shape == wholeShape || shape == startShape,
                     qPrintable(QStringLiteral("round %1: settings file cut short: ").arg(round) + shape.join(u' ')));
        }
    }

    QSqlDatabase db = h.openDatabase(QStringLiteral("final"), false);
    QVERIFY(db.isOpen());
    {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM CardTime WHERE IDCardNum NOT IN (SELECT IDCardNum FROM citizen)"))
                && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT IDCardNum) FROM CardTime")) && q.next());
        const int checks = q.value(0).toInt();
        qInfo("%d rounds (%d killed while leaving), %d check rows of %d holders, %lld seen committed before a kill",
              Rounds, exits, checks, q.value(1).toInt(), qint64(committed.size()));
        QVERIFY2(checks >= Rounds / 2, "the program hardly read any card: the test proves nothing");
    }
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("final"));

    IniFile settingsFile(h.home(QStringLiteral("FillInfo.ini")));
    QVERIFY2(QFile::exists(settingsFile.path()), "no exit ever saved the settings");
    ProgramFolder::setPath(h.home());
    FillComponent loaded;
    QVERIFY(LoadSettings(loaded));
    ProgramFolder::setPath({});
}

QTEST_GUILESS_MAIN(CrashConsistencyTest)
#include "CrashConsistencyTest.moc"
