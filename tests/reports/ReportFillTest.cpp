/*
 * Exercises the report pane against a temporary program folder holding copies of the four
 * templates and the shipped store file, opened as an SQLite connection. Each test builds a
 * Fixture, inserts holders and checks through SQL, then calls makePane. The pane's ReportHost
 * callbacks read the fixture's fields at call time, so a test steers the pane by changing those
 * fields between calls. printPages and printerReady are replaced by lambdas that record or answer
 * from the fixture. Results are read back from the prepared pages, the recorded dialogs, the
 * recorded pauses and the files written into the folder.
 */
#include "AutoPrint.h"
#include "CardPictures.h"
#include "Clock.h"
#include "FakeDialogs.h"
#include "ProgramFolder.h"
#include "ReportFile.h"
#include "ReportFill.h"
#include "ReportPane.h"

#include <QToolBar>
#include "ReportsTests.h"

#include <QAction>
#include <QBuffer>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// Name of the SQLite connection shared by the fixture, the pane's record source and the helpers;
// the fixture's destructor removes it.
const QString Connection = QStringLiteral("reports-test");
// Time the fixed clock reports until a test advances it; the statistics template shows it in
// lbDatetime.
const QDateTime Start(QDate(2026, 3, 1), QTime(9, 30, 0));

// A temporary program folder with the shipped store file and the four templates.
struct Fixture {
    // Program folder for one test. ProgramFolder points here, so the pane reads templates and
    // writes exports inside it, and the folder is deleted with the fixture.
    QTemporaryDir dir;
    // Installed as the global clock in the constructor, so refresh delays and the shown time
    // follow advanceMs instead of real time.
    FixedClock clock{Start};
    FakeDialogs dialogs;
    FakePause pause;

    // Values the host callbacks return; tests change them after makePane to steer the pane's gate
    // and its outputs.
    bool active = true;
    bool photoExport = false;
    bool autoPrinting = false;
    bool mask = false;
    QString cardNum;
    QString englishName;
    QDateTime lastScroll;
    // Stored template choice the pane reads on creation. N3 selects Printefr3.fr3, and unknown
    // values fall back to it, as templateChoice shows.
    QString menu = QStringLiteral("N3");
    // Every item the pane stores through writeMenu, in order.
    QStringList written;
    std::unique_ptr<ReportPane> pane;
    QList<bool> prints;  // withDialog of every print
    QList<ReportPage> printed;  // the pages of the last print
    // Answer of the replaced printerReady; false makes printing fail before printPages is called.
    bool printerThere = true;
    // The pane's own printerReady, kept before makePane replaces it, so printingWithoutPrinter can
    // still call it.
    std::function<bool(bool)> systemPrinterReady;
    QList<int> dialogKinds;  // ReportDialogKind while each print ran

    Fixture()
    {
        // Installed before any pane exists, so every time the pane reads comes from the fixed
        // clock.
        Clock::install(&clock);
        ProgramFolder::setPath(dir.path());
        for (const char* t : {"Printefr1.fr3", "Printefr2.fr3", "Printefr3.fr3", "Printefr5.fr3"})
            QFile::copy(QStringLiteral(IDVERA_BIN_DIR "/") + QLatin1String(t), dir.filePath(QLatin1String(t)));
        // The shipped store file, as the program finds it beside itself.
        QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), dir.filePath(QStringLiteral("qlid.mdb")));
        // The copy is made writable so the inserts of addHolder and addCheck can change it.
        QFile(dir.filePath(QStringLiteral("qlid.mdb"))).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The local handle goes out of scope at the end of the constructor; later code reaches the
        // open connection by its name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection);
        db.setDatabaseName(dir.filePath(QStringLiteral("qlid.mdb")));
        db.open();
    }
    ~Fixture()
    {
        // The pane goes first, while its connection and clock are still installed. The global
        // clock and program folder are then reset, so no later test sees this fixture's.
        pane.reset();
        QSqlDatabase::removeDatabase(Connection);
        ProgramFolder::setPath(QString());
        Clock::install(nullptr);
    }

    // Builds a pane whose host answers from this fixture, replaces its printer check and page
    // output, and runs its creation steps. The fixture owns the pane, and a second call replaces
    // it.
    ReportPane& makePane()
    {
        ReportHost host;
        // Each callback captures this and reads the field when it is called, not when the pane is
        // made.
        host.isActiveWindow = [this] { return active; };
        host.photoExportRunning = [this] { return photoExport; };
        host.autoPrinting = [this] { return autoPrinting; };
        host.shownCardNumber = [this] { return cardNum; };
        host.currentEnglishName = [this] { return englishName; };
        host.lastScrollTime = [this] { return lastScroll; };
        // Each call builds a record source on the shared connection.
        host.records = [] { return RecordSource::ofConnection(Connection); };
        host.readMenu = [this] { return menu; };
        host.writeMenu = [this](const QString& item) { written.append(item); };
        host.maskOutput = [this] { return mask; };
        pane = std::make_unique<ReportPane>(host);
        // Saved before the assignment below overwrites it.
        systemPrinterReady = pane->printerReady;
        pane->printerReady = [this](bool) { return printerThere; };
        // Records the dialog kind while printing runs, whether a dialog was asked for, and the
        // pages. Empty pages count as a failed print, the same as a printer that refuses them.
        pane->printPages = [this](const QList<ReportPage>& pages, bool withDialog) {
            if (pages.isEmpty())
                return false;
            dialogKinds.append(pane->ReportDialogKind());
            prints.append(withDialog);
            printed = pages;
            return true;
        };
        // Timer1 is stopped after FormCreate, so it ticks only when a test calls Timer1Timer. The
        // single call here plays the first tick after creation.
        pane->FormCreate();
        pane->Timer1().stop();
        pane->Timer1Timer();  // the first tick after creation
        return *pane;
    }

    // Inserts a citizen row with fixed personal fields and a small JPEG photo. The defaults give a
    // resident address and no English name.
    void addHolder(const QString& num, const QString& name, const QString& address = QStringLiteral("北京市海淀区"),
                   const QString& english = QString())
    {
        // A plain 102 by 126 image encoded at quality 90 gives a valid photo blob without any file
        // on disk.
        QImage photo(102, 126, QImage::Format_RGB32);
        photo.fill(QColor(240, 240, 250));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 90);
        QSqlQuery q(QSqlDatabase::database(Connection));
        q.prepare(QStringLiteral("INSERT INTO citizen (IDCardNum, Name, sex, Folk, BirthDay, Address, NewAddress, "
                                 "IssueOrgan, AvailabilityBegin, AvailabilityEnd, ControlNum, englishName, Photo) "
                                 "VALUES (?, ?, '男', '汉族', '1990-01-02', ?, '', '北京市公安局海淀分局', "
                                 "'2010-01-01', '2030-01-01', '05-01-20100101-00123456', ?, ?)"));
        // Bound in the order of the five placeholders: number, name, address, English name, photo.
        for (const QVariant& v : {QVariant(num), QVariant(name), QVariant(address), QVariant(english), QVariant(jpeg)})
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Adds one check for a holder. A value of -1 in fp1 or fp2 means that finger was not compared,
    // as the statistics rows use it.
    void addCheck(const QString& num, const QString& time, int fp1 = -1, int fp2 = -1)
    {
        QSqlQuery q(QSqlDatabase::database(Connection));
        q.prepare(QStringLiteral("INSERT INTO CardTime (IDCardNum, CardTime, fp1, fp2) VALUES (?, ?, ?, ?)"));
        q.addBindValue(num);
        q.addBindValue(time);
        q.addBindValue(fp1);
        q.addBindValue(fp2);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Text of the first prepared object whose name matches without regard to case, searched over
    // all prepared pages.
    QString prepared(const QString& name) const
    {
        for (const ReportPage& page : pane->preparedPages()) {
            for (const ReportObject& o : page.objects) {
                if (o.name.compare(name, Qt::CaseInsensitive) == 0)
                    return o.text();
            }
        }
        // A missing object yields this marker, so it fails a comparison with any real or empty
        // text.
        return QStringLiteral("<missing>");
    }
    // Unlike prepared, this matches names exactly and returns the object itself, or nullptr when
    // no object has that name.
    const ReportObject* preparedObject(const QString& name) const
    {
        for (const ReportPage& page : pane->preparedPages()) {
            for (const ReportObject& o : page.objects) {
                if (o.name == name)
                    return &o;
            }
        }
        return nullptr;
    }
};

}  // namespace

