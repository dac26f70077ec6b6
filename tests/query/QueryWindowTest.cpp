// The query window over a real SQLite file, offscreen.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QWheelEvent>

#include <memory>

#include "Clock.h"
#include "Gbk.h"
#include "QueryFixture.h"
#include "QueryTests.h"
#include "TFDlgSee.h"
#include "ui/TextFit.h"

#include <QHeaderView>
#include <QToolBar>
#include <QToolButton>
#include "TFreport.h"

namespace {

// Both are rebuilt for each test: init makes a completed fixture, each test makes its own window,
// and cleanup drops them.
std::unique_ptr<QueryFixture> g_db;
std::unique_ptr<TFreport> g_window;
// Installed by init as the program clock, so every "today" the window and dialog compute is
// 2026-12-11, for example the dialog's default check range of 00:00:00 to 23:59:59 of that day.
FixedClock g_clock(QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0)));

// Resizes to 1000 by 760 and waits for activation, since rowHandlerGate shows that an inactive
// window leaves its holder texts unchanged on row moves; failing to activate only warns.
TFreport* openWindow()
{
    g_window = std::make_unique<TFreport>(RecordSource::ofConnection(QString::fromLatin1(QueryFixture::Connection)));
    g_window->resize(1000, 760);
    g_window->show();
    g_window->activateWindow();
    if (!QTest::qWaitForWindowActive(g_window.get()))
        qWarning("query window did not become active");
    return g_window.get();
}

QTableView* grid(const char* name)
{
    // Looks a grid up by object name and returns null for an unknown name.
    return g_window->findChild<QTableView*>(QString::fromLatin1(name));
}

QLabel* label(const char* name)
{
    return g_window->findChild<QLabel*>(QString::fromLatin1(name));
}

QString title(int column)
{
    // Header text of DBGrid1, including any △ or ▽ sort mark.
    return grid("DBGrid1")->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QStringList titles()
{
    QStringList t;
    for (int c = 0; c < grid("DBGrid1")->model()->columnCount(); ++c)
        t.append(title(c));
    return t;
}

QStringList shownNames()
{
    // Reads names from the IDSet data set rather than the view, so the list follows that set's
    // current sort and filter.
    QStringList names;
    QueryDataSet* ids = g_window->IDSet();
    for (int row = 0; row < ids->recordCount(); ++row)
        names.append(ids->value(row, QStringLiteral("Name")).toString());
    return names;
}

void moveTo(const QString& number)
{
    // A QVERIFY in a helper returns only from the helper: a failed locate is recorded, but the
    // calling test goes on running.
    QVERIFY(g_window->IDSet()->locate(QStringLiteral("IDCardNum"), number));
}

// Column indices in DBGrid1's model: 0 is titled 姓名 and 5 出生.
const int NameColumn = 0;
const int BirthColumn = 5;

}  // namespace

void QueryWindowTest::init()
{
    Clock::install(&g_clock);
    // A completed file for every test function and every data row; a test needing another kind
    // resets it first.
    g_db = std::make_unique<QueryFixture>();
}

void QueryWindowTest::cleanup()
{
    // The window goes first because its data sets read through the fixture's connection, which the
    // fixture's destructor removes; the clock is uninstalled last.
    g_window.reset();
    g_db.reset();
    Clock::install(nullptr);
}

void QueryWindowTest::holderListIsCappedAndCountsWholeTable_data()
{
    QTest::addColumn<bool>("completed");
    QTest::newRow("file with the holder counter") << true;
    QTest::newRow("older file, counted") << false;
}

void QueryWindowTest::holderListIsCappedAndCountsWholeTable()
{
    QFETCH(bool, completed);
    // The fixture from init must be destroyed first, because the new one registers the same
    // connection name.
    g_db.reset();  // one connection name at a time
    g_db = std::make_unique<QueryFixture>(completed);
    // 45 holders against a 30-row list: the grid shows 30 rows while the status counts the whole
    // table, both with and without the start-up additions.
    g_db->addNumbered(45);
    // Holder 001 gets two checks and 045 gets one. With 001 as the first and current row, the
    // current count is 2 and the total is 3.
    g_db->addCheck(QStringLiteral("110101198001010001"), QStringLiteral("2026-12-10 09:00:00"));
    g_db->addCheck(QStringLiteral("110101198001010001"), QStringLiteral("2026-12-11 09:00:00"));
    g_db->addCheck(QStringLiteral("110101198001010045"), QStringLiteral("2026-12-11 09:30:00"));
    openWindow();
    QCOMPARE(grid("DBGrid1")->model()->rowCount(), 30);
    QCOMPARE(g_window->statusText(1), QStringLiteral("身份证数：45"));
    QCOMPARE(g_window->statusText(2), QStringLiteral("当前验证次数：2"));
    QCOMPARE(g_window->statusText(3), QStringLiteral("验证总次数：3"));
    // newest check first
    QCOMPARE(g_window->TimeSet()->value(0, QStringLiteral("CardTime")).toString(),
             QStringLiteral("2026-12-11 09:00:00"));
    // Only the label at the start is checked; the text after it is not.
    QVERIFY(g_window->statusText(0).startsWith(QStringLiteral("初次编号户口所在地：")));
}

void QueryWindowTest::emptyDatabase()
{
    openWindow();
    QCOMPARE(grid("DBGrid1")->model()->rowCount(), 0);
    QCOMPARE(g_window->statusText(1), QStringLiteral("身份证数：0"));
    // Every card label stays empty and the photo label hidden when there is no row.
    for (const char* name : {"sName", "sSex", "sFolk", "sBirthday", "sAddress", "sIDNumber"})
        QVERIFY2(label(name)->text().isEmpty(), name);
    QVERIFY(label("Image2")->isHidden());
}

