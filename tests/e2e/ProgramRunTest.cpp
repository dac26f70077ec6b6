// The real program under a real X server with the virtual reader: what it leaves on disk, in the
// database and on the screen, observed from outside as an operator's tools would; the window's
// texts as a screen reader reads them from the accessibility bus.
#include "AccessibleScreen.h"
#include "CardFile.h"
#include "CardText.h"
#include "ProgramUnderTest.h"
#include "ResidentCard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <functional>

namespace {
const QString Title = ProgramUnderTest::title();
constexpr auto run = &ProgramUnderTest::run;

using Holder = ProgramUnderTest::CardHolder;
constexpr auto holderOf = &ProgramUnderTest::holderOf;

// A control found by its kind and its place in the window (96-dpi design units; Xvfb's screen
// is at 96 dpi): several controls share a text or a place, none both.
struct Place {
    const char* role;
    int x, y;
};
constexpr Place NameField{"text", 377, 188};
constexpr Place NumberField{"text", 441, 364};
constexpr Place CardTitle{"label", 232, 88};
constexpr Place StatusLine{"label", 265, 491};
constexpr Place StartButton{"push button", 265, 522};
constexpr Place ForeignerName{"label", 341, 225};
constexpr Place ForeignerNationality{"label", 341, 281};

const QString Alarm = QStringLiteral("警告！二代身份证验证机具断开连接或者出现故障，请检查！");
}  // namespace

class ProgramRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cardShownStoredAndFiled();
    void lyingCardCheckedOnceWithItsOwnPhoto();
    void secondStartEndsSilently();  // and brings the running window forward
    void unpluggedReaderRaisesAlarmUntilReconnected();
    void foreignerCardShowsItsOwnView();
    void exitButtonEndsProgram();

private:
    QStringList windows() const { return ProgramUnderTest::windows(); }
    QPoint windowOrigin() const { return ProgramUnderTest::windowOrigin(windows().value(0)); }
    void click(int x96, int y96) { ProgramUnderTest::click(x96, y96); }
    bool layCard(const QString& demo, Holder* holder);
    bool layChanged(const QString& demo, const std::function<void(CardFile::Contents&)>& change, Holder* holder);
    QStringList messageBoxes() const
    {
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--name"), QStringLiteral("^警告信息$")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The message box's text as a screen reader reads it, then a screenshot, then OK.
    QString answerMessageBox(const QString& shotName);
    int rows(const QString& sql, const QString& number) const;
    QString rawFileOf(const Holder& holder) const
    {
        return m_harness.home(QStringLiteral("Data/") + holder.number + QStringLiteral(".id2"));
    }
    QList<ShownWidget> screen() const { return AccessibleScreen::widgets(m_program.processId(), Title); }
    ShownWidget shown(const Place& place) const;

    ProgramUnderTest m_harness;
    QProcess m_program;
};

void ProgramRunTest::initTestCase()
{
    QVERIFY(m_harness.install());
    // On before the start: the program joins the accessibility bus as it would for a screen reader.
    QString error;
    QVERIFY2(AccessibleScreen::enable(&error), qPrintable(error));
    m_harness.start(&m_program);
    QVERIFY(m_program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(windows().size() == 1 || m_program.state() == QProcess::NotRunning, 20000);
    QVERIFY2(m_program.state() == QProcess::Running, "the program ended at its start: its messages are above");
    QCOMPARE(windows().size(), 1);
    // Connected to the virtual USB reader and polling: nothing asked of the operator.
    QTRY_COMPARE_WITH_TIMEOUT(shown(StartButton).name, QStringLiteral("停止读卡"), 20000);
    // With fingerprint comparison the prompt keeps its longer form.
    QTRY_VERIFY2_WITH_TIMEOUT(shown(StatusLine).name.contains(QStringLiteral("请放卡")), qPrintable(shown(StatusLine).name), 5000);
    QCOMPARE(m_program.state(), QProcess::Running);
}

ShownWidget ProgramRunTest::shown(const Place& place) const
{
    const QList<ShownWidget> widgets = screen();
    for (const ShownWidget& w : widgets) {
        if (w.role == QLatin1String(place.role) && w.box.topLeft() == QPoint(place.x, place.y))
            return w;
    }
    return {};
}

void ProgramRunTest::cleanupTestCase()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
    }
}

bool ProgramRunTest::layCard(const QString& demo, Holder* holder)
{
    const QString source = ProgramUnderTest::demo(demo);
    *holder = holderOf(source);
    const QString target = m_harness.sim(QStringLiteral("card.id2"));
    QFile::remove(target);
    return !holder->name.isEmpty() && !holder->number.isEmpty() && QFile::copy(source, target);
}