// Lengths are counted in characters. 50 characters split as 22, 22 and 6, an empty text gives no
// chunks, and exactly 22 stays one chunk.
void ReportFillTest::splitAddressChunks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("50 characters") << QString(50, QChar(u'路')) << QList<int>{22, 22, 6};
    QTest::newRow("empty") << QString() << QList<int>{};
    QTest::newRow("exactly 22") << QString(22, QChar(u'A')) << QList<int>{22};
    // One character outside the basic plane plus 22 more makes 23 characters, so the text splits
    // 22 and 1 although it takes 24 UTF-16 units.
    QTest::newRow("characters, not bytes or UTF-16 units")
        << QString::fromUcs4(U"\U00020000") + QString(22, QChar(u'路')) << QList<int>{22, 1};
}

void ReportFillTest::splitAddressChunks()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, lengths);
    const QStringList chunks = SplitAddressChunks(text);
    QList<int> got;
    for (const QString& c : chunks)
        got.append(int(c.toUcs4().size()));
    QCOMPARE(got, lengths);
    // Joining the chunks must give back the text, so nothing is dropped or added at a break.
    QCOMPARE(chunks.join(QString()), text);
}

// Each row lists checks as card number, fp1 and fp2, followed by the eight figures the statistics
// template should show. In these rows a finger passes only above 40, and -1 is no comparison.
void ReportFillTest::statistics_data()
{
    // checks: card number, fp1, fp2
    QTest::addColumn<QList<QStringList>>("checks");
    QTest::addColumn<QStringList>("figures");  // lbNIDCheck lbNIDFP lbNFPCheck lbNFPPass lbPreFp lbNManCheck lbNManPass lbPreMan
    QTest::newRow("no comparisons") << QList<QStringList>{{"A", "-1", "-1"}}
                                    << QStringList{"1", "0", "0", "0", "0.0%", "0", "0", "0.0%"};
    // A scores 50 and 45 and B scores 30. That makes three checks, two holders compared and three
    // finger comparisons, two of which pass (2/3 = 66.7%). Of the two holders only A passes (1/2 =
    // 50.0%).
    QTest::newRow("three comparisons, two passed")
        << QList<QStringList>{{"A", "50", "-1"}, {"A", "45", "-1"}, {"B", "30", "-1"}}
        << QStringList{"3", "2", "3", "2", "66.7%", "2", "1", "50.0%"};
    // One holder scores 55 and 20. One pass in two comparisons gives 50.0%, yet the holder counts
    // as passed, so 1 of 1 gives 100.0%.
    QTest::newRow("one holder, two checks, one pass")
        << QList<QStringList>{{"A", "55", "-1"}, {"A", "20", "-1"}}
        << QStringList{"2", "1", "2", "1", "50.0%", "1", "1", "100.0%"};
    // The two numbers differ only in the case of the final letter and count as one holder. Scores
    // of 60, 39 and 41 make three comparisons with two passes.
    QTest::newRow("both fingers, case-blind holder")
        << QList<QStringList>{{"11010819900102123X", "60", "39"}, {"11010819900102123x", "-1", "41"}}
        << QStringList{"2", "1", "3", "2", "66.7%", "1", "1", "100.0%"};
    // The fingerprint window shows a finger of 40 at the default level in red: no pass here either.
    QTest::newRow("40 is no pass") << QList<QStringList>{{"A", "40", "40"}, {"B", "41", "-1"}}
                                   << QStringList{"2", "2", "3", "1", "33.3%", "2", "1", "50.0%"};
}