void QueryWindowTest::titleClicksAlternateDirection()
{
    Holder a = makeHolder(QStringLiteral("110101199001010011"), QStringLiteral("张三"));
    a.birth = QStringLiteral("1990-01-01");
    Holder b = makeHolder(QStringLiteral("110101197001010012"), QStringLiteral("李四"));
    b.birth = QStringLiteral("1970-01-01");
    Holder c = makeHolder(QStringLiteral("110101198001010013"), QStringLiteral("王五"));
    c.birth = QStringLiteral("1980-01-01");
    // Inserted as b, a, c, so the stored order 李四, 张三, 王五 differs from both sorted orders.
    for (const Holder& h : {b, a, c})
        g_db->addHolder(h);
    QSqlDatabase db = g_db->db();
    CardStore::EnsureSchema(db);  // the file opened again: the rows get their name keys
    openWindow();

    // pinyin order: li, wang, zhang
    const QStringList ascending = {QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("张三")};
    const QStringList descending = {QStringLiteral("张三"), QStringLiteral("王五"), QStringLiteral("李四")};
    // Three clicks on the same title alternate ascending, descending and ascending, and the △ or ▽
    // mark follows.
    g_window->DBGrid1TitleClick(NameColumn);
    QCOMPARE(shownNames(), ascending);
    QCOMPARE(title(NameColumn), QStringLiteral("姓名△"));
    g_window->DBGrid1TitleClick(NameColumn);
    QCOMPARE(shownNames(), descending);
    QCOMPARE(title(NameColumn), QStringLiteral("姓名▽"));
    g_window->DBGrid1TitleClick(NameColumn);
    QCOMPARE(shownNames(), ascending);
    QCOMPARE(title(NameColumn), QStringLiteral("姓名△"));

    // the next click sorts descending whatever column it hits, and the mark moves there
    g_window->DBGrid1TitleClick(BirthColumn);
    // Birthdays 1990, 1980 and 1970 in descending order give 张三, 王五, 李四.
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("张三"), QStringLiteral("王五"), QStringLiteral("李四")}));
    QCOMPARE(title(BirthColumn), QStringLiteral("出生▽"));
    QCOMPARE(title(NameColumn), QStringLiteral("姓名"));
    QCOMPARE(g_window->SortColumn(), BirthColumn);
    // the row handler followed the new first row
    QCOMPARE(label("sName")->text(), QStringLiteral("张三"));
}

void QueryWindowTest::namesSortInPinyinOrder_data()
{
    QTest::addColumn<QString>("before");
    // Each row's statements run between two EnsureSchema calls. The second call must rebuild keys
    // that are stale (card number bytes under version 'old') or NULL, so the sort still follows
    // pinyin.
    QTest::newRow("rows written before the file was opened") << QString();
    QTest::newRow("keys of another collation version")
        << QStringLiteral("UPDATE citizen SET NameKey = CAST(IDCardNum AS BLOB); UPDATE NameOrder SET version = 'old'");
    QTest::newRow("keys lost") << QStringLiteral("UPDATE citizen SET NameKey = NULL");
}

void QueryWindowTest::namesSortInPinyinOrder()
{
    QFETCH(QString, before);
    // a, chen, chen (陈 before 陈红), feng, li, wang, zhang, zhao; the code points of 冯 and 张 are the smallest
    const QStringList pinyin = {QStringLiteral("阿依古丽"), QStringLiteral("陈"), QStringLiteral("陈红"),
                                QStringLiteral("冯伟"), QStringLiteral("李娜"), QStringLiteral("王芳"),
                                QStringLiteral("张伟"), QStringLiteral("赵敏")};
    // Inserted out of order: each card number ends with the name's index in the pinyin list, so
    // the stored order 张伟, 冯伟, 阿依古丽 and so on matches no sort.
    const QList<int> insertOrder = {6, 3, 0, 7, 2, 4, 1, 5};
    for (int i : insertOrder)
        g_db->addHolder(makeHolder(QStringLiteral("1101011980010100%1").arg(i, 2, 10, QLatin1Char('0')), pinyin.at(i)));
    QSqlDatabase db = g_db->db();
    CardStore::EnsureSchema(db);
    // Statements in the data are separated by "; ", and an empty string yields none.
    for (const QString& statement : before.split(QStringLiteral("; "), Qt::SkipEmptyParts))
        QVERIFY(QSqlQuery(db).exec(statement));
    CardStore::EnsureSchema(db);
    openWindow();

    // One click sorts ascending and the next descending; each result is compared against the whole
    // list or its reverse.
    g_window->DBGrid1TitleClick(NameColumn);
    QCOMPARE(shownNames(), pinyin);
    g_window->DBGrid1TitleClick(NameColumn);
    QStringList reversed = pinyin;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(shownNames(), reversed);
}

