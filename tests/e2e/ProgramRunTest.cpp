// The real program under a real X server with the virtual reader: what it leaves on disk, in the
// database and on the screen, observed from outside as an operator's tools would.
#include "CardFile.h"
#include "ResidentCard.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString Title = QStringLiteral("Quellry第二代居民身份证验证软件");

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString cardNumberOf(const QString& id2)
{
    CardFile::Contents c;
    if (!CardFile::read(id2, &c))
        return {};
    StrInfo info;
    ResidentCard::Decode(c.text, &info);
    return QString::fromLatin1(info.id);
}
}  // namespace

class ProgramRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cardShownStoredAndFiled();
    void secondStartEndsSilently();
    void unpluggedReaderRaisesAlarmUntilReconnected();
    void exitButtonEndsProgram();

private:
    QStringList windows() const
    {
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), Title})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QPoint windowOrigin() const;
    void click(int x96, int y96);
    QProcessEnvironment environment() const;
    bool layCard(const QString& demo, QString* number);

    QTemporaryDir m_home;
    QTemporaryDir m_sim;
    QTemporaryDir m_tmp;
    QProcess m_program;
};

QProcessEnvironment ProgramRunTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("IDVERA_HOME"), m_home.path());
    env.insert(QStringLiteral("IDVERA_SIM_DIR"), m_sim.path());
    env.insert(QStringLiteral("TMPDIR"), m_tmp.path());  // the single-instance lock of this run only
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

void ProgramRunTest::initTestCase()
{
    const QDir bin(QStringLiteral(IDVERA_BIN_DIR));
    for (const QString& f : bin.entryList(QDir::Files)) {
        QVERIFY(QFile::copy(bin.filePath(f), m_home.filePath(f)));
        QFile::setPermissions(m_home.filePath(f), QFile::permissions(bin.filePath(f)));
    }
    QVERIFY(QFile::exists(m_home.filePath(QStringLiteral("idvera"))));
    m_program.setProcessEnvironment(environment());
    m_program.start(m_home.filePath(QStringLiteral("idvera")), {});
    QVERIFY(m_program.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(windows().size(), 1, 20000);
    // Connected to the virtual USB reader and polling: nothing asked of the operator.
    QTest::qWait(500);
    QCOMPARE(m_program.state(), QProcess::Running);
}

void ProgramRunTest::cleanupTestCase()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
    }
}

QPoint ProgramRunTest::windowOrigin() const
{
    const QString id = windows().value(0);
    const QString geometry = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    QPoint p;
    for (const QString& line : geometry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("X=")))
            p.setX(line.mid(2).toInt());
        if (line.startsWith(QLatin1String("Y=")))
            p.setY(line.mid(2).toInt());
    }
    return p;
}

void ProgramRunTest::click(int x96, int y96)
{
    const QPoint o = windowOrigin();
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(o.x() + x96),
                                    QString::number(o.y() + y96), QStringLiteral("click"), QStringLiteral("1")});
}

bool ProgramRunTest::layCard(const QString& demo, QString* number)
{
    const QString source = QStringLiteral(IDVERA_BIN_DIR "/demo/") + demo;
    *number = cardNumberOf(source);
    const QString target = m_sim.filePath(QStringLiteral("card.id2"));
    QFile::remove(target);
    return !number->isEmpty() && QFile::copy(source, target);
}

void ProgramRunTest::cardShownStoredAndFiled()
{
    QString number;
    QVERIFY(layCard(QStringLiteral("resident-zhang-wei.id2"), &number));
    const QString raw = m_home.filePath(QStringLiteral("Data/") + number + QStringLiteral(".id2"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(raw), 10000);
    CardFile::Contents laid;
    CardFile::Contents written;
    QVERIFY(CardFile::read(m_sim.filePath(QStringLiteral("card.id2")), &laid));
    QTRY_VERIFY_WITH_TIMEOUT(CardFile::read(raw, &written) && written.text == laid.text, 5000);
    QCOMPARE(written.photo, laid.photo);
    QTRY_VERIFY_WITH_TIMEOUT(!QImage(m_home.filePath(QStringLiteral("b.bmp"))).isNull(), 5000);
    const QImage photo(m_home.filePath(QStringLiteral("b.bmp")));
    QCOMPARE(photo.size(), QSize(102, 126));

    // The holder reaches the database on the follow-up tick.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e"));
        db.setDatabaseName(m_home.filePath(QStringLiteral("qlid.mdb")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
        auto count = [&db, &number] {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT COUNT(*) FROM citizen WHERE IDCardNum = ?"));
            q.addBindValue(number);
            return q.exec() && q.next() ? q.value(0).toInt() : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(count(), 1, 5000);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e"));

    // On the screen: the photo lies on the card picture (not the blank white photo place).
    QTest::qWait(300);
    const QString shot = m_tmp.filePath(QStringLiteral("shot.png"));
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    const QImage screen(shot);
    QVERIFY(!screen.isNull());
    const QPoint o = windowOrigin();
    const QRect photoPlace(o.x() + 576, o.y() + 208, 102, 126);
    QSet<QRgb> colours;
    for (int y = photoPlace.top() + 10; y < photoPlace.bottom() - 10; y += 4)
        for (int x = photoPlace.left() + 10; x < photoPlace.right() - 10; x += 4)
            colours.insert(screen.pixel(x, y));
    QVERIFY2(colours.size() > 20, "the photo place shows no photo");
}

void ProgramRunTest::secondStartEndsSilently()
{
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(m_home.filePath(QStringLiteral("idvera")), {});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(windows().size(), 1);
    QCOMPARE(m_program.state(), QProcess::Running);
}

void ProgramRunTest::unpluggedReaderRaisesAlarmUntilReconnected()
{
    QFile unplugged(m_sim.filePath(QStringLiteral("unplugged")));
    QVERIFY(unplugged.open(QIODevice::WriteOnly));
    unplugged.close();
    // 15 unanswered finds 50 ms apart, then the alarm's tones and pauses.
    QTest::qWait(3000);
    QVERIFY(QFile::remove(m_sim.filePath(QStringLiteral("unplugged"))));

    // Plugged in again, a new card: the program waits for the operator.
    QString number;
    QVERIFY(layCard(QStringLiteral("resident-li-xiaohong.id2"), &number));
    const QString raw = m_home.filePath(QStringLiteral("Data/") + number + QStringLiteral(".id2"));
    QTest::qWait(1500);
    QVERIFY2(!QFile::exists(raw), "polling went on after the reader was lost");

    click(265 + 37, 522 + 15);  // "建立连接"
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(raw), 10000);
}

void ProgramRunTest::exitButtonEndsProgram()
{
    click(655 + 37, 522 + 15);  // "退  出"
    QVERIFY(m_program.waitForFinished(10000));
    QCOMPARE(m_program.exitCode(), 0);
    QVERIFY(QFile::exists(m_home.filePath(QStringLiteral("FillInfo.ini"))));
    QVERIFY(windows().isEmpty());
}

QTEST_GUILESS_MAIN(ProgramRunTest)
#include "ProgramRunTest.moc"