// Fills the statistics template (menu N7) from two holders and the row's checks, then compares the
// figures. lbNIDTotal counts holders, so it stays 2 whatever the checks.
void ReportFillTest::statistics()
{
    QFETCH(QList<QStringList>, checks);
    QFETCH(QStringList, figures);
    Fixture f;
    f.addHolder(QStringLiteral("A"), QStringLiteral("甲"));
    f.addHolder(QStringLiteral("B"), QStringLiteral("乙"));
    for (const QStringList& c : checks)
        f.addCheck(c[0], QStringLiteral("2026-01-01 08:00:00"), c[1].toInt(), c[2].toInt());
    f.menu = QStringLiteral("N7");
    ReportPane& pane = f.makePane();
    pane.PrepareReport();
    QCOMPARE(f.prepared(QStringLiteral("lbNIDTotal")), QStringLiteral("2"));
    const QStringList names = {"lbNIDCheck", "lbNIDFP", "lbNFPCheck", "lbNFPPass", "lbPreFp",
                               "lbNManCheck", "lbNManPass", "lbPreMan"};
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(f.prepared(names[i]), figures[i]);
    // The time the fixed clock gave at preparation.
    QCOMPARE(f.prepared(QStringLiteral("lbDatetime")), QStringLiteral("2026-03-01 09:30:00"));
}

// Shows the pane and prepares a report, then clears the preview. The toolbar must be at the top
// both before and after the clear.
void ReportFillTest::toolBarStaysAtTopWhenPreviewEmptied()
{
    Fixture f;
    f.addHolder(QStringLiteral("11010819900102123X"), QStringLiteral("张三"));
    ReportPane& pane = f.makePane();
    pane.resize(700, 900);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    auto* toolBar = pane.findChild<QToolBar*>();
    QVERIFY(toolBar);
    f.cardNum = QStringLiteral("11010819900102123X");
    pane.PrepareReport();
    // QTRY_COMPARE waits for the layout after preparation to settle.
    QTRY_COMPARE(toolBar->y(), 0);
    pane.ClearPreview();
    // Lets pending layout events run before the position is read.
    QCoreApplication::processEvents();
    QCOMPARE(toolBar->y(), 0);  // not drifting to the middle of the emptied pane
    pane.hide();
}

// Prepares a holder with a long address and two checks, then checks each filled text, the photo
// and the card picture. It also checks the face texts built from a record, and that a second
// holder without checks gets nothing from the first.
void ReportFillTest::holderFill()
{
    Fixture f;
    // 44 characters plus 7 split into lines of 22, 22 and 7, as the Text_Addr check below expects.
    const QString address = QString(22, QChar(u'东')) + QString(22, QChar(u'南')) + QStringLiteral("12号楼3单元");
    f.addHolder(QStringLiteral("11010819900102123X"), QStringLiteral("张三"), address);
    f.addCheck(QStringLiteral("11010819900102123X"), QStringLiteral("2026-02-01 10:00:00"));
    f.addCheck(QStringLiteral("11010819900102123X"), QStringLiteral("2026-02-03 11:00:00"));
    f.addHolder(QStringLiteral("220102198001011234"), QStringLiteral("李四"));
    ReportPane& pane = f.makePane();
    QVERIFY(f.dialogs.shown.isEmpty());

    f.cardNum = QStringLiteral("11010819900102123x");  // the lookup ignores letter case
    // Preparing twice shows that repeated preparation neither appends a second time to
    // Text_LastTime nor changes the other texts.
    pane.PrepareReport();
    pane.PrepareReport();
    // The pane keeps the number as the host gave it, in lower case.
    QCOMPARE(pane.ReportCardNum(), f.cardNum);
    QCOMPARE(f.prepared(QStringLiteral("Text_Name")), QStringLiteral("张三"));
    QCOMPARE(f.prepared(QStringLiteral("Text_Addr")).split(u'\n'),
             (QStringList{QString(22, QChar(u'东')), QString(22, QChar(u'南')), QStringLiteral("12号楼3单元")}));
    QCOMPARE(f.prepared(QStringLiteral("Memo3")), QStringLiteral("验证设备:05-01-20100101-00123456"));
    // Of the two checks, the later one is shown.
    QCOMPARE(f.prepared(QStringLiteral("Memo6")), QStringLiteral("验证时间:2026-02-03 11:00:00"));
    // The caption stays, the latest time follows once, however often the report is prepared.
    QCOMPARE(f.prepared(QStringLiteral("Text_LastTime")), QStringLiteral("最近验证时间：\n2026-02-03 11:00:00"));
    QCOMPARE(f.prepared(QStringLiteral("Text_IssueDate")), QStringLiteral("2010-01-01"));
    QVERIFY(!f.preparedObject(QStringLiteral("Picture_Head"))->picture.isNull());
    // The drawn front differs from the bare template, so a card face was drawn for this holder.
    QVERIFY(pane.cardPictures().bgImage_Front() != pane.cardPictures().FrontTemplate());
    QCOMPARE(pane.frxPreview1()->pageCount(), 1);  // the preview lays out what was prepared

    HolderRecord record;
    record.birthDay = QStringLiteral("1990-01-02");
    record.availabilityBegin = QStringLiteral("2010-01-01");
    record.availabilityEnd = QStringLiteral("2030-01-01");
    const CardFaceTexts texts = ReportFill::cardFaceTexts(record);
    // The birthday splits into year, month and day without leading zeros. The validity joins both
    // dates with dots and a dash.
    QCOMPARE(texts.mid(FaceYear, 3), (QStringList{"1990", "1", "2"}));
    QCOMPARE(texts[FaceValidity], QStringLiteral("2010.01.01-2030.01.01"));
    // Without card type, pass number and issue count, the last three face texts are empty; once
    // set, each passes through unchanged.
    QCOMPARE(texts.mid(FaceCardType), (QStringList{QString(), QString(), QString()}));
    record.cardType = QStringLiteral("J");
    record.passNum = QStringLiteral("H12345678");
    record.issueCount = QStringLiteral("00");
    QCOMPARE(ReportFill::cardFaceTexts(record).mid(FaceCardType),
             (QStringList{QStringLiteral("J"), QStringLiteral("H12345678"), QStringLiteral("00")}));

    // A holder without a check: the template as loaded, never the previous holder's texts.
    f.cardNum = QStringLiteral("220102198001011234");
    // The same pane that just showed the first holder must give an empty name and no photo here.
    pane.PrepareReport();
    QCOMPARE(f.prepared(QStringLiteral("Text_Name")), QString());
    QVERIFY(f.preparedObject(QStringLiteral("Picture_Head"))->picture.isNull());
}