void QueryWindowTest::fileWithoutNameKeysSortsByName()
{
    // a backup made by an older version: no key column
    g_db->addHolder(makeHolder(QStringLiteral("110101198001010091"), QStringLiteral("陈红")));
    g_db->addHolder(makeHolder(QStringLiteral("110101198001010092"), QStringLiteral("张伟")));
    g_db->addHolder(makeHolder(QStringLiteral("110101198001010093"), QStringLiteral("冯伟")));
    QSqlDatabase db = g_db->db();
    // The index goes first because SQLite refuses to drop a column that an index uses.
    for (const char* sql : {"DROP INDEX IF EXISTS citizen_NameKey", "ALTER TABLE citizen DROP COLUMN NameKey"})
        QVERIFY2(QSqlQuery(db).exec(QString::fromLatin1(sql)), sql);
    openWindow();
    g_window->DBGrid1TitleClick(NameColumn);
    // Without keys the name text is compared as it is. 冯 and 张 have smaller code points than 陈,
    // hence 冯伟, 张伟, 陈红 rather than pinyin order.
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("冯伟"), QStringLiteral("张伟"), QStringLiteral("陈红")}));
    QCOMPARE(title(NameColumn), QStringLiteral("姓名△"));
    g_window->DBGrid1TitleClick(NameColumn);
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("陈红"), QStringLiteral("张伟"), QStringLiteral("冯伟")}));
}

void QueryWindowTest::showAllRemovesMark()
{
    // stored in an order that neither the birthday nor the name or card number sorts
    const QStringList stored = {QStringLiteral("1990-05-05"), QStringLiteral("1970-01-01"), QStringLiteral("1980-03-03")};
    for (int i = 0; i < stored.size(); ++i) {
        // i = 0 stores 110101198001010003, 甲3, born 1990-05-05; i = 2 stores 110101198001010001,
        // 甲1, born 1980-03-03.
        Holder h = makeHolder(QStringLiteral("11010119800101000%1").arg(3 - i), QStringLiteral("甲%1").arg(3 - i));
        h.birth = stored.at(i);
        g_db->addHolder(h);
    }
    openWindow();
    auto births = [] {
        QStringList shown;
        for (int row = 0; row < g_window->IDSet()->recordCount(); ++row)
            shown.append(g_window->IDSet()->value(row, QStringLiteral("BirthDay")).toString());
        return shown;
    };
    const QStringList plain = titles();
    g_window->DBGrid1TitleClick(NameColumn);
    // The name click sorts ascending, and the birth click, being the next click, sorts descending.
    // Show-all must then drop both the mark and the order.
    g_window->DBGrid1TitleClick(BirthColumn);
    g_window->ToolButton8Click();
    QCOMPARE(titles(), plain);
    QCOMPARE(births(), stored);  // unsorted again: the stored order
    // After show-all the first click sorts ascending again, giving 1970, 1980, 1990.
    g_window->DBGrid1TitleClick(BirthColumn);
    QCOMPARE(title(BirthColumn), QStringLiteral("出生△"));
    QStringList ascending = stored;
    ascending.sort();
    QCOMPARE(births(), ascending);
}

void QueryWindowTest::residentAndForeignerLayouts()
{
    Holder resident = makeHolder(QStringLiteral("110101198001010021"), QStringLiteral("赵六"));
    // Blanks only, so it counts as no English name and the resident layout is used.
    resident.englishName = QStringLiteral("   ");
    resident.birth = QStringLiteral("1980-03-04");
    Holder foreigner = makeHolder(QStringLiteral("CAN110075063001"), QStringLiteral("史密斯"));
    foreigner.sex = QStringLiteral("男/M");
    foreigner.folk.clear();
    foreigner.address.clear();
    foreigner.englishName = QStringLiteral("SMITH JOHN");
    foreigner.nation = QStringLiteral("加拿大/CAN");
    foreigner.birth = QStringLiteral("1975-06-30");
    foreigner.begin = QStringLiteral("2015-03-01");
    // The validity end is text, not a date, and must be shown as given.
    foreigner.end = QStringLiteral("长期");
    g_db->addHolder(resident);
    g_db->addHolder(foreigner);
    openWindow();

    // blank-only English name: resident layout
    QVERIFY(label("sName")->isVisible());
    QVERIFY(!label("lblFchineseName")->isVisible());
    QVERIFY(!label("imgForeigner")->isVisible());
    QCOMPARE(label("sName")->text(), QStringLiteral("赵六"));
    // The stored 1980-03-04 is rewritten with 年, 月 and 日.
    QCOMPARE(label("sBirthday")->text(), QStringLiteral("1980年03月04日"));
    QCOMPARE(label("sIDNumber")->text(), resident.number);
    // This splitter cuts after three characters. IDSetAfterScroll reruns the row handler so the
    // new splitter is applied, and its parts are joined with a line break.
    g_window->setAddressSplitter([](const QString& a) { return QStringList{a.left(3), a.mid(3)}; });
    g_window->IDSetAfterScroll();
    QCOMPARE(label("sAddress")->text(), QStringLiteral("北京市\n东城区景山前街4号"));

    moveTo(foreigner.number);
    QVERIFY(!label("sName")->isVisible());
    QVERIFY(!label("Image1")->isVisible());
    QVERIFY(label("imgForeigner")->isVisible());
    QCOMPARE(label("lblFchineseName")->text(), QStringLiteral("史密斯"));
    QCOMPARE(label("lblFenglishName")->text(), QStringLiteral("SMITH JOHN"));
    QCOMPARE(label("lblFSex")->text(), QStringLiteral("男/M"));
    QCOMPARE(label("lblFNational")->text(), QStringLiteral("加拿大/CAN"));
    QCOMPARE(label("lblFCardNo")->text(), foreigner.number);
    // Foreign dates use dots instead, and the validity shows begin and end joined by a hyphen.
    QCOMPARE(label("lblFBirth")->text(), QStringLiteral("1975.06.30"));
    QCOMPARE(label("lblFValidyDate")->text(), QStringLiteral("2015.03.01-长期"));
    QCOMPARE(g_window->statusText(0), QString());

    // the next showing hides and empties the foreigner's texts again
    g_window->hide();
    g_window->show();
    QVERIFY(label("lblFchineseName")->text().isEmpty());
    QVERIFY(label("lblFchineseName")->isHidden());
}