bool ProgramRunTest::layChanged(const QString& demo, const std::function<void(CardFile::Contents&)>& change,
                                Holder* holder)
{
    CardFile::Contents c;
    if (!CardFile::read(ProgramUnderTest::demo(demo), &c))
        return false;
    change(c);
    const QString part = m_harness.sim(QStringLiteral("card.part"));
    if (!CardFile::write(part, c))
        return false;
    *holder = holderOf(part);
    // Renamed into place: the reader never sees half a card.
    return ::rename(QFile::encodeName(part).constData(),
                    QFile::encodeName(m_harness.sim(QStringLiteral("card.id2"))).constData()) == 0;
}

QString ProgramRunTest::answerMessageBox(const QString& shotName)
{
    QString text;
    for (const ShownWidget& w : AccessibleScreen::widgets(m_program.processId(), QStringLiteral("警告信息"))) {
        if (w.role == QLatin1String("label") && !w.name.isEmpty())
            text += w.name;
    }
    // Kept in the test's output folder (its working folder) to be looked at.
    QDir().mkpath(QStringLiteral("shots"));
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QDir::current().filePath(QStringLiteral("shots/") + shotName)});
    const QString box = messageBoxes().value(0);
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), box});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), box, QStringLiteral("Return")});
    return text;
}

int ProgramRunTest::rows(const QString& sql, const QString& number) const
{
    int n = -1;
    {
        QSqlDatabase db = m_harness.openDatabase(QStringLiteral("rows"));
        if (db.isOpen()) {
            QSqlQuery q(db);
            q.prepare(sql);
            q.addBindValue(number);
            if (q.exec() && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    return n;
}

// A faulty card with a photo, then a sound card whose photo does not decode, each left lying: each
// is shown and told once, and the second is stored without the first one's photo.
void ProgramRunTest::lyingCardCheckedOnceWithItsOwnPhoto()
{
    Holder faulty;
    QVERIFY(layChanged(QStringLiteral("long-term-wang-jianguo.id2"),
                       [](CardFile::Contents& c) { CardText::encodeField(&c.text, ResidentCard::Nation.offset, 2, QStringLiteral("00")); },
                       &faulty));
    QTRY_VERIFY_WITH_TIMEOUT(!messageBoxes().isEmpty(), 10000);
    QCOMPARE(answerMessageBox(QStringLiteral("faulty-card.png")), QStringLiteral("卡数据有错，部分数据为空，请检查！"));
    QTRY_COMPARE_WITH_TIMEOUT(shown(NameField).text, faulty.name, 5000);
    // Lying there: read again and again, but the box does not come back.
    QTest::qWait(2000);
    QVERIFY(messageBoxes().isEmpty());
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM citizen WHERE IDCardNum = ?"), faulty.number), 0);

    Holder photoless;
    QVERIFY(layChanged(QStringLiteral("rare-character-huang-jing.id2"),
                       [](CardFile::Contents& c) { c.photo.fill('\0'); }, &photoless));
    // The decoder's complaint about the photo, if it makes one, is answered; then the card is stored.
    const QString holderRows = QStringLiteral("SELECT COUNT(*) FROM citizen WHERE IDCardNum = ?");
    QDeadlineTimer deadline(10000);
    while (rows(holderRows, photoless.number) != 1 && !deadline.hasExpired()) {
        if (!messageBoxes().isEmpty())
            answerMessageBox(QStringLiteral("photoless-card.png"));
        QTest::qWait(100);
    }
    QCOMPARE(rows(holderRows, photoless.number), 1);
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM citizen WHERE IDCardNum = ? AND length(Photo) > 0"),
                  photoless.number),
             0);
    // Six seconds on the reader, one check.
    QTest::qWait(6000);
    QVERIFY(messageBoxes().isEmpty());
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM CardTime WHERE IDCardNum = ?"), photoless.number), 1);
    // The program folder keeps the working files of one read at most.
    const QStringList work = QDir(m_harness.home()).entryList({QStringLiteral("?????????.jpg"), QStringLiteral("?????????.bmp"),
                                                           QStringLiteral("?????????.wlt")}, QDir::Files);
    QVERIFY2(work.size() <= 1, qPrintable(work.join(u' ')));
}

void ProgramRunTest::cardShownStoredAndFiled()
{
    Holder holder;
    QVERIFY(layCard(QStringLiteral("resident-zhang-wei.id2"), &holder));
    const QString& number = holder.number;
    const QString raw = rawFileOf(holder);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(raw), 10000);

    // What the operator reads: the holder on the card picture and the read's outcome below it.
    QTRY_COMPARE_WITH_TIMEOUT(shown(NameField).text, holder.name, 5000);
    QCOMPARE(shown(NumberField).text, number);
    QVERIFY(shown(NameField).showing);
    const QString status = shown(StatusLine).name;
    QVERIFY2(status.startsWith(QStringLiteral("读卡成功")), qPrintable(status));

    CardFile::Contents laid;
    CardFile::Contents written;
    QVERIFY(CardFile::read(m_harness.sim(QStringLiteral("card.id2")), &laid));
    QTRY_VERIFY_WITH_TIMEOUT(CardFile::read(raw, &written) && written.text == laid.text, 5000);
    QCOMPARE(written.photo, laid.photo);
    QTRY_VERIFY_WITH_TIMEOUT(!QImage(m_harness.home(QStringLiteral("b.bmp"))).isNull(), 5000);
    const QImage photo(m_harness.home(QStringLiteral("b.bmp")));
    QCOMPARE(photo.size(), QSize(102, 126));

    // The holder reaches the database on the follow-up tick.
    {
        QSqlDatabase db = m_harness.openDatabase(QStringLiteral("e2e"));
        QVERIFY(db.isOpen());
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
    const QString shot = m_harness.tmp(QStringLiteral("shot.png"));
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
    const QString id = windows().value(0);
    QProcess second;
    m_harness.start(&second);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(windows().size(), 1, 5000);
    QCOMPARE(windows().value(0), id);  // the running program's window, none of the second's
    QCOMPARE(m_program.state(), QProcess::Running);
    QVERIFY(QFile::exists(m_harness.runtime(QStringLiteral("QL900.lock"))));
}

void ProgramRunTest::unpluggedReaderRaisesAlarmUntilReconnected()
{
    QFile unplugged(m_harness.sim(QStringLiteral("unplugged")));
    QVERIFY(unplugged.open(QIODevice::WriteOnly));
    unplugged.close();
    // 15 unanswered finds 50 ms apart, then the alarm's tones and pauses; the button is renamed last.
    QTRY_COMPARE_WITH_TIMEOUT(shown(StartButton).name, QStringLiteral("建立连接"), 10000);
    QCOMPARE(shown(StatusLine).name, Alarm);
    QVERIFY(QFile::remove(m_harness.sim(QStringLiteral("unplugged"))));

    // Plugged in again, a new card: the program waits for the operator.
    Holder holder;
    QVERIFY(layCard(QStringLiteral("resident-li-xiaohong.id2"), &holder));
    const QString raw = rawFileOf(holder);
    QTest::qWait(1500);
    QVERIFY2(!QFile::exists(raw), "polling went on after the reader was lost");
    QCOMPARE(shown(StatusLine).name, Alarm);

    click(StartButton.x + 37, StartButton.y + 15);  // "建立连接"
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(raw), 10000);
    QCOMPARE(shown(StartButton).name, QStringLiteral("停止读卡"));
    QTRY_COMPARE_WITH_TIMEOUT(shown(NameField).text, holder.name, 5000);
}