// In these rows, preparation fills the report only when the host window is active or an automatic
// print runs, and never while a photo export runs.
void ReportFillTest::gate_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("autoPrinting");
    QTest::addColumn<bool>("photoExport");
    QTest::addColumn<bool>("filled");
    QTest::newRow("active") << true << false << false << true;
    QTest::newRow("hidden") << false << false << false << false;
    QTest::newRow("hidden, printing automatically") << false << true << false << true;
    QTest::newRow("photo export running") << true << false << true << false;
}

// The gate flags are set after makePane, so only this PrepareReport call sees them.
void ReportFillTest::gate()
{
    QFETCH(bool, active);
    QFETCH(bool, autoPrinting);
    QFETCH(bool, photoExport);
    QFETCH(bool, filled);
    Fixture f;
    f.addHolder(QStringLiteral("A1"), QStringLiteral("王五"));
    f.addCheck(QStringLiteral("A1"), QStringLiteral("2026-02-01 10:00:00"));
    ReportPane& pane = f.makePane();
    f.active = active;
    f.photoExport = photoExport;
    f.cardNum = QStringLiteral("A1");
    f.autoPrinting = autoPrinting;
    pane.PrepareReport();
    QCOMPARE(f.prepared(QStringLiteral("Text_Name")), filled ? QStringLiteral("王五") : QString());
}

// Checks how a row is handled per template when the host reports an English name for it.
void ReportFillTest::foreignerRows()
{
    Fixture f;
    f.addHolder(QStringLiteral("A1"), QStringLiteral("王五"));
    f.addCheck(QStringLiteral("A1"), QStringLiteral("2026-02-01 10:00:00"));
    f.addHolder(QStringLiteral("USA110079120101"), QStringLiteral("约翰"), QString(), QStringLiteral("JOHN SMITH"));
    f.addCheck(QStringLiteral("USA110079120101"), QStringLiteral("2026-02-02 10:00:00"));
    f.menu = QStringLiteral("N7");
    ReportPane& pane = f.makePane();

    f.cardNum = QStringLiteral("USA110079120101");
    f.englishName = QStringLiteral(" JOHN SMITH ");
    pane.PrepareReport();
    // With the statistics template the foreigner row still prepares, counting both holders, and
    // raises no warning.
    QCOMPARE(f.prepared(QStringLiteral("lbNIDTotal")), QStringLiteral("2"));
    QVERIFY(f.dialogs.shown.isEmpty());

    // Another template with the foreigner's row: the warning and an empty preview.
    pane.findChild<QAction*>(QStringLiteral("N3"))->trigger();
    QCOMPARE(f.dialogs.texts(), QStringList{"外国人居留证暂不支持该功能"});
    QCOMPARE(f.dialogs.shown.last().caption, QStringLiteral("警告"));
    QCOMPARE(f.dialogs.shown.last().icon, Dialogs::Icon::Warning);
    QVERIFY(pane.preparedPages().isEmpty());
    QVERIFY(pane.frxPreview1()->isHidden());
    // Each further preparation on that row warns again and leaves the pages empty.
    pane.PrepareReport();
    QCOMPARE(f.dialogs.shown.size(), 2);
    QVERIFY(pane.preparedPages().isEmpty());

    // A resident row afterwards shows its report without choosing the template again.
    f.cardNum = QStringLiteral("A1");
    f.englishName.clear();
    // Preparing for a resident brings the preview back without a new warning and without choosing
    // the template again.
    pane.PrepareReport();
    QCOMPARE(f.prepared(QStringLiteral("Text_Name")), QStringLiteral("王五"));
    QVERIFY(!pane.frxPreview1()->isHidden());
    QCOMPARE(f.dialogs.shown.size(), 2);
}

// Each menu item maps to a template file and to the item marked checked. An unknown item and a
// lower-case one both fall back to N3, so matching is case-sensitive.
void ReportFillTest::templateChoice_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("checked");
    QTest::newRow("N3") << "N3" << "Printefr3.fr3" << "N3";
    QTest::newRow("N5") << "N5" << "Printefr1.fr3" << "N5";
    QTest::newRow("N6") << "N6" << "Printefr2.fr3" << "N6";
    QTest::newRow("N7") << "N7" << "Printefr5.fr3" << "N7";
    QTest::newRow("N9") << "N9" << "Printefr3.fr3" << "N3";
    QTest::newRow("lower case") << "n5" << "Printefr3.fr3" << "N3";
}