// With the fonts of this machine, at the window's default size: every toolbar button shows (none
// behind the toolbar's extension arrow), every grid cell and title shows whole, and so does every
// text of the card picture below the grids, for the longest realistic holders.
void QueryWindowTest::permitLayout()
{
    Holder permit = makeHolder(QStringLiteral("810000199003070023"), QStringLiteral("陈家明"));
    permit.folk.clear();
    // cardType J with the folk cleared selects the permit texts on the resident layout.
    permit.cardType = QStringLiteral("J");
    permit.passNum = QStringLiteral("H12345678");
    permit.issueCount = QStringLiteral("01");
    Holder resident = makeHolder(QStringLiteral("110101198001010021"), QStringLiteral("赵六"));
    g_db->addHolder(permit);
    g_db->addHolder(resident);
    openWindow();

    // The resident layout with the permit's title, pass number and issue count along the top.
    moveTo(permit.number);
    QVERIFY(label("sName")->isVisible());
    QVERIFY(!label("imgForeigner")->isVisible());
    QCOMPARE(label("sName")->text(), QStringLiteral("陈家明"));
    QCOMPARE(label("sFolk")->text(), QString());
    QCOMPARE(label("sPermitTitle")->text(), QStringLiteral("港澳台居民居住证"));
    QCOMPARE(label("sPassNum")->text(), QStringLiteral("通行证号码 H12345678"));
    QCOMPARE(label("sIssueCount")->text(), QStringLiteral("签发次数 01"));
    for (const char* name : {"sPermitTitle", "sPassNum", "sIssueCount"}) {
        QVERIFY2(label(name)->isVisible(), name);
        QVERIFY2(TextFit::fits(label(name), label(name)->text()), name);
    }
    // The data set carries the new columns, so the XML record set does too.
    QVERIFY(g_window->IDSet()->fieldNames().contains(QStringLiteral("PassNum")));
    QCOMPARE(g_window->IDSet()->value(QStringLiteral("CardType")).toString(), QStringLiteral("J"));
    // When IDVERA_SHOT_DIR is set, a picture of the window is saved there; otherwise nothing is
    // written.
    const QString shots = qEnvironmentVariable("IDVERA_SHOT_DIR");
    if (!shots.isEmpty())
        g_window->grab().save(shots + QStringLiteral("/query-window-permit.png"));

    moveTo(resident.number);
    // Moving to an ordinary resident hides the three permit labels again.
    for (const char* name : {"sPermitTitle", "sPassNum", "sIssueCount"})
        QVERIFY2(!label(name)->isVisible(), name);
}

void QueryWindowTest::everyTextShowsWholeAtDefaultSize()
{
    Holder resident = makeHolder(QStringLiteral("440883200008080808"), QStringLiteral("买买提江·阿不都热合曼·艾合买提"));
    resident.folk = QStringLiteral("柯尔克孜");
    resident.birth = QStringLiteral("2000-08-08");
    resident.address = QStringLiteral("新疆维吾尔自治区伊犁哈萨克自治州察布查尔锡伯自治县孙扎齐牛录镇团结路一二三号");
    Holder foreigner = makeHolder(QStringLiteral("MYS440008080808"), QStringLiteral("沃尔夫施莱格尔施泰因豪森马克"));
    foreigner.sex = QStringLiteral("女/F");
    foreigner.folk.clear();
    foreigner.address.clear();
    foreigner.englishName = QStringLiteral("WOLFESCHLEGELSTEINHAUSEN, MAXIMILIANO WW");
    foreigner.nation = QStringLiteral("圣赫勒拿、阿森松和特里斯坦-达库尼亚群岛/SHN");
    foreigner.end = QStringLiteral("2028-08-08");
    g_db->addHolder(resident);
    g_db->addHolder(foreigner);
    g_db->addCheck(resident.number, QStringLiteral("2008-08-08 08:08:08"));
    // Built without openWindow, so the window keeps its default size and gets the address splitter
    // before its first showing.
    g_window = std::make_unique<TFreport>(RecordSource::ofConnection(QString::fromLatin1(QueryFixture::Connection)));
    g_window->setAddressSplitter([](const QString& a) {
        QStringList lines;
        // Chunks of 11 characters, at most three. The 38-character address becomes three lines of
        // 11 characters each, and its last 5 characters are not shown.
        for (int i = 0; i < a.size() && lines.size() < 3; i += 11)
            lines.append(a.mid(i, 11));
        return lines;
    });
    g_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(g_window.get()));

    auto* toolBar = g_window->findChild<QToolBar*>(QStringLiteral("ToolBar2"));
    QVERIFY(toolBar);
    // Eight buttons named ToolButton*. Each must be visible with its geometry inside the toolbar's
    // rectangle, so none sits behind the extension arrow.
    const QList<QToolButton*> buttons = toolBar->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^ToolButton")));
    QCOMPARE(buttons.size(), 8);
    for (QToolButton* b : buttons) {
        QVERIFY2(b->isVisible(), qPrintable(b->text()));
        QVERIFY2(toolBar->rect().contains(b->geometry()), qPrintable(b->text()));
    }

    for (const char* name : {"DBGrid1", "DBGrid2"}) {
        QTableView* g = grid(name);
        // Widths are measured with each view's own cell and header fonts.
        const QFontMetrics cells(g->font());
        const QFontMetrics titles(g->horizontalHeader()->font());
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            // A column shown only in the central view (站名) fits too, once shown.
            g->setColumnHidden(c, false);
            const QString t = g->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            // Each title and each cell needs its text width plus 6 pixels within the column width.
            QVERIFY2(titles.horizontalAdvance(t) + 6 <= g->columnWidth(c), qPrintable(t));
            for (int r = 0; r < g->model()->rowCount(); ++r) {
                const QString v = g->model()->index(r, c).data().toString();
                QVERIFY2(cells.horizontalAdvance(v) + 6 <= g->columnWidth(c), qPrintable(t + u' ' + v));
            }
        }
    }

    for (const QString& number : {resident.number, foreigner.number}) {
        moveTo(number);
        int walked = 0;
        // Visits every visible, non-empty label on Panel5, once for each holder layout.
        for (QLabel* l : g_window->findChild<QWidget*>(QStringLiteral("Panel5"))->findChildren<QLabel*>()) {
            if (!l->isVisible() || l->text().isEmpty())
                continue;
            ++walked;
            QVERIFY2(TextFit::fits(l, l->text()), qPrintable(l->objectName() + u' ' + l->text()));
        }
        // At least six labels must be checked, so the loop cannot pass while checking nothing.
        QVERIFY(walked >= 6);
    }
}