void ProgramRunTest::foreignerCardShowsItsOwnView()
{
    Holder holder;
    QVERIFY(layCard(QStringLiteral("foreigner-smith.id2"), &holder));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(rawFileOf(holder)), 10000);

    QTRY_COMPARE_WITH_TIMEOUT(shown(ForeignerName).name, holder.name, 5000);
    QVERIFY(shown(ForeignerName).showing);
    // The country's Chinese name comes from the nationality library beside the program.
    QCOMPARE(shown(ForeignerNationality).name, QStringLiteral("加拿大/CAN"));
    QVERIFY(shown(ForeignerNationality).showing);
    QCOMPARE(shown(CardTitle).name, QStringLiteral("外国人永久居留身份证"));
    // The resident card's fields are put away, not left showing the previous holder.
    const Holder previous = holderOf(ProgramUnderTest::demo(QStringLiteral("resident-li-xiaohong.id2")));
    QVERIFY(!previous.name.isEmpty() && !previous.number.isEmpty());
    for (const ShownWidget& w : screen()) {
        if (!w.showing)
            continue;
        for (const QString& s : {w.name, w.text})
            QVERIFY2(!s.contains(previous.name) && !s.contains(previous.number), qPrintable(w.role + u' ' + s));
    }
    const QString status = shown(StatusLine).name;
    QVERIFY2(status.startsWith(QStringLiteral("读卡成功")), qPrintable(status));
}

void ProgramRunTest::exitButtonEndsProgram()
{
    click(655 + 37, 522 + 15);  // "退  出"
    QVERIFY(m_program.waitForFinished(10000));
    QCOMPARE(m_program.exitCode(), 0);
    QVERIFY(QFile::exists(m_harness.home(QStringLiteral("FillInfo.ini"))));
    QVERIFY(windows().isEmpty());
}

QTEST_GUILESS_MAIN(ProgramRunTest)
#include "ProgramRunTest.moc"