// Creates the pane with the stored item, then checks the template path, the checked item, its
// caption and an object the chosen template is expected to hold.
void ReportFillTest::templateChoice()
{
    QFETCH(QString, menu);
    QFETCH(QString, file);
    QFETCH(QString, checked);
    Fixture f;
    f.menu = menu;
    ReportPane& pane = f.makePane();
    QCOMPARE(pane.ReportTemplatePath(), ProgramFolder::file(file));
    QCOMPARE(pane.checkedTemplate(), checked);
    QCOMPARE(pane.findChild<QAction*>(checked)->text(),
             QString::fromUtf8(checked == u"N3"   ? "表格报表"
                               : checked == u"N5" ? "标准报表"
                               : checked == u"N6" ? "证件图片"
                                                  : "统计报表"));
    QVERIFY(pane.frxReport1().FindObject(checked == u"N7" ? QStringLiteral("lbNIDTotal")
                                                          : QStringLiteral("Text_Name")));

    // A menu choice moves the mark, stores the item and asks for a refresh.
    pane.findChild<QAction*>(QStringLiteral("N5"))->trigger();
    QCOMPARE(pane.checkedTemplate(), QStringLiteral("N5"));
    QCOMPARE(f.written, QStringList{"N5"});
    QCOMPARE(pane.ReportTemplatePath(), ProgramFolder::file(QStringLiteral("Printefr1.fr3")));
    // Tag 1 is the value a pending refresh leaves, as delayedRefresh also shows.
    QCOMPARE(pane.timerTag(), 1);
}

// Ten row changes 100 ms apart must not prepare the report while the rows keep changing. Once
// scrolling stops, the timer prepares exactly once, stops and clears its tag.
void ReportFillTest::delayedRefresh()
{
    Fixture f;
    ReportPane& pane = f.makePane();
    const int before = pane.preparations();
    // Ten row changes within a second.
    for (int i = 0; i < 10; ++i) {
        // Each change stamps the host's last scroll time with the current clock before asking for
        // a refresh.
        f.lastScroll = f.clock.now();
        pane.RequestReportRefresh();
        QVERIFY(pane.Timer1().isActive());
        QCOMPARE(pane.timerTag(), 1);
        f.clock.advanceMs(50);
        pane.Timer1Timer();
        f.clock.advanceMs(50);
        pane.Timer1Timer();
    }
    // The ticks 50 and 100 ms after each change fell inside the delay, so nothing was prepared.
    QCOMPARE(pane.preparations(), before);
    f.clock.advanceMs(100);  // 200 ms after the last change
    pane.Timer1Timer();
    // 200 ms after the last change is still too early.
    QCOMPARE(pane.preparations(), before);
    f.clock.advanceMs(100);  // 300 ms
    pane.Timer1Timer();
    // By 300 ms after the last change, one preparation has run.
    QCOMPARE(pane.preparations(), before + 1);
    QVERIFY(!pane.Timer1().isActive());
    QCOMPARE(pane.timerTag(), 0);
    // The pane pauses through the fixture's pause, so the test reads the length without waiting.
    QCOMPARE(f.pause.pauses.last(), 100);
}

// ToolButton1 cycles the zoom mode and shows it as its caption; menu items set fixed factors.
void ReportFillTest::zoomAndButtons()
{
    Fixture f;
    ReportPane& pane = f.makePane();
    auto* zoom = pane.findChild<QToolButton*>(QStringLiteral("ToolButton1"));
    QCOMPARE(zoom->text(), QStringLiteral("ZOOM"));
    QStringList seen;
    // Starting from the caption ZOOM, four clicks show whole page, page width, 100% and then whole
    // page again, so the cycle has three steps.
    for (int i = 0; i < 4; ++i) {
        pane.ToolButton1Click();
        seen.append(zoom->text());
    }
    QCOMPARE(seen, (QStringList{"整页", "页宽", "100%", "整页"}));
    // N201 and N2001 set factors of 0.25 and 2.0, and the first also writes 25% into the zoom
    // button.
    pane.findChild<QAction*>(QStringLiteral("N201"))->trigger();
    QCOMPARE(zoom->text(), QStringLiteral("25%"));
    QCOMPARE(pane.frxPreview1()->zoomFactor(), 0.25);
    pane.findChild<QAction*>(QStringLiteral("N2001"))->trigger();
    QCOMPARE(pane.frxPreview1()->zoomFactor(), 2.0);
    // ToolButton6 starts disabled, and ToolButton5 carries the print caption.
    QVERIFY(!pane.findChild<QToolButton*>(QStringLiteral("ToolButton6"))->isEnabled());
    QCOMPARE(pane.findChild<QToolButton*>(QStringLiteral("ToolButton5"))->text(), QStringLiteral("打 印"));
}