void QueryWindowTest::photoKinds_data()
{
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<bool>("shown");
    // Only JPEG and BMP data are shown; null, empty, PNG and broken bytes leave the photo label
    // hidden.
    QTest::newRow("jpeg") << QueryFixture::picture("JPEG", Qt::red) << true;
    QTest::newRow("bitmap") << QueryFixture::picture("BMP", Qt::green) << true;
    QTest::newRow("null") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("png is no picture here") << QueryFixture::picture("PNG", Qt::blue) << false;
    // The length 18 is given because the data holds zero bytes, which would end the literal early.
    QTest::newRow("JFIF mark on broken data") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00garbage", 18) << false;
}

void QueryWindowTest::photoKinds()
{
    QFETCH(QByteArray, photo);
    QFETCH(bool, shown);
    Holder h = makeHolder(QStringLiteral("110101198001010031"), QStringLiteral("孙七"));
    h.photo = photo;
    g_db->addHolder(h);
    openWindow();
    QLabel* image = label("Image2");
    QCOMPARE(image->isVisible(), shown);
    if (shown)
        QVERIFY(!image->pixmap().isNull());
    QVERIFY(g_window->PicQry()->isOpen());  // left open for the photo export
}

void QueryWindowTest::rowHandlerGate()
{
    g_db->addNumbered(3);
    openWindow();
    QCOMPARE(label("sName")->text(), QStringLiteral("甲001"));

    // While a photo export runs, a row move leaves the holder texts as they were.
    g_window->setPhotoExportRunning(true);
    moveTo(QStringLiteral("110101198001010002"));
    QCOMPARE(label("sName")->text(), QStringLiteral("甲001"));
    g_window->setPhotoExportRunning(false);

    // other lives to the end of the test, keeping the query window inactive for every later move.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    moveTo(QStringLiteral("110101198001010003"));
    QCOMPARE(label("sName")->text(), QStringLiteral("甲001"));
    // an automatic print passes the gate of an inactive window
    g_window->setAutoPrinting(true);
    // The two moves end on 甲002, a text different from the 甲001 shown so far, so the final check
    // proves that the handler ran.
    moveTo(QStringLiteral("110101198001010001"));
    moveTo(QStringLiteral("110101198001010002"));
    QCOMPARE(label("sName")->text(), QStringLiteral("甲002"));
}

void QueryWindowTest::countsAreNotRerunOnRowChange()
{
    g_db->addNumbered(10);
    openWindow();
    CountQuery* counts = g_window->ADOQuery1();
    // executions() counts runs of the count query; nine row moves over unchanged data must add
    // none.
    const int before = counts->executions();
    for (int row = 1; row < 10; ++row)
        g_window->IDSet()->setCurrentRow(row);
    QCOMPARE(counts->executions(), before);

    // a write on the same connection is seen at the next row change
    g_db->addNumbered(0);
    Holder h = makeHolder(QStringLiteral("110101198001019999"), QStringLiteral("新"));
    g_db->addHolder(h);
    g_window->IDSet()->setCurrentRow(0);
    // The insert on the fixture's connection raises the holder count from 10 to 11 at the next row
    // change.
    QCOMPARE(g_window->statusText(1), QStringLiteral("身份证数：11"));

    // and so is a write through another connection to the same file
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-writer"));
        other.setDatabaseName(g_db->db().databaseName());
        QVERIFY(other.open());
        QSqlQuery q(other);
        // Only IDCardNum and Name are set; the rest of the row is left to the table's defaults.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO citizen (IDCardNum, Name) VALUES ('x1', 'x')")));
        other.close();
    }
    // removeDatabase comes after the block, so the QSqlDatabase and QSqlQuery using that name are
    // already gone.
    QSqlDatabase::removeDatabase(QStringLiteral("other-writer"));
    g_window->IDSet()->setCurrentRow(1);
    QCOMPARE(g_window->statusText(1), QStringLiteral("身份证数：12"));
}