// Prepares a card-picture report and sends it through a prepared file, a PDF, a reopen and a
// picture export, then checks the error messages for bad input.
void ReportFillTest::saveOpenAndExport()
{
    Fixture f;
    f.addHolder(QStringLiteral("A1"), QStringLiteral("王五"));
    f.addCheck(QStringLiteral("A1"), QStringLiteral("2026-02-01 10:00:00"));
    f.menu = QStringLiteral("N6");
    ReportPane& pane = f.makePane();
    f.cardNum = QStringLiteral("A1");
    pane.PrepareReport();
    const QList<ReportPage> prepared = pane.preparedPages();

    // The path has no extension, so the saved file gains .fp3; the second save, to a path ending
    // in .pdf, writes a PDF.
    const QString fp3 = f.dir.filePath(QStringLiteral("saved"));
    f.dialogs.paths.enqueue(fp3);
    pane.ToolButton3Click();
    QVERIFY(QFile::exists(fp3 + QStringLiteral(".fp3")));
    const QString pdf = f.dir.filePath(QStringLiteral("saved.pdf"));
    f.dialogs.paths.enqueue(pdf);
    pane.ToolButton3Click();
    // More than 1000 bytes shows a document was written, not an empty file.
    QVERIFY(QFile(pdf).size() > 1000);
    QCOMPARE(pane.ReportDialogKind(), 0);
    // What a reader of the PDF finds: the holder's name and number as text.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The text check runs only where pdftotext is installed.
    if (!pdftotext.isEmpty()) {
        QProcess text;
        text.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(words.contains(QStringLiteral("王五")) && words.contains(QStringLiteral("A1")), qPrintable(words));
    }

    // Clearing first means the pages compared below can only come from the opened file.
    pane.ClearPreview();
    f.dialogs.paths.enqueue(fp3 + QStringLiteral(".fp3"));
    pane.ToolButton2Click();
    // Both page lists are serialized with the same header, so any difference in objects or texts
    // shows as unequal output.
    QCOMPARE(ReportFile::write(pane.preparedPages(), ReportFile::PreparedHeader),
             ReportFile::write(prepared, ReportFile::PreparedHeader));
    QVERIFY(f.dialogs.shown.isEmpty());

    // The file types the dialogs offer are named in the operator's language.
    QCOMPARE(f.dialogs.fileFilters.size(), 3);
    for (const QString& filters : f.dialogs.fileFilters)
        for (const QString& type : filters.split(QStringLiteral(";;")))
            QVERIFY2(type.section(u'(', 0, 0).contains(QRegularExpression(QStringLiteral("\\p{Han}"))), qPrintable(type));

    // A file that is no prepared report, or cannot be read, is refused with its reason.
    QFile junk(f.dir.filePath(QStringLiteral("junk.fp3")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("garbage\n");
    junk.close();
    // A file whose first line is not key = value is refused, with the parser's reason after the
    // localized prefix.
    f.dialogs.paths.enqueue(junk.fileName());
    pane.ToolButton2Click();
    QCOMPARE(f.dialogs.texts(), QStringList{"报表文件格式不正确：line 1: expected key = value"});
    QCOMPARE(f.dialogs.shown.last().icon, Dialogs::Icon::Warning);
    // A path that does not exist gives the cannot-open message with its reason appended.
    f.dialogs.paths.enqueue(f.dir.filePath(QStringLiteral("missing.fp3")));
    pane.ToolButton2Click();
    QVERIFY(f.dialogs.texts().last().startsWith(QStringLiteral("报表文件打不开：")));

    // A save that cannot be written is told in words the operator reads.
    for (const QString& name : {QStringLiteral("gone/saved"), QStringLiteral("gone/saved.pdf")}) {
        // The gone folder is never created, so both the prepared-file save and the PDF save fail
        // and name the folder.
        f.dialogs.paths.enqueue(f.dir.filePath(name));
        pane.ToolButton3Click();
        QVERIFY2(f.dialogs.texts().last().startsWith(QStringLiteral("保存失败：文件夹")), qPrintable(f.dialogs.texts().last()));
    }

    // 导出图片 names the picture after the card number of the last preparation.
    f.dialogs.paths.enqueue(f.dir.path());
    pane.ToolButton15Click();
    QCOMPARE(f.dialogs.fileDialogs.last(), QStringLiteral("请指定文件夹"));
    QCOMPARE(QImage(f.dir.filePath(QStringLiteral("A1.bmp"))).size(), QSize(606, 774));
    pane.ToolButton15Click();  // cancelled: nothing happens
    f.englishName = QStringLiteral("JOHN");
    const int dialogsBefore = int(f.dialogs.fileDialogs.size());
    // With an English name reported, the export stops before asking for a folder and shows the
    // foreigner warning.
    pane.ToolButton15Click();
    QCOMPARE(f.dialogs.fileDialogs.size(), dialogsBefore);
    QCOMPARE(f.dialogs.texts().last(), QStringLiteral("外国人居留证暂不支持该功能"));
}

// The first manual print asks for a dialog; after an automatic print, the print button prints
// without one.
void ReportFillTest::automaticPrint()
{
    Fixture f;
    f.addHolder(QStringLiteral("A1"), QStringLiteral("王五"));
    f.addCheck(QStringLiteral("A1"), QStringLiteral("2026-02-01 10:00:00"));
    ReportPane& pane = f.makePane();
    f.active = false;
    f.cardNum = QStringLiteral("A1");

    pane.ToolButton5Click();
    QCOMPARE(f.prints, QList<bool>{true});  // the print dialog, until an automatic print

    f.autoPrinting = true;
    // autoPrinting is on only around the call, so the inactive pane still passes the gate.
    pane.PrintAutomatically();
    f.autoPrinting = false;
    QCOMPARE(f.prints, (QList<bool>{true, false}));
    QCOMPARE(f.prepared(QStringLiteral("Text_Name")), QStringLiteral("王五"));
    // The automatic path pauses 300 ms, recorded by the fixture's pause instead of waiting.
    QCOMPARE(f.pause.pauses.last(), 300);

    pane.ToolButton5Click();
    QCOMPARE(f.prints, (QList<bool>{true, false, false}));
    // printPages recorded the dialog kind during each print: 5 for the two button prints, 0 for
    // the automatic one, and 0 again once printing ends.
    QCOMPARE(f.dialogKinds, (QList<int>{5, 0, 5}));
    QCOMPARE(pane.ReportDialogKind(), 0);
}

// With the printer check answering false, manual and automatic prints both warn and print nothing.
// The button still asks for a dialog afterwards, and a printer that refuses the pages gets its own
// message.
void ReportFillTest::printingWithoutPrinter()
{
    Fixture f;
    f.addHolder(QStringLiteral("A1"), QStringLiteral("王五"));
    f.addCheck(QStringLiteral("A1"), QStringLiteral("2026-02-01 10:00:00"));
    ReportPane& pane = f.makePane();
    f.active = false;
    f.cardNum = QStringLiteral("A1");
    f.printerThere = false;
    const QString noPrinter = QStringLiteral("打印失败：没有可用的打印机，请安装打印机并设为默认打印机后再打印！");

    pane.ToolButton5Click();
    QCOMPARE(f.dialogs.texts(), QStringList{noPrinter});
    QCOMPARE(f.dialogs.shown.last().icon, Dialogs::Icon::Warning);
    QVERIFY(f.prints.isEmpty());

    // A failed automatic print leaves the print button offering the print dialog.
    f.autoPrinting = true;
    // PrintAutomatically reports the failure by returning false and also shows the warning.
    QVERIFY(!pane.PrintAutomatically());
    f.autoPrinting = false;
    QCOMPARE(f.dialogs.texts(), (QStringList{noPrinter, noPrinter}));
    QVERIFY(f.prints.isEmpty());
    f.printerThere = true;
    // The failed automatic print did not switch the button to printing without a dialog, so this
    // print asks for one.
    pane.ToolButton5Click();
    QCOMPARE(f.prints, QList<bool>{true});
    QCOMPARE(f.dialogs.shown.size(), 2);

    // A printer that refuses the pages is told too.
    auto recorder = pane.printPages;
    pane.printPages = [](const QList<ReportPage>&, bool) { return false; };
    pane.ToolButton5Click();
    QCOMPARE(f.dialogs.texts().last(), QStringLiteral("打印失败：打印机不能打印，请检查打印机后再打印！"));
    pane.printPages = recorder;

    // On a machine without any printer the pane's own check finds none.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        // This branch runs only where no printer is installed; there the pane's own check must
        // refuse both with and without a dialog.
        QVERIFY(!f.systemPrinterReady(false));
        QVERIFY(!f.systemPrinterReady(true));
    }
}

// Rows vary the foreigner flag, the row's number, the printer and a data-set open error, and give
// the expected number of prints and the status text.
void ReportFillTest::automaticPrintHandler_data()
{
    QTest::addColumn<bool>("foreigner");
    QTest::addColumn<QString>("cardNumber");
    QTest::addColumn<bool>("printerThere");
    QTest::addColumn<int>("prints");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("openError");  // the holder's data set does not open
    // The lower-case number still reaches the stored holder, because moveToHolder below compares
    // without regard to case.
    QTest::newRow("resident") << false << "a1" << true << 1 << QString() << QString();
    QTest::newRow("resident, no printer") << false << "a1" << false << 0 << "打印失败，本卡未打印！" << QString();
    QTest::newRow("foreigner") << true << "USA110079120101" << true << 0 << "外国人居留证暂不支持打印"
                               << QString();
    // There is no stored row, so the move fails without an error: nothing prints and no status or
    // error is shown.
    QTest::newRow("no stored row") << false << "B2" << true << 0 << QString() << QString();
    // The open error text comes back through moveToHolder and must be shown once.
    QTest::newRow("data set not opened") << false << "a1" << true << 0 << QString() << "database is locked";
}

// Runs AutoPrint::handle with its steps wired to locals and the fixture. It then checks prints,
// status and errors, and that automatic printing is switched off again in every row.
void ReportFillTest::automaticPrintHandler()
{
    QFETCH(bool, foreigner);
    QFETCH(QString, cardNumber);
    QFETCH(bool, printerThere);
    QFETCH(int, prints);
    QFETCH(QString, status);
    QFETCH(QString, openError);
    Fixture f;
    f.printerThere = printerThere;
    f.addHolder(QStringLiteral("A1"), QStringLiteral("王五"));
    f.addCheck(QStringLiteral("A1"), QStringLiteral("2026-02-01 10:00:00"));
    ReportPane& pane = f.makePane();
    f.active = false;

    QString statusText;
    QStringList moves;
    AutoPrint::Steps steps;
    steps.lastCardForeigner = [&] { return foreigner; };
    steps.setStatusText = [&](const QString& text) { statusText = text; };
    steps.cardNumber = [&] { return cardNumber; };
    QStringList errors;
    steps.showError = [&](const QString& text) { errors.append(text); };
    // Records every move and fails with the row's error when one is set. Any number but A1 fails
    // without an error; otherwise A1 becomes the shown card.
    steps.moveToHolder = [&](const QString& number, QString* error) {
        moves.append(number);
        if (!openError.isEmpty()) {
            *error = openError;
            return false;
        }
        if (number.compare(QStringLiteral("A1"), Qt::CaseInsensitive) != 0)
            return false;
        f.cardNum = QStringLiteral("A1");  // the row handler shows the holder in the detail panel
        return true;
    };
    // handle must leave this false, which the QVERIFY below checks for every row.
    steps.setAutoPrinting = [&](bool on) { f.autoPrinting = on; };
    f.autoPrinting = true;  // set by the polling loop before it posts the message
    AutoPrint::handle(pane, AutoPrint::WParam, steps);
    QCOMPARE(f.prints.size(), prints);
    QCOMPARE(statusText, status);
    QVERIFY(!f.autoPrinting);
    // A foreigner's card is refused before any move to the holder.
    QCOMPARE(moves.isEmpty(), foreigner);
    QCOMPARE(errors, openError.isEmpty() ? QStringList() : QStringList{openError});
    if (prints)
        QCOMPARE(f.prepared(QStringLiteral("Text_Name")), QStringLiteral("王五"));
}

namespace {
// Every object the masking touches, and nothing else, in one small template.
const char MaskTemplate[] = "[Page]\nSize = A4\n"
                            "[Text Text_Name]\nRect = 0 0 100 8\n"
                            "[Text Text_Num]\nRect = 0 10 100 8\n"
                            "[Text Text_Addr]\nRect = 0 20 150 16\n"
                            "[Text Text_NewAddr]\nRect = 0 40 150 16\n"
                            "[Picture Picture_Front]\nRect = 0 60 86 54\n"
                            "[Picture Picture_Back]\nRect = 0 120 86 54\n";

// Converts to one format so images compare pixel by pixel whatever format each was produced in.
QImage rgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB888);
}