void QueryWindowTest::wheelMovesCheckGrid()
{
    g_db->addNumbered(3);
    const QString number = QStringLiteral("110101198001010001");
    for (const char* t : {"2026-12-09 08:00:00", "2026-12-10 08:00:00", "2026-12-11 08:00:00"})
        g_db->addCheck(number, QString::fromLatin1(t));
    openWindow();
    auto wheel = [](QTableView* view, int delta) {
        const QPointF at(10, 10);
        // A wheel step of -120 is one notch that moves one row toward the end of the list; +120
        // moves one row back.
        QWheelEvent e(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &e);
        QCoreApplication::processEvents();
    };
    QCOMPARE(g_window->TimeSet()->currentRow(), 0);
    wheel(grid("DBGrid2"), -120);
    QCOMPARE(g_window->TimeSet()->currentRow(), 1);
    // The view's current index follows the data set's current row.
    QCOMPARE(grid("DBGrid2")->currentIndex().row(), 1);
    QCOMPARE(g_window->IDSet()->currentRow(), 0);  // the holder list stays
    wheel(grid("DBGrid2"), 120);
    QCOMPARE(g_window->TimeSet()->currentRow(), 0);

    wheel(grid("DBGrid1"), -120);
    // Wheeling DBGrid1 moves the holder set instead, and the row handler shows the second holder,
    // 甲002.
    QCOMPARE(g_window->IDSet()->currentRow(), 1);
    QCOMPARE(label("sName")->text(), QStringLiteral("甲002"));
}

void QueryWindowTest::criteria_data()
{
    QTest::addColumn<QueryCriteria>("criteria");
    QTest::addColumn<QStringList>("names");

    // The holders in criteria() are stored as 张三, 张四, 李张, 张, 张伟 (foreign, 男/M), O'Neil, 梁美玲
    // (permit), 23 rows of 甲, and then 张远 as the 31st. Expected names keep that order.
    QueryCriteria zhangMale;
    zhangMale.byName = zhangMale.bySex = true;
    zhangMale.name = QStringLiteral("张*");
    zhangMale.sex = QStringLiteral("男");
    // 张* with 男 matches 张三 and 张. 张四 is 女, and 张伟's sex 男/M does not equal 男.
    QTest::newRow("张* and 男") << zhangMale << QStringList{QStringLiteral("张三"), QStringLiteral("张")};

    QueryCriteria exact;
    exact.byName = true;
    exact.name = QStringLiteral("张");
    // Without * the name must equal 张 exactly, so 张三 and 李张 stay out.
    QTest::newRow("pattern without wildcard") << exact << QStringList{QStringLiteral("张")};

    QueryCriteria male;
    male.bySex = true;
    male.sex = QStringLiteral("男");
    QTest::newRow("sex never matches a foreigner")
        << male << QStringList{QStringLiteral("张三"), QStringLiteral("李张"), QStringLiteral("张"),
                               QStringLiteral("O'Neil")};

    QueryCriteria birth;
    birth.byBirthday = true;
    birth.birthday = QDate(1981, 2, 2);
    QTest::newRow("birth date") << birth << QStringList{QStringLiteral("张四")};

    QueryCriteria address;
    address.byAddress = true;
    address.address = QStringLiteral("%西城%");
    // The % signs around 西城 let it match anywhere in the address; here only 李张's 北京市西城区 does.
    QTest::newRow("address inside") << address << QStringList{QStringLiteral("李张")};

    QueryCriteria folk;
    folk.byFolk = true;
    folk.folk = QStringLiteral("回族");
    QTest::newRow("ethnic group") << folk << QStringList{QStringLiteral("张四")};

    QueryCriteria number;
    number.byID = true;
    number.id = QStringLiteral("110101198101010002");
    QTest::newRow("card number") << number << QStringList{QStringLiteral("张四")};

    QueryCriteria apostrophe;
    apostrophe.byName = true;
    apostrophe.name = QStringLiteral("O'Neil");
    QTest::newRow("apostrophe in the typed name") << apostrophe << QStringList{QStringLiteral("O'Neil")};

    QueryCriteria permitNumber;
    permitNumber.byID = true;
    permitNumber.id = QStringLiteral("820000198506120034");
    QTest::newRow("residence permit by its number") << permitNumber << QStringList{QStringLiteral("梁美玲")};

    QueryCriteria permitName;
    permitName.byName = true;
    permitName.name = QStringLiteral("梁*");
    QTest::newRow("residence permit by name") << permitName << QStringList{QStringLiteral("梁美玲")};

    QueryCriteria beyond;
    beyond.byName = true;
    beyond.name = QStringLiteral("张远");
    // 张远 is the 31st holder, outside the 30 loaded rows, so the filter finds nothing.
    QTest::newRow("holder beyond the 30 rows") << beyond << QStringList{};
}

void QueryWindowTest::criteria()
{
    QFETCH(QueryCriteria, criteria);
    QFETCH(QStringList, names);
    auto holder = [](const char* number, const char16_t* name, const char16_t* sex) {
        Holder h = makeHolder(QString::fromLatin1(number), QString::fromUtf16(name));
        h.sex = QString::fromUtf16(sex);
        return h;
    };
    Holder zhangSi = holder("110101198101010002", u"张四", u"女");
    zhangSi.birth = QStringLiteral("1981-02-02");
    zhangSi.folk = QStringLiteral("回族");
    Holder liZhang = holder("110101198001010003", u"李张", u"男");
    liZhang.address = QStringLiteral("北京市西城区");
    Holder foreigner = holder("CAN110075063001", u"张伟", u"男/M");
    foreigner.englishName = QStringLiteral("ZHANG WEI");
    Holder permit = holder("820000198506120034", u"梁美玲", u"女");
    permit.folk.clear();
    permit.cardType = QStringLiteral("J");
    permit.passNum = QStringLiteral("M87654321");
    permit.issueCount = QStringLiteral("02");
    for (const Holder& h : {holder("110101198001010001", u"张三", u"男"), zhangSi, liZhang,
                            holder("110101198001010004", u"张", u"男"), foreigner,
                            holder("110101198001010006", u"O'Neil", u"男"), permit})
        g_db->addHolder(h);
    // These rows fill the list to 30 holders with female 甲 entries that none of the cases expects.
    for (int i = 8; i <= 30; ++i)
        g_db->addHolder(holder(qPrintable(QStringLiteral("1101011980010100%1").arg(i)), u"甲", u"女"));
    g_db->addHolder(holder("110101198001010031", u"张远", u"男"));
    openWindow();
    // The list is capped at 30 of the 31 holders.
    QCOMPARE(g_window->IDSet()->recordCount(), 30);

    g_window->ApplyCriteria(criteria);
    QCOMPARE(shownNames(), names);
    // The holder set's filter text is exactly the one the criteria build. When no check time is
    // asked for, only the holder set is filtered.
    QCOMPARE(g_window->IDSet()->filterText(), criteria.holderFilter());
    QVERIFY(g_window->IDSet()->isFiltered());
    QVERIFY(!g_window->TimeSet()->isFiltered());
}

void QueryWindowTest::checkTimeCriterionFiltersChecksOnly()
{
    g_db->addNumbered(2);
    const QString first = QStringLiteral("110101198001010001");
    for (const char* t : {"2026-12-10 23:59:59", "2026-12-11 00:00:00", "2026-12-11 23:59:59", "2026-12-12 00:00:00"})
        g_db->addCheck(first, QString::fromLatin1(t));
    g_db->addCheck(QStringLiteral("110101198001010002"), QStringLiteral("2026-12-11 12:00:00"));
    g_db->addCheck(QStringLiteral("110101198001010002"), QStringLiteral("2026-12-01 12:00:00"));
    openWindow();

    TFDlgSee* dialog = g_window->criteriaDialog();
    // FormShow brings the dialog to its opening state, and only bYZ is then ticked. The counts
    // below imply a range of 2026-12-11 00:00:00 through 23:59:59, with both ends included.
    dialog->FormShow();
    dialog->findChild<QCheckBox*>(QStringLiteral("bYZ"))->setChecked(true);
    g_window->ApplyCriteria(dialog->criteria());

    // Of holder 001's four checks, the two at 00:00:00 and 23:59:59 on 12-11 remain, while the
    // holder list itself stays unfiltered.
    QCOMPARE(g_window->IDSet()->recordCount(), 2);
    QVERIFY(!g_window->IDSet()->isFiltered());
    QCOMPARE(g_window->TimeSet()->recordCount(), 2);
    QCOMPARE(g_window->statusText(2), QStringLiteral("当前验证次数：2"));
    // the check list keeps its filter when it follows another holder
    g_window->IDSet()->setCurrentRow(1);
    // Holder 002 keeps its 12-11 12:00:00 check but not the 12-01 one, while the total of 6 counts
    // every check regardless of the filter.
    QCOMPARE(g_window->TimeSet()->recordCount(), 1);
    QCOMPARE(g_window->statusText(3), QStringLiteral("验证总次数：6"));
}

void QueryWindowTest::noCriteriaRemovesBothFilters()
{
    g_db->addNumbered(5);
    g_db->addCheck(QStringLiteral("110101198001010001"), QStringLiteral("2020-01-01 00:00:00"));
    openWindow();
    QueryCriteria narrow;
    narrow.byID = true;
    narrow.id = QStringLiteral("110101198001010001");
    narrow.byCheckTime = true;
    narrow.checkFrom = QDateTime(QDate(2026, 12, 11), QTime(0, 0));
    narrow.checkTo = QDateTime(QDate(2026, 12, 11), QTime(23, 59, 59));
    g_window->ApplyCriteria(narrow);
    QCOMPARE(g_window->IDSet()->recordCount(), 1);
    // The holder's only check is from 2020, outside the range, so the check list is empty.
    QCOMPARE(g_window->TimeSet()->recordCount(), 0);

    // Empty criteria clear both filters, so all 5 holders and the one check return.
    g_window->ApplyCriteria(QueryCriteria{});
    QVERIFY(!g_window->IDSet()->isFiltered());
    QVERIFY(!g_window->TimeSet()->isFiltered());
    QVERIFY(g_window->IDSet()->filterText().isEmpty());
    QCOMPARE(g_window->IDSet()->recordCount(), 5);
    QCOMPARE(g_window->TimeSet()->recordCount(), 1);
}

void QueryWindowTest::filterSurvivesSortAndGoesWithShowAll()
{
    g_db->addNumbered(6);
    openWindow();
    QueryCriteria some;
    some.byName = true;
    some.name = QStringLiteral("甲00*");
    g_window->ApplyCriteria(some);
    some.name = QStringLiteral("甲001");
    // The second ApplyCriteria replaces the first filter, leaving only 甲001.
    QueryCriteria one = some;
    g_window->ApplyCriteria(one);
    QCOMPARE(g_window->IDSet()->recordCount(), 1);
    // Sorting keeps the filter; show-all then removes it.
    g_window->DBGrid1TitleClick(BirthColumn);
    QCOMPARE(g_window->IDSet()->recordCount(), 1);
    g_window->ToolButton8Click();
    QCOMPARE(g_window->IDSet()->recordCount(), 6);
    QVERIFY(!g_window->IDSet()->isFiltered());
    // a new showing clears the filter too
    g_window->ApplyCriteria(one);
    g_window->hide();
    g_window->show();
    QCOMPARE(g_window->IDSet()->recordCount(), 6);
}