// Finds an object by exact name in pages taken from an output rather than from the pane's
// preparation.
const ReportObject* objectIn(const QList<ReportPage>& pages, const QString& name)
{
    for (const ReportPage& page : pages)
        for (const ReportObject& o : page.objects)
            if (o.name == name)
                return &o;
    return nullptr;
}
}  // namespace

// Each output path runs once with masking on and once with it off.
void ReportFillTest::maskedOutputs_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("mask");
    for (const char* output : {"print", "automatic print", "prepared file", "PDF", "card picture"}) {
        QTest::addRow("%s, masked", output) << output << true;
        QTest::addRow("%s, switch off", output) << output << false;
    }
}

// Replaces the default template with a small one holding just the masked objects and prepares one
// holder with a long address and a new address. It then sends the report through one output and
// compares what left with the masked or full texts and card faces.
void ReportFillTest::maskedOutputs()
{
    QFETCH(QString, output);
    QFETCH(bool, mask);
    const QString number = QStringLiteral("11010819900102123X");
    const QString address = QStringLiteral("北京市海淀区复兴路十二号院三号楼二单元五〇一室");  // two lines
    const QString newAddress = QStringLiteral("广西壮族自治区南宁市青秀区民族大道100号");
    Fixture f;
    {
        // The default menu N3 loads Printefr3.fr3, so overwriting it makes the pane use
        // MaskTemplate.
        QFile t(f.dir.filePath(QStringLiteral("Printefr3.fr3")));
        QVERIFY(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
        t.write(MaskTemplate);
    }
    f.addHolder(number, QStringLiteral("张三"), address);
    QSqlQuery q(QSqlDatabase::database(Connection));
    // The holder is the only citizen row, so the update sets the new address for that holder
    // alone.
    QVERIFY(q.exec(QStringLiteral("UPDATE citizen SET NewAddress = '%1'").arg(newAddress)));
    f.addCheck(number, QStringLiteral("2026-02-01 10:00:00"));
    f.mask = mask;
    ReportPane& pane = f.makePane();
    f.cardNum = number;
    pane.PrepareReport();

    // Masked, the number keeps its first six and last four characters, with eight stars between.
    const QString shownNumber = mask ? QStringLiteral("110108********123X") : number;
    const QStringList shownAddress =
        mask ? QStringList{"北京市海淀区"} : QStringList{address.left(22), address.mid(22)};
    const QStringList shownNewAddress = mask ? QStringList{"广西壮族自治区南宁市青秀区"} : QStringList{newAddress};
    // The faces drawn from exactly these texts, and the full ones the preview keeps.
    HolderRecord record;
    QVERIFY(RecordSource::ofConnection(Connection).latestCheck(number, &record));
    // Draws both card faces from the stored record with the given number and address, as a pixel
    // reference.
    auto faces = [&](const QString& num, const QString& addr) {
        HolderRecord r = record;
        r.cardNum = num;
        r.address = addr;
        CardPictures pictures;
        pictures.draw(ReportFill::photoFromBlob(r.photo), ReportFill::cardFaceTexts(r));
        return pictures;
    };
    // expected follows the texts that should leave the program; full is the unmasked drawing the
    // preview keeps.
    const CardPictures expected = faces(shownNumber, mask ? QStringLiteral("北京市海淀区") : address);
    const CardPictures full = faces(number, address);

    QList<ReportPage> pages;
    if (output == u"print") {
        pane.ToolButton5Click();
        pages = f.printed;
    } else if (output == u"automatic print") {
        f.active = false;
        f.autoPrinting = true;
        QVERIFY(pane.PrintAutomatically());
        pages = f.printed;
    } else if (output == u"prepared file") {
        f.dialogs.paths.enqueue(f.dir.filePath(QStringLiteral("saved.fp3")));
        pane.ToolButton3Click();
        // The file name offered to the operator is the shown number, masked when masking is on.
        QCOMPARE(f.dialogs.proposedNames.last(), shownNumber);
        QString error;
        QVERIFY2(ReportFile::read(f.dir.filePath(QStringLiteral("saved.fp3")), &pages, &error), qPrintable(error));
    } else if (output == u"PDF") {
        const QString pdf = f.dir.filePath(QStringLiteral("saved.pdf"));
        f.dialogs.paths.enqueue(pdf);
        pane.ToolButton3Click();
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QProcess text;
        text.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        const QString words =
            QString::fromUtf8(text.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
        // (pdftotext gives the number's digits as no text: its stars and the addresses tell.)
        QVERIFY2(words.contains(QStringLiteral("北京市海淀区")), qPrintable(words));
        // Stars appear only when masked, and the dropped parts of both addresses only when not.
        QCOMPARE(words.contains(QStringLiteral("********")), mask);
        QCOMPARE(words.contains(QStringLiteral("复兴路")), !mask);
        QCOMPARE(words.contains(QStringLiteral("100号")), !mask);
    } else {
        f.dialogs.paths.enqueue(f.dir.path());
        pane.ToolButton15Click();
        const QImage exported(f.dir.filePath(shownNumber + QStringLiteral(".bmp")));
        QCOMPARE(rgb(exported), rgb(expected.bothFaces()));
        // The export matches the masked drawing, and it differs from the full one exactly when
        // masking is on.
        QCOMPARE(rgb(exported) == rgb(full.bothFaces()), !mask);
    }
    // PDF and picture exports leave no pages to inspect here; every other output must carry the
    // shown texts and faces.
    if (output != u"PDF" && output != u"card picture") {
        QCOMPARE(objectIn(pages, QStringLiteral("Text_Name"))->text(), QStringLiteral("张三"));
        QCOMPARE(objectIn(pages, QStringLiteral("Text_Num"))->text(), shownNumber);
        QCOMPARE(objectIn(pages, QStringLiteral("Text_Addr"))->lines, shownAddress);
        QCOMPARE(objectIn(pages, QStringLiteral("Text_NewAddr"))->lines, shownNewAddress);
        QCOMPARE(rgb(objectIn(pages, QStringLiteral("Picture_Front"))->picture), rgb(expected.bgImage_Front()));
        QCOMPARE(rgb(objectIn(pages, QStringLiteral("Picture_Back"))->picture), rgb(expected.bgImage_Back()));
    }
    // The preview in the query window keeps the full data whatever leaves.
    QCOMPARE(f.prepared(QStringLiteral("Text_Num")), number);
    // The preview's front face stays the full drawing.
    QCOMPARE(rgb(f.preparedObject(QStringLiteral("Picture_Front"))->picture), rgb(full.bgImage_Front()));
}