void QueryWindowTest::refreshAfterStoreMovesToNewCard()
{
    g_db->addNumbered(5);
    openWindow();
    Holder h = makeHolder(QStringLiteral("11010119800101123X"), QStringLiteral("新人"));
    g_db->addHolder(h);
    g_db->addCheck(h.number, QStringLiteral("2026-12-11 10:00:00"));
    // The number is passed with a lower-case x and still lands on the stored 11010119800101123X
    // row. That row becomes current, with its check loaded.
    g_window->RefreshAfterStore(QByteArray("11010119800101123x"));
    QCOMPARE(g_window->IDSet()->recordCount(), 6);
    QCOMPARE(g_window->IDSet()->value(QStringLiteral("IDCardNum")).toString(), h.number);
    QCOMPARE(label("sName")->text(), QStringLiteral("新人"));
    QCOMPARE(g_window->TimeSet()->recordCount(), 1);
    QCOMPARE(g_window->statusText(1), QStringLiteral("身份证数：6"));

    // a hidden window is left alone
    g_window->hide();
    g_db->addHolder(makeHolder(QStringLiteral("110101198001019998"), QStringLiteral("后来")));
    // A hidden window ignores the call, so the new holder is not loaded and the count stays 6.
    g_window->RefreshAfterStore(QStringLiteral("110101198001019998"));
    QCOMPARE(g_window->IDSet()->recordCount(), 6);
}

void QueryWindowTest::cardPictureStaysCentred()
{
    openWindow();
    QWidget* panel7 = g_window->findChild<QWidget*>(QStringLiteral("Panel7"));
    QWidget* panel5 = g_window->findChild<QWidget*>(QStringLiteral("Panel5"));
    // Offsets are half the size difference, truncated toward zero. So when Panel7 is smaller than
    // Panel5, a half such as -0.5 becomes 0 rather than -1.
    panel7->resize(401, 260);
    QCOMPARE(panel5->pos(), QPoint(43, 31));
    panel7->resize(300, 196);
    QCOMPARE(panel5->pos(), QPoint(-7, 0));  // halves rounded toward zero
}

void QueryWindowTest::missingTableIsReported()
{
    g_db->addNumbered(2);
    g_db->exec(QStringLiteral("DROP TABLE CardTime"));
    // Built directly so the spy is attached before show(), during which the error must be emitted.
    g_window = std::make_unique<TFreport>(RecordSource::ofConnection(QString::fromLatin1(QueryFixture::Connection)));
    QSignalSpy errors(g_window.get(), &TFreport::generalError);
    g_window->show();
    QVERIFY(!errors.isEmpty());
    // The error leaves the window open, and the holder list is still loaded.
    QVERIFY(g_window->isVisible());
    QCOMPARE(g_window->IDSet()->recordCount(), 2);
}

void QueryWindowTest::criteriaDialogResets()
{
    TFDlgSee dialog;
    // The ethnic list has 60 entries; entry 57 is compared as GBK bytes.
    QCOMPARE(TFDlgSee::folkNames().size(), 60);
    QCOMPARE(TFDlgSee::folkNames().at(56), QStringLiteral("穿青人"));
    QCOMPARE(Gbk::fromUnicode(TFDlgSee::folkNames().at(57)), QByteArray("\xF8\xDC") + Gbk::fromUnicode(u"家人"));
    QCOMPARE(TFDlgSee::folkNames().last(), QStringLiteral("外国血统"));
    auto* sex = dialog.findChild<QComboBox*>(QStringLiteral("SeeSex"));
    auto* folk = dialog.findChild<QComboBox*>(QStringLiteral("SeeFolk"));
    QCOMPARE(sex->currentText(), QStringLiteral("男"));
    QCOMPARE(folk->currentText(), QStringLiteral("汉族"));

    dialog.findChild<QLineEdit*>(QStringLiteral("SeeName"))->setText(QStringLiteral("x"));
    dialog.findChild<QLineEdit*>(QStringLiteral("SeeID"))->setText(QStringLiteral("1"));
    dialog.findChild<QCheckBox*>(QStringLiteral("bName"))->setChecked(true);
    dialog.findChild<QCheckBox*>(QStringLiteral("bYZ"))->setChecked(true);
    sex->setCurrentIndex(1);
    folk->setEditText(QStringLiteral("自填"));
    // show() resets the dialog: all criteria are unticked, the texts cleared and the dates taken
    // from the fixed clock. Sex and folk are not reset and keep index 1 (女) and the typed 自填.
    dialog.show();  // each opening resets

    const QueryCriteria c = dialog.criteria();
    QVERIFY(!c.byName && !c.bySex && !c.byFolk && !c.byBirthday && !c.byAddress && !c.byID && !c.byCheckTime);
    QVERIFY(c.name.isEmpty() && c.id.isEmpty() && c.address.isEmpty());
    QCOMPARE(c.birthday, QDate(2026, 12, 11));
    QCOMPARE(c.checkFrom, QDateTime(QDate(2026, 12, 11), QTime(0, 0, 0)));
    QCOMPARE(c.checkTo, QDateTime(QDate(2026, 12, 11), QTime(23, 59, 59)));
    QCOMPARE(c.sex, QStringLiteral("女"));
    QCOMPARE(c.folk, QStringLiteral("自填"));
}
