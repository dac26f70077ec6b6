// Export, photo export and backups of the query window over a real SQLite file, offscreen.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <memory>

#include "CardStore.h"
#include "Clock.h"
#include "DirectSettings.h"
#include "FakeDialogs.h"
#include "Gbk.h"
#include "HolderExport.h"
#include "ProgramFolder.h"
#include "QueryFixture.h"
#include "QueryWindow.h"
#include "RecordSetXml.h"
#include "SheetRecords.h"
#include "TBakSee.h"
#include "TDS2Excel.h"

namespace {

// Checks the query program's exporters, photo export and database backups against real files on
// disk. ExportWriterTest calls the worksheet writer TDS2Excel and RecordSetXml directly over a
// QueryDataSet, and ExportWindowTest clicks the QueryWindow toolbar commands. FakeDialogs queues
// supply the file paths, file types and button answers, consumed in the order the window asks for
// them. Each test gets a fresh QueryFixture database in init and drops it in cleanup, and the
// window tests also install a fixed clock and the program folder there. Results are read back
// through sheetRecords for worksheets, QXmlStreamReader for XML and a separate SQLite connection
// for backups.
const QString XmlType = QStringLiteral("XML记录格式(*.xml)");
const QString ExcelType = QStringLiteral("Excel文件(*.xls)");
const QString Done = QStringLiteral("数据导出完成！");

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one; tests that need to tell them apart check QFileInfo::exists first.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate makes a shorter write replace the whole old content, which the tests rely on when
// seeding files that an export must keep or replace.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Decodes a cell record's payload as GBK, the encoding the worksheet writer uses for its text
// cells, including the header labels.
QString labelText(const SheetRecord& r)
{
    return Gbk::toUnicode(r.payload);
}

// The card numbers of an exported file, in file order: the IDCardNum attribute of each XML row,
// or the first cell of each worksheet row after the header.
QStringList exportedNumbers(const QString& path)
{
    // The file type is chosen by a case-sensitive ".XML" suffix, so callers pass the upper-cased
    // names the window writes.
    QStringList numbers;
    const QByteArray bytes = readFile(path);
    if (path.endsWith(QStringLiteral(".XML"))) {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"row")
                numbers.append(xml.attributes().value(QStringLiteral("IDCardNum")).toString());
        }
        // A parse error is appended as an extra entry, so a comparison against the expected
        // numbers fails and shows the reader's message instead of quietly passing on a partial
        // list.
        if (xml.hasError())
            numbers.append(QStringLiteral("XML error: ") + xml.errorString());
        return numbers;
    }
    // Worksheet rows are read as cell records: row 0 is the header, and column 0 holds the card
    // number of each data row.
    for (const SheetRecord& r : sheetRecords(bytes)) {
        if (r.row > 0 && r.column == 0)
            numbers.append(labelText(r));
    }
    return numbers;
}

} // namespace

// Registers QueryCriteria with the meta-type system so listAndExportAgree_data can use it as a
// QTest data column.
Q_DECLARE_METATYPE(QueryCriteria)

// The worksheet and XML writers on their own, over a data set with every kind of value.
class ExportWriterTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QueryFixture> m_db;
    // Holds every file the writer tests produce; it lives as long as the test object, so files
    // from earlier test functions can still be present.
    QTemporaryDir m_out;

    // Builds a one-row table with one column of each kind the writers must handle: a small
    // integer, one too large for 32 bits, a negative integer, a real, GBK-encodable text and a
    // NULL. Each caller gets a new table from the fresh fixture made in init.
    QueryDataSet* kinds()
    {
        m_db->exec(QStringLiteral("CREATE TABLE kinds (n INTEGER, big INTEGER, neg INTEGER, r REAL, t TEXT, z TEXT)"));
        m_db->exec(QStringLiteral("INSERT INTO kinds VALUES (7, 4000000000, -3, 2.5, '张三', NULL)"));
        // Parented to the test object so it is deleted with it; the caller never frees it.
        auto* set = new QueryDataSet(QStringLiteral("kinds"), this);
        set->attach(RecordSource::ofConnection(QString::fromLatin1(QueryFixture::Connection)));
        set->setQuery(RecordQuery::ofStatement(QStringLiteral("SELECT * FROM kinds")));
        // qFatal stops the run here because this helper returns a pointer, and QVERIFY can only be
        // used in functions returning void.
        if (!set->open())
            qFatal("kinds");
        return set;
    }

private slots:
    // Each test function gets its own database, so the CREATE TABLE statements in the tests never
    // meet an existing table.
    void init() { m_db = std::make_unique<QueryFixture>(); }
    void cleanup() { m_db.reset(); }

    void cellsByKindAndPlacement()
    {
        QueryDataSet* set = kinds();
        const QString path = m_out.filePath(QStringLiteral("kinds.xls"));
        // The 5000 bytes are longer than the export, so if the writer overwrote in place instead
        // of replacing the file, stale bytes would remain and the check of the last four bytes
        // would fail.
        writeFile(path, QByteArray(5000, 'x')); // replaced, not overwritten in place
        QVERIFY(TDS2Excel(set).SaveSheet(path, true));
        const QByteArray bytes = readFile(path);
        // Only the fixed opening bytes of the stream are compared; the rest is checked record by
        // record through sheetRecords.
        QCOMPARE(bytes.left(12), QByteArray::fromHex("090808000000100000000000"));
        QCOMPARE(bytes.right(4), QByteArray::fromHex("0a000000"));
        const QList<SheetRecord> r = sheetRecords(bytes);
        // One opening record, six header labels, six data cells for the single row, and one
        // closing record.
        QCOMPARE(r.size(), 1 + 6 + 6 + 1);
        // header row: the field names
        for (int c = 0; c < 6; ++c) {
            // Header cells are text records at row 0 in field order; r[0] is the opening record,
            // so header column c is r[1 + c].
            QCOMPARE(r[1 + c].type, quint16(0x0204));
            QCOMPARE(r[1 + c].row, 0);
            QCOMPARE(r[1 + c].column, c);
        }
        // r[5] is header column 4, the fifth field of the SELECT *.
        QCOMPARE(labelText(r[5]), QStringLiteral("t"));
        // r[7] is the first data cell, right after the opening record and the six header labels; d
        // indexes the data row by column.
        const SheetRecord* d = &r[7];
        QCOMPARE(d[0].type, quint16(0x027E));
        // A small integer goes into an RK record as the value shifted left two bits with the
        // integer flag set: 7 << 2 | 2 = 30.
        QCOMPARE(qFromLittleEndian<quint32>(d[0].payload.constData()), quint32(7 << 2 | 2));
        QCOMPARE(d[0].row, 1);
        // too large for an RK: a NUMBER keeps the value
        QCOMPARE(d[1].type, quint16(0x0203));
        // 4000000000 lies outside the signed 30-bit integer an RK can hold, so the writer falls
        // back to an eight-byte double and the value stays exact.
        QCOMPARE(qFromLittleEndian<double>(d[1].payload.constData()), 4000000000.0);
        QCOMPARE(d[2].type, quint16(0x027E));
        // The signed cast before the shift keeps the sign: -3 is stored as -12 | 2, and an
        // arithmetic shift right by two gives -3 again.
        QCOMPARE(qint32(qFromLittleEndian<quint32>(d[2].payload.constData())) >> 2, -3);
        QCOMPARE(d[3].type, quint16(0x0203));
        QCOMPARE(qFromLittleEndian<double>(d[3].payload.constData()), 2.5);
        QCOMPARE(d[4].type, quint16(0x0204));
        // The stored text written in GBK, two bytes per character, with no length prefix kept in
        // the payload as sheetRecords returns it.
        QCOMPARE(d[4].payload, QByteArray("\xD5\xC5\xC8\xFD")); // GBK
        // The NULL field produces a blank record instead of an empty label, still placed at column
        // 5 so the row keeps its width.
        QCOMPARE(d[5].type, quint16(0x0201));
        QCOMPARE(d[5].format, quint16(0x0017));
        QCOMPARE(d[5].column, 5);
        // Saving walks the rows but leaves the set's cursor on its first row.
        QCOMPARE(set->currentRow(), 0);
    }

    // 65,535 data rows fill the row counter with the header; one more is refused and the file left alone.
    void rowCounterLimit()
    {
        m_db->exec(QStringLiteral("CREATE TABLE many (n INTEGER)"));
        // A recursive CTE inserts the values 1 to 65536, one row more than the worksheet's row
        // counter can hold together with the header row.
        m_db->exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 65536) "
                                  "INSERT INTO many SELECT i FROM c"));
        QueryDataSet set(QStringLiteral("many"));
        set.attach(RecordSource::ofConnection(QString::fromLatin1(QueryFixture::Connection)));
        set.setQuery(RecordQuery::ofStatement(QStringLiteral("SELECT n FROM many")));
        QVERIFY(set.open());
        const QString path = m_out.filePath(QStringLiteral("many.xls"));
        writeFile(path, "old");
        QString error;
        // The refused save must also report a reason through the error out-parameter.
        QVERIFY(!TDS2Excel(&set).SaveSheet(path, true, &error));
        QVERIFY(!error.isEmpty());
        // The refusal happens before the target is touched, so the three seeded bytes are still
        // there.
        QCOMPARE(readFile(path), QByteArray("old"));

        set.close();
        // n < 65536 keeps 65535 rows, exactly the limit.
        set.setQuery(RecordQuery::ofStatement(QStringLiteral("SELECT n FROM many WHERE n < 65536")));
        QVERIFY(set.open());
        QVERIFY(TDS2Excel(&set).SaveSheet(path, true));
        const QList<SheetRecord> r = sheetRecords(readFile(path));
        // 65535 data cells in one column plus the opening record, the single header label and the
        // closing record.
        QCOMPARE(r.size(), 65535 + 3);
        // The last cell before the closing record sits on row 65535, the highest row index the
        // counter allows.
        QCOMPARE(r[r.size() - 2].row, 65535);
    }

    // The export's data set holds only the rows its filter keeps; a filter it cannot evaluate
    // fails the opening instead of letting every row through.
    void holdsMatchingOnly_data()
    {
        QTest::addColumn<QString>("filter");
        // The filter text uses the filter layer's syntax, where * is the wildcard; the last two
        // rows name a column the set does not have and leave a bracket unclosed.
        QTest::addColumn<int>("held"); // -1: the opening fails
        QTest::newRow("kept") << "(t LIKE '张*')" << 1;
        QTest::newRow("none kept") << "(t = '李四')" << 0;
        QTest::newRow("unknown column") << "(Name LIKE '张*')" << -1;
        QTest::newRow("does not parse") << "(t LIKE '张*'" << -1;
    }
    void holdsMatchingOnly()
    {
        QFETCH(QString, filter);
        QFETCH(int, held);
        QueryDataSet* set = kinds();
        set->close();
        set->setHoldsMatchingOnly(true);
        set->setFilterText(filter);
        QString error;
        // The && means open is only tried when setFiltered accepted the text; either call failing
        // must fill error, and both passing must leave it empty.
        QCOMPARE(set->setFiltered(true, &error) && set->open(&error), held >= 0);
        QCOMPARE(error.isEmpty(), held >= 0);
        // A failed opening holds nothing, so -1 is compared as 0.
        QCOMPARE(set->heldCount(), std::max(held, 0));
    }

    // Any stored text leaves a well-formed file: what XML 1.0 cannot carry becomes U+FFFD, the
    // rest of the value and the rows around it come back whole. A null expectation: the value
    // is whatever SQLite made of the bound text, checked only for being legal.
    void xmlCarriesAnyStoredText_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QString>("expected");
        const QString r(QChar::ReplacementCharacter);
        // Each row supplies either an SQL expression evaluated by SQLite or, when the expression
        // is empty, a QString bound as a parameter, which is the only way to store lone
        // surrogates.
        QTest::newRow("NUL") << "'a' || char(0) || 'b'" << QString() << "a" + r + "b";
        QTest::newRow("controls") << "'a' || char(1) || char(11) || char(12) || char(27) || char(31) || 'b'"
                                  << QString() << "a" + r + r + r + r + r + "b";
        // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
        // allows, so they must pass unchanged.
        QTest::newRow("tab, line feed, carriage return kept")
            << "'a' || char(9) || char(10) || char(13) || 'b'" << QString() << "a\t\n\rb";
        QTest::newRow("invalid UTF-8") << "CAST(X'41FF42C0AF43' AS TEXT)" << QString() << "A" + r + "B" + r + "C";
        QTest::newRow("noncharacters") << "'a' || char(65534) || char(65535)" << QString() << "a" + r + r;
        // A character outside the Basic Multilingual Plane is a valid surrogate pair in the
        // QString and must not be split or replaced.
        QTest::newRow("pair kept") << "'a' || char(128512)" << QString() << QStringLiteral("a😀");
        QTest::newRow("lone high surrogate") << QString() << QString::fromUtf16(u"x\xD800") << QString();
        QTest::newRow("lone low surrogate") << QString() << QString::fromUtf16(u"\xDC00y") << QString();
        QTest::newRow("surrogates reversed") << QString() << QString::fromUtf16(u"\xDC00\xD800z") << QString();
    }
    void xmlCarriesAnyStoredText()
    {
        QFETCH(QString, expression);
        QFETCH(QString, bound);
        QFETCH(QString, expected);
        m_db->exec(QStringLiteral("CREATE TABLE texts (n INTEGER, t TEXT)"));
        // Rows 1 and 3 surround the tested value so the test can show that one bad value does not
        // cut or corrupt its neighbours.
        m_db->exec(QStringLiteral("INSERT INTO texts VALUES (1, '张三')"));
        QSqlQuery insert(m_db->db());
        // An empty expression selects the bound path; QString() in the data rows is what makes it
        // empty.
        if (expression.isEmpty()) {
            QVERIFY(insert.prepare(QStringLiteral("INSERT INTO texts VALUES (2, ?)")));
            insert.addBindValue(bound);
            QVERIFY(insert.exec());
        } else {
            QVERIFY(insert.exec(QStringLiteral("INSERT INTO texts VALUES (2, ") + expression + u')'));
        }
        m_db->exec(QStringLiteral("INSERT INTO texts VALUES (3, '李四')"));
        QueryDataSet set(QStringLiteral("texts"));
        set.attach(RecordSource::ofConnection(QString::fromLatin1(QueryFixture::Connection)));
        set.setQuery(RecordQuery::ofStatement(QStringLiteral("SELECT n, t FROM texts ORDER BY n")));
        QVERIFY(set.open());
        const QString path = m_out.filePath(QStringLiteral("texts.xml"));
        QString error;
        // The save must succeed for every row; QVERIFY2 prints the writer's own error if it does
        // not.
        QVERIFY2(RecordSetXml::save(&set, path, &error), qPrintable(error));

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&f);
        QStringList values;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"row")
                values.append(xml.attributes().value(QStringLiteral("t")).toString());
        }
        // Checked after reading the whole file: a character XML cannot carry would end the read
        // early with an error here.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(values.size(), 3);
        QCOMPARE(values[0], QStringLiteral("张三"));
        QCOMPARE(values[2], QStringLiteral("李四"));
        // Rows with a null expectation only get the legality check below.
        if (!expected.isNull())
            QCOMPARE(values[1], expected);
        // Walks code points, not UTF-16 units, so a surrogate pair counts as one character of at
        // least 0x20.
        for (const char32_t c : values[1].toUcs4())
            QVERIFY2(c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r', qPrintable(QString::number(c, 16)));
    }

    void xmlReadsBack()
    {
        QueryDataSet* set = kinds();
        const QString path = m_out.filePath(QStringLiteral("kinds.xml"));
        QVERIFY(RecordSetXml::save(set, path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&f);
        QStringList columns;
        QList<QXmlStreamAttributes> rows;
        // Row elements are matched by this namespace URI and not only by local name, so elements
        // named row in other parts of the document are not counted.
        const QString rowNs = QStringLiteral("#RowsetSchema");
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // The schema part of the file lists one AttributeType per column; their names must
            // equal the set's field names in order.
            if (xml.name() == u"AttributeType")
                columns.append(xml.attributes().value(QStringLiteral("name")).toString());
            else if (xml.name() == u"row" && xml.namespaceUri() == rowNs)
                rows.append(xml.attributes());
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(columns, set->fieldNames());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(QStringLiteral("t")).toString(), QStringLiteral("张三"));
        // The large integer is written as plain decimal text, not in exponent notation.
        QCOMPARE(rows[0].value(QStringLiteral("big")).toString(), QStringLiteral("4000000000"));
        // NULL fields are left out of the row element completely instead of being written as empty
        // attributes.
        QVERIFY(!rows[0].hasAttribute(QStringLiteral("z"))); // NULL
    }
};

// The toolbar commands of the window.
class ExportWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QueryFixture> m_db;
    // Created by open, not init, so each test can fill the database before the window loads its
    // rows.
    std::unique_ptr<QueryWindow> m_window;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<CardStore> m_store;
    // Installed as the program clock in init; the proposed export and backup names and the
    // backup's recorded date are all derived from this fixed time.
    FixedClock m_clock{QDateTime(QDate(2013, 8, 29), QTime(14, 5, 9))};
    QString m_folder; // the program folder: qlid.mdb and FillInfo.ini
    // Recreated empty in init, so tests can count or check for files without leftovers from
    // earlier test functions.
    QTemporaryDir m_out;

    // The window must be active before clicks because the export and view commands raise their
    // dialogs from it; waiting prevents the first command from running before the window is shown.
    void open()
    {
        m_window = std::make_unique<QueryWindow>(RecordSource::ofConnection(QString::fromLatin1(QueryFixture::Connection)));
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The store opens the qlid.mdb in the program folder, the file the backup command copies.
        m_store = std::make_unique<CardStore>();
        QVERIFY(m_store->openFile(QDir(m_folder).filePath(QStringLiteral("qlid.mdb"))));
        // The copier captures this and uses m_store, so cleanup resets the window before the store
        // to keep the callback from outliving it.
        m_window->backupView()->setCopier([this](const QString& t, QString* e) { return m_store->copyFileTo(t, e); });
    }
    QString out(const QString& name) const { return m_out.filePath(name); }
    // Looks up toolbar buttons by object name; it returns nullptr if no such child exists.
    QToolButton* button(const char* name) const { return m_window->findChild<QToolButton*>(QString::fromLatin1(name)); }
    // Creates a separate SQLite file under its own connection name so the fixture's connection is
    // never touched.
    static void makeDatabase(const QString& path, const QStringList& statements)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("made"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (const QString& statement : statements)
                QVERIFY2(q.exec(statement), qPrintable(statement));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("made"));
    }
    // Overwrites the first page of a table's tree with bytes that are no page.
    static void damageTable(const QString& path, const QString& table)
    {
        // Both values are read from the file's own schema and settings, so the damage lands on the
        // right page whatever page size SQLite chose.
        qint64 page = 0, pageSize = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damaged"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='%1'").arg(table)) &&
                    q.next());
            // rootpage is the first page of the table's B-tree; SQLite numbers pages from 1.
            page = q.value(0).toLongLong();
            QVERIFY(q.exec(QStringLiteral("PRAGMA page_size")) && q.next());
            pageSize = q.value(0).toLongLong();
            // finish and close release the file before it is written to directly below, and the
            // scope ends before removeDatabase for the same reason as in makeDatabase.
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("damaged"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Pages are numbered from 1, so page p starts at byte (p - 1) * pageSize; with a 4096-byte
        // page, page 3 starts at byte 8192.
        QVERIFY(f.seek((page - 1) * pageSize));
        f.write(QByteArray(pageSize, '\x5A'));
    }
    // Counts rows through the fixture's connection, so it sees the current database even while the
    // window is viewing a backup; a failed query, such as one on a missing table, gives -1.
    int count(const QString& table)
    {
        QSqlQuery q(m_db->db());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        return q.next() ? q.value(0).toInt() : -1;
    }

private slots:
    void init()
    {
        // The clock goes in before the fixture and window exist so every timestamp taken during
        // the test comes from the fixed value.
        Clock::install(&m_clock);
        m_db = std::make_unique<QueryFixture>();
        // The program folder is the directory of the fixture's database file, which is where open
        // looks for qlid.mdb.
        m_folder = QFileInfo(m_db->db().databaseName()).absolutePath();
        ProgramFolder::setPath(m_folder);
        m_dialogs = std::make_unique<FakeDialogs>();
        // remove deletes the old directory, and the explicit destructor call followed by placement
        // new gives a new, empty temporary directory in the same member, since QTemporaryDir
        // cannot be reassigned.
        m_out.remove();
        m_out.~QTemporaryDir();
        new (&m_out) QTemporaryDir();
    }
    void cleanup()
    {
        // Reset in reverse order of dependence: the window first, since its copier uses the store
        // and its data sets use the database; then the global program folder and clock are
        // cleared.
        m_window.reset();
        m_store.reset();
        m_dialogs.reset();
        m_db.reset();
        ProgramFolder::setPath(QString());
        Clock::install(nullptr);
    }

    void worksheetOfTwoHolders()
    {
        // Holders are added out of card-number order to show that the export sorts by card number
        // and not by insertion order.
        m_db->addHolder(makeHolder(QStringLiteral("110101198001010002"), QStringLiteral("李四")));
        m_db->addHolder(makeHolder(QStringLiteral("110101198001010001"), QStringLiteral("张三")));
        m_db->addCheck(QStringLiteral("110101198001010001"), QStringLiteral("2013-08-28 09:10:11"));
        open();
        // Typed in lower case, without an extension; the window writes it upper-cased with .XLS
        // appended.
        m_dialogs->paths.enqueue(out(QStringLiteral("id130829")));
        m_window->ToolButton10Click();
        QCOMPARE(m_dialogs->fileDialogs, QStringList{QStringLiteral("导出文件")});
        // The proposed name is ID followed by the fixed clock's two-digit year, month and day.
        QCOMPARE(m_dialogs->proposedNames, QStringList{QStringLiteral("ID130829")});
        QCOMPARE(m_dialogs->texts(), QStringList{Done});
        QCOMPARE(m_dialogs->shown[0].caption, QStringLiteral("提示"));

        const QList<SheetRecord> r = sheetRecords(readFile(out(QStringLiteral("ID130829.XLS"))));
        // One opening record, 13 header labels, 26 cells for two rows of 13 columns, and one
        // closing record.
        QCOMPARE(r.size(), 1 + 13 + 26 + 1);
        QCOMPARE(r.first().type, quint16(0x0809));
        QCOMPARE(r.last().type, quint16(0x000A));
        QStringList header;
        for (int i = 1; i <= 13; ++i) {
            QCOMPARE(r[i].row, 0);
            header.append(labelText(r[i]));
        }
        QCOMPARE(header, HolderExport::captions());
        for (int i = 0; i < 26; ++i) {
            // Data cell i lies on row 1 + i / 13 and column i % 13; for example i = 14 is row 2,
            // column 1.
            QCOMPARE(r[14 + i].row, 1 + i / 13);
            QCOMPARE(r[14 + i].column, i % 13);
        }
        // ordered by card number; the holder without a check has a BLANK time
        QCOMPARE(labelText(r[14]), QStringLiteral("110101198001010001"));
        // Column 11 of a row holds the check time; the first holder has one check.
        QCOMPARE(labelText(r[14 + 11]), QStringLiteral("2013-08-28 09:10:11"));
        QCOMPARE(labelText(r[27]), QStringLiteral("110101198001010002"));
        // r[27] is the first cell of the second data row (14 + 13); that holder has no check, so
        // its time cell is a blank record.
        QCOMPARE(r[27 + 11].type, quint16(0x0201));
    }

    // bMaskExport: the worksheet and the XML carry the shortened number and the address up to its
    // district; the window and the filter go on with the stored values.
    void maskedExports()
    {
        QString error;
        // The mask setting is written through DirectSettings before the window opens, and switched
        // off again at the end because it is stored outside the per-test database.
        QVERIFY2(DirectSettings::setMaskExport(true, &error), qPrintable(error));
        Holder h = makeHolder(QStringLiteral("11010119800101002X"), QStringLiteral("张三"));
        h.address = QStringLiteral("北京市东城区景山前街4号");
        m_db->addHolder(h);
        open();
        // Both file types are exported to the same typed name in one window session; only the
        // extension differs, so both files exist side by side.
        for (const QString& type : {XmlType, ExcelType}) {
            m_dialogs->paths.enqueue(out(QStringLiteral("masked")));
            m_dialogs->fileTypes.enqueue(type);
            m_window->ToolButton10Click();
        }
        const QByteArray xml = readFile(out(QStringLiteral("MASKED.XML")));
        QVERIFY2(xml.contains("IDCardNum=\"110101********002X\""), xml.constData());
        QVERIFY(xml.contains(QStringLiteral("Address=\"北京市东城区\"").toUtf8()));
        // The full number must not appear anywhere in the XML, not just in the IDCardNum
        // attribute.
        QVERIFY(!xml.contains("11010119800101002X"));
        QVERIFY(!xml.contains(QStringLiteral("景山").toUtf8()));
        QStringList cells;
        for (const SheetRecord& r : sheetRecords(readFile(out(QStringLiteral("MASKED.XLS")))))
            if (r.type == 0x0204 && r.row == 1)
                cells.append(labelText(r));
        QVERIFY2(cells.contains(QStringLiteral("110101********002X")), qPrintable(cells.join(u'|')));
        QVERIFY(cells.contains(QStringLiteral("北京市东城区")));
        QVERIFY(!cells.contains(QStringLiteral("11010119800101002X")));
        // The window's data set still holds the unmasked number, so masking happens only on the
        // way into the files.
        QCOMPARE(m_window->IDSet()->value(QStringLiteral("IDCardNum")).toString(),
                 QStringLiteral("11010119800101002X"));
        QVERIFY(DirectSettings::setMaskExport(false));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("written");
        // Expected names show the rules: the whole name is upper-cased, and the chosen type's
        // extension is appended unless the typed name already ends with it, so a .xml name
        // exported as a worksheet gets .XLS appended.
        QTest::newRow("excel, xml typed") << "data.xml" << ExcelType << "DATA.XML.XLS";
        QTest::newRow("xml") << "id130829" << XmlType << "ID130829.XML";
        QTest::newRow("xml, extension kept") << "Out.xml" << XmlType << "OUT.XML";
        // Upper-casing leaves Chinese characters unchanged and only changes the Latin letters.
        QTest::newRow("excel, chinese kept") << "导出a.xls" << ExcelType << "导出A.XLS";
    }
    void fileNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, type);
        QFETCH(QString, written);
        m_db->addNumbered(1);
        open();
        m_dialogs->paths.enqueue(out(typed));
        m_dialogs->fileTypes.enqueue(type);
        m_window->ToolButton10Click();
        QVERIFY(QFileInfo::exists(out(written)));
        // The export leaves exactly one file and no temporary or second copy beside it.
        QCOMPARE(QDir(m_out.path()).entryList(QDir::Files).size(), 1);
        QCOMPARE(m_dialogs->texts(), QStringList{Done});
    }

    // The holder filter reaches the whole store, not the 30 rows of the list.
    void filterBeyondListRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("xml") << XmlType;
        QTest::newRow("excel") << ExcelType;
    }
    void filterBeyondListRows()
    {
        QFETCH(QString, type);
        // Forty holders, more than the 30 rows the list loads.
        m_db->addNumbered(40);
        m_db->exec(
            QStringLiteral("UPDATE citizen SET sex='女' WHERE CAST(substr(IDCardNum, 17, 2) AS INTEGER) % 2 = 0"));
        open();
        QueryCriteria women;
        women.bySex = true;
        women.sex = QStringLiteral("女");
        m_window->ApplyCriteria(women);
        // The list's 30 loaded rows hold 15 women, while the store holds 20; the export must find
        // all 20.
        QCOMPARE(m_window->IDSet()->recordCount(), 15);
        m_dialogs->paths.enqueue(out(QStringLiteral("women")));
        m_dialogs->fileTypes.enqueue(type);
        m_window->ToolButton10Click();
        const bool xml = type == XmlType;
        const QByteArray bytes = readFile(out(xml ? QStringLiteral("WOMEN.XML") : QStringLiteral("WOMEN.XLS")));
        int rows = 0;
        if (xml) {
            // Each data row of the XML is a z:row element, so counting its opening tag counts
            // rows.
            rows = int(bytes.count("<z:row "));
        } else {
            const QList<SheetRecord> r = sheetRecords(bytes);
            // The header is row 0, so the row index of the last cell before the closing record
            // equals the number of data rows.
            rows = r[r.size() - 2].row;
        }
        QCOMPARE(rows, 20);
        // The export's own query is closed again after writing.
        QVERIFY(!m_window->Qout()->isOpen());
    }

    // The export holds exactly the holders the list shows for the same criteria (the list holds
    // them all here: fewer than its 30 rows). Wildcards, letter case and quoting follow the
    // filter layer, not the engine's LIKE, whose "_" is a wildcard and "*" a plain character.
    void listAndExportAgree_data()
    {
        QTest::addColumn<QueryCriteria>("criteria");
        QTest::addColumn<QStringList>("expected");
        auto byName = [](const char16_t* name) {
            QueryCriteria c;
            c.byName = true;
            c.name = QString::fromUtf16(name);
            return c;
        };
        // Of the holders whose names start with the given prefix, two are male; the female ones
        // must be dropped by the second criterion.
        QueryCriteria c = byName(u"张*");
        c.bySex = true;
        c.sex = QStringLiteral("男");
        QTest::newRow("张* and 男") << c << QStringList{"110101198001010011", "110101198001010066"};
        c = QueryCriteria();
        c.byAddress = true;
        // Matches the three addresses that contain the district name; the last holder's shorter
        // address lacks the final character and must not match.
        c.address = QStringLiteral("%东城区%");
        QTest::newRow("% at both ends") << c
                                        << QStringList{"110101198001010011", "110101198001010022",
                                                       "110101198001010055"};
        c = QueryCriteria();
        c.byID = true;
        // A lower-case x in the typed number must still find the number stored with an upper-case
        // X.
        c.id = QStringLiteral("11010119800101004x");
        QTest::newRow("card number with x") << c << QStringList{"11010119800101004X"};
        QTest::newRow("apostrophe") << byName(u"O'Brien") << QStringList{"110101198001010055"};
        // With _ taken literally only the name containing an underscore matches; the engine's LIKE
        // would also match the three-character name beginning with the same prefix.
        QTest::newRow("underscore is no wildcard") << byName(u"张_一") << QStringList{"110101198001010066"};
        // The pattern starts with a lower-case accented letter, while the stored name starts with
        // the upper-case one, so matching must ignore case outside ASCII.
        QTest::newRow("letter case beyond ASCII") << byName(u"émile*") << QStringList{"110101198001010077"};
        const QStringList everyone{"110101198001010011", "110101198001010022", "110101198001010033",
                                   "11010119800101004X", "110101198001010055", "110101198001010066",
                                   "110101198001010077", "110101198001010088"};
        c = QueryCriteria();
        c.byCheckTime = true;
        c.checkFrom = QDateTime(QDate(2013, 8, 28), QTime(0, 0));
        c.checkTo = QDateTime(QDate(2013, 8, 28), QTime(23, 59, 59));
        // A check-time range picks checks and not holders, so the holder list keeps everyone even
        // though only one holder was checked in that range.
        QTest::newRow("check time: holders not restricted") << c << everyone;
        QTest::newRow("no criteria") << QueryCriteria() << everyone;
    }
    void listAndExportAgree()
    {
        QFETCH(QueryCriteria, criteria);
        QFETCH(QStringList, expected);
        const struct {
            const char* number;
            const char16_t* name;
            const char16_t* sex;
            const char16_t* address;
        } holders[] = {
            {"110101198001010011", u"张三", u"男", u"北京市东城区景山前街4号"},
            {"110101198001010022", u"张丽", u"女", u"北京市东城区东华门大街1号"},
            {"110101198001010033", u"小张", u"男", u"北京市西城区西长安街2号"},
            {"11010119800101004X", u"王五", u"男", u"北京市西城区"},
            {"110101198001010055", u"O'Brien", u"男", u"北京市东城区"},
            {"110101198001010066", u"张_一", u"男", u"北京市西城区"},
            {"110101198001010077", u"Émile Zola", u"男", u"上海市"},
            {"110101198001010088", u"张三一", u"女", u"东城"},
        };
        for (const auto& h : holders) {
            Holder holder = makeHolder(QString::fromLatin1(h.number), QString::fromUtf16(h.name));
            holder.sex = QString::fromUtf16(h.sex);
            holder.address = QString::fromUtf16(h.address);
            m_db->addHolder(holder);
            // Every holder has one check on the day before the range used above, and one holder
            // gets a second check inside it.
            m_db->addCheck(holder.number, QStringLiteral("2013-08-27 10:00:00"));
        }
        m_db->addCheck(QStringLiteral("110101198001010033"), QStringLiteral("2013-08-28 10:00:00"));
        open();
        // Any engine error during filtering or export would arrive through this signal; the test
        // requires none.
        QSignalSpy errors(m_window.get(), &TFreport::generalError);
        m_window->ApplyCriteria(criteria);
        QStringList listed;
        for (int row = 0; row < m_window->IDSet()->recordCount(); ++row)
            listed.append(m_window->IDSet()->value(row, QStringLiteral("IDCardNum")).toString());
        // The list is sorted before comparing, because the exported files must come out in
        // card-number order and are compared with the same sorted expectation.
        listed.sort();
        QCOMPARE(listed, expected);

        for (const QString& type : {XmlType, ExcelType}) {
            const bool xml = type == XmlType;
            m_dialogs->paths.enqueue(out(xml ? QStringLiteral("agree.xml") : QStringLiteral("agree.xls")));
            m_dialogs->fileTypes.enqueue(type);
            m_window->ToolButton10Click();
            // Both files use the same typed name, so the second export writes a different file and
            // no overwrite question is asked.
            QCOMPARE(exportedNumbers(out(xml ? QStringLiteral("AGREE.XML") : QStringLiteral("AGREE.XLS"))), expected);
        }
        QCOMPARE(errors.size(), 0);
        QCOMPARE(m_dialogs->texts(), QStringList({Done, Done}));
    }

    void refusedOverwrite_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("file");
        QTest::newRow("xml") << XmlType << "OLD.XML";
        QTest::newRow("excel") << ExcelType << "OLD.XLS";
    }
    void refusedOverwrite()
    {
        QFETCH(QString, type);
        QFETCH(QString, file);
        m_db->addNumbered(2);
        open();
        // The target already exists, so the export must ask before replacing it.
        writeFile(out(file), "keep");
        m_dialogs->paths.enqueue(out(QStringLiteral("old")));
        m_dialogs->fileTypes.enqueue(type);
        // Cancel answers the overwrite question; the export then stops without writing.
        m_dialogs->answers.enqueue(Dialogs::Cancel);
        m_window->ToolButton10Click();
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("文件已经存在，要覆盖吗？")});
        QCOMPARE(m_dialogs->shown[0].buttons, Dialogs::Buttons::OkCancel);
        QCOMPARE(readFile(out(file)), QByteArray("keep"));
        // The export's query is closed on this early return as well.
        QVERIFY(!m_window->Qout()->isOpen());

        m_dialogs->clear(); // and OK replaces it
        m_dialogs->paths.enqueue(out(QStringLiteral("old")));
        m_dialogs->fileTypes.enqueue(type);
        m_window->ToolButton10Click();
        QCOMPARE(m_dialogs->texts().last(), Done);
        // More than 100 bytes shows that a real export replaced the four seeded bytes.
        QVERIFY(readFile(out(file)).size() > 100);
    }

    // A file that cannot be written is told in Chinese and never reported as exported.
    void unwritableFileIsNotReportedDone_data()
    {
        QTest::addColumn<QString>("type");  // empty: the single photo
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        // The expected message is matched by prefix only, since the rest of it carries details of
        // the path.
        QTest::newRow("worksheet, no such folder") << ExcelType << "gone/id" << "导出失败：文件夹";
        QTest::newRow("xml, no such folder") << XmlType << "gone/id" << "导出失败：文件夹";
        QTest::newRow("worksheet, a folder in the way") << ExcelType << "taken" << "导出失败：已有同名的文件夹";
        QTest::newRow("photo, no such folder") << QString() << "gone/one.jpg" << "导出失败：文件夹";
    }
    void unwritableFileIsNotReportedDone()
    {
        QFETCH(QString, type);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        m_db->addNumbered(2);
        // A directory named exactly as the worksheet export of "taken" will be written, so the
        // target path is taken by a folder.
        QVERIFY(QDir(m_out.path()).mkdir(QStringLiteral("TAKEN.XLS")));
        open();
        QSignalSpy errors(m_window.get(), &TFreport::generalError);
        m_dialogs->paths.enqueue(out(typed));
        if (type.isEmpty()) {
            // Yes picks the current holder's photo for the photo row.
            m_dialogs->answers.enqueue(Dialogs::Yes);  // the current holder's photo
            m_window->ToolButton14Click();
        } else {
            m_dialogs->fileTypes.enqueue(type);
            m_window->ToolButton10Click();
        }
        const QStringList texts = m_dialogs->texts();
        QVERIFY2(!texts.contains(Done), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.last().startsWith(reason), qPrintable(texts.last()));
        // The failure message must use the warning icon and go only to the user, never to the
        // general error signal.
        QCOMPARE(m_dialogs->shown.last().icon, Dialogs::Icon::Warning);
        QCOMPARE(errors.size(), 0);
        // A failed photo export must still clear the running flag, or later photo exports could be
        // blocked.
        QVERIFY(!m_window->PhotoExportRunning());
    }

    void topmostRestoredOnEveryWay()
    {
        open();
        int restored = 0;
        // The restorer counts each time the window hands back its topmost state after a file
        // dialog.
        m_window->setTopmostRestorer([&] { ++restored; });
        // No path is queued, so the fake file dialog returns as cancelled.
        m_window->ToolButton10Click(); // cancelled dialog
        m_dialogs->paths.enqueue(out(QStringLiteral("a")));
        m_window->ToolButton10Click();
        // One restore for the cancelled dialog and one for the finished export: both ways out of
        // the command restore the topmost state.
        QCOMPARE(restored, 2);
    }

    void missingViewReachesErrorHandling()
    {
        m_db->addNumbered(1);
        open();
        // The view is dropped after the window opened, so the failure only shows up when the
        // export queries it.
        m_db->exec(QStringLiteral("DROP VIEW SeekOut"));
        QSignalSpy errors(m_window.get(), &TFreport::generalError);
        m_dialogs->paths.enqueue(out(QStringLiteral("x")));
        m_dialogs->fileTypes.enqueue(XmlType);
        m_window->ToolButton10Click();
        // The engine error goes through the general error handling once, with no user message and
        // no file left behind.
        QCOMPARE(errors.size(), 1);
        QVERIFY(m_dialogs->texts().isEmpty());
        QVERIFY(!QFileInfo::exists(out(QStringLiteral("X.XML"))));
    }

    void singlePhoto()
    {
        Holder h = makeHolder(QStringLiteral("110101198001010001"), QStringLiteral("张三"));
        // A JPG picture is stored as the holder's photo; the exported file must contain these
        // bytes exactly.
        h.photo = QueryFixture::picture("JPG", Qt::red);
        m_db->addHolder(h);
        m_db->addHolder(makeHolder(QStringLiteral("110101198001010002"), QStringLiteral("李四"))); // no photo
        open();
        // Typed without an extension; the photo export appends a lower-case .jpg, unlike the
        // upper-cased data exports.
        m_dialogs->paths.enqueue(out(QStringLiteral("one")));
        m_dialogs->answers.enqueue(Dialogs::Yes);
        m_window->ToolButton14Click();
        QCOMPARE(m_dialogs->fileDialogs, QStringList{QStringLiteral("导出照片")});
        // The proposed photo name is the current holder's card number.
        QCOMPARE(m_dialogs->proposedNames, QStringList{QStringLiteral("110101198001010001")});
        QCOMPARE(m_dialogs->shown[0].text, QStringLiteral("导出当前单张照片还是所有人的照片？\n\r单张照片按“是(Y)”\n\r"
                                                          "所有照片按“否(N)”\n\r不导出按“取消”"));
        QCOMPARE(m_dialogs->shown[0].buttons, Dialogs::Buttons::YesNoCancel);
        QCOMPARE(readFile(out(QStringLiteral("one.jpg"))), h.photo);
        QVERIFY(!m_window->PhotoExportRunning());

        // the holder without photo gives an empty file; refusing to overwrite keeps the old one
        m_window->IDSet()->setCurrentRow(1);
        m_window->PicQry()->close();
        m_dialogs->clear();
        // An upper-case extension typed by the user is kept as it is.
        m_dialogs->paths.enqueue(out(QStringLiteral("two.JPG")));
        m_dialogs->answers.enqueue(Dialogs::Yes);
        m_window->ToolButton14Click();
        QVERIFY(QFileInfo::exists(out(QStringLiteral("two.JPG"))));
        // A holder without a photo still gets a file, and it is empty.
        QCOMPARE(QFileInfo(out(QStringLiteral("two.JPG"))).size(), 0);
        m_dialogs->clear();
        m_dialogs->paths.enqueue(out(QStringLiteral("one.jpg")));
        // First answer Yes chooses the single photo; the second, No, refuses to overwrite the
        // existing file.
        m_dialogs->answers.enqueue(Dialogs::Yes);
        m_dialogs->answers.enqueue(Dialogs::No);
        m_window->IDSet()->setCurrentRow(1);
        m_window->ToolButton14Click();
        QCOMPARE(m_dialogs->texts().last(), QStringLiteral("文件已存在，要覆盖原有文件吗？"));
        QCOMPARE(readFile(out(QStringLiteral("one.jpg"))), h.photo);
        QVERIFY(!m_window->PhotoExportRunning());
    }

    // Answers to the first "exists" question, for three holders of which the first two have files.
    void allPhotos_data()
    {
        // Each row lists the answers given to the overwrite questions, how many such questions are
        // expected, and whether each of the three files ends up different from the seeded content.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QList<bool>>("replaced");
        // Yes overwrites every existing file after one question; No skips only this file and asks
        // again at the next existing one; Cancel skips every existing file while the third, new
        // one is still written.
        QTest::newRow("yes: overwrite all") << QList<int>{Dialogs::Yes} << 1 << QList<bool>{true, true, true};
        QTest::newRow("no, then yes") << QList<int>{Dialogs::No, Dialogs::Yes} << 2 << QList<bool>{false, true, true};
        QTest::newRow("cancel: skip all") << QList<int>{Dialogs::Cancel} << 1 << QList<bool>{false, false, true};
    }
    void allPhotos()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        QFETCH(QList<bool>, replaced);
        QStringList numbers;
        for (int i = 1; i <= 3; ++i) {
            // Card numbers end in 1 to 3, and each photo gets a different colour so the files are
            // distinct.
            Holder h = makeHolder(QStringLiteral("11010119800101000%1").arg(i), QStringLiteral("人%1").arg(i));
            h.photo = QueryFixture::picture("JPG", QColor(i * 60, 0, 0));
            m_db->addHolder(h);
            numbers.append(h.number);
        }
        open();
        writeFile(out(numbers[0] + QStringLiteral(".jpg")), "old");
        writeFile(out(numbers[1] + QStringLiteral(".jpg")), "old");
        m_dialogs->paths.enqueue(out(QStringLiteral("any.jpg")));
        // No to the first question means all holders' photos.
        m_dialogs->answers.enqueue(Dialogs::No); // all holders
        for (int a : answers)
            m_dialogs->answers.enqueue(a);
        m_window->ToolButton14Click();
        // The first dialog is the single-or-all question; the rest are overwrite questions.
        QCOMPARE(m_dialogs->shown.size(), 1 + questions);
        QCOMPARE(m_dialogs->shown[1].text,
                 numbers[0] + QStringLiteral(".jpg文件已存在，\n\r要覆盖所有同名文件吗？\n\r全部覆盖请按“是(Y)”\n\r"
                                             "不覆盖请按“否(N)”\n\r全部忽略，不覆盖请按“取消"));
        QCOMPARE(m_dialogs->shown[1].caption, QStringLiteral("提示信息"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(readFile(out(numbers[i] + QStringLiteral(".jpg"))) != "old", replaced[i]);
        // With all holders chosen, files are named by card number in the chosen folder, so the
        // typed name is only used to choose the folder and is never created.
        QVERIFY(!QFileInfo::exists(out(QStringLiteral("any.jpg"))));
        // Walking all holders leaves the current row on the last one.
        QCOMPARE(m_window->IDSet()->currentRow(), 2);
        QVERIFY(!m_window->PhotoExportRunning());
    }

    void photoCancelled()
    {
        m_db->addNumbered(1);
        open();
        // No path is queued, so the file dialog is cancelled before any question is asked.
        m_window->ToolButton14Click(); // dialog cancelled
        QVERIFY(!m_window->PhotoExportRunning());
        m_dialogs->paths.enqueue(out(QStringLiteral("x")));
        // A path is given, but Cancel on the single-or-all question must leave the folder empty.
        m_dialogs->answers.enqueue(Dialogs::Cancel);
        m_window->ToolButton14Click();
        QVERIFY(QDir(m_out.path()).isEmpty());
        QVERIFY(!m_window->PhotoExportRunning());
    }

    void backupAndClear_data()
    {
        QTest::addColumn<int>("answer");
        // When set, a trigger makes every delete on the checks table abort, so clearing fails
        // partway through.
        QTest::addColumn<bool>("checksRefuseDelete");
        QTest::newRow("keep") << int(Dialogs::No) << false;
        QTest::newRow("clear") << int(Dialogs::Yes) << false;
        // Both tables or neither: holders are not emptied away from checks that stay.
        QTest::newRow("clear refused halfway") << int(Dialogs::Yes) << true;
    }
    void backupAndClear()
    {
        QFETCH(int, answer);
        QFETCH(bool, checksRefuseDelete);
        if (checksRefuseDelete)
            m_db->exec(QStringLiteral("CREATE TRIGGER keepChecks BEFORE DELETE ON CardTime "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        m_db->addNumbered(3);
        m_db->addCheck(QStringLiteral("110101198001010001"), QStringLiteral("2013-08-28 09:10:11"));
        // A region row in AllID, which the clearing question must leave alone.
        m_db->exec(QStringLiteral("INSERT INTO AllID VALUES ('110101', '北京市东城区')"));
        open();
        m_dialogs->paths.enqueue(out(QStringLiteral("daily")));
        m_dialogs->answers.enqueue(answer);
        // Clearing the current data must also ask the report preview to clear, since it may show a
        // holder who no longer exists.
        QSignalSpy previewCleared(m_window.get(), &TFreport::reportPreviewClearRequested);
        m_window->ToolButton11Click();
        QCOMPARE(previewCleared.size(), answer == Dialogs::Yes ? 1 : 0);
        QCOMPARE(m_dialogs->fileDialogs, QStringList{QStringLiteral("数据库备份")});
        // The proposed backup name is the fixed clock's time as year, month, day, hour, minute and
        // second with no separators.
        QCOMPARE(m_dialogs->proposedNames, QStringList{QStringLiteral("20130829140509")});
        QCOMPARE(m_dialogs->texts(),
                 QStringList{QStringLiteral("数据备份完毕，是否清除原有数据？\n\r(清除后不能恢复，只能够查看)")});
        QCOMPARE(m_dialogs->shown[0].caption, QStringLiteral("确认信息"));

        const QString dest = out(QStringLiteral("DAILY.MDB"));
        // The backup is recorded in the settings with its time and its path, the path stored in
        // GBK.
        QList<DirectSettings::Backup> list = DirectSettings::backups();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].date, QByteArray("2013-08-29 14:05:09"));
        // The recorded path is the typed name upper-cased with .MDB appended.
        QCOMPARE(Gbk::toUnicode(list[0].mdb), dest);
        {
            // The copy is opened under its own connection name, and the scope ends before
            // removeDatabase so the handle is released first.
            QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
            copy.setDatabaseName(dest);
            QVERIFY(copy.open());
            QSqlQuery q(copy);
            QVERIFY(q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM citizen), (SELECT COUNT(*) FROM CardTime)")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 3);
            QCOMPARE(q.value(1).toInt(), 1);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));

        // Data is cleared only when the user said Yes and the trigger did not abort; a refused
        // delete on checks must leave holders in place too.
        const bool cleared = answer == Dialogs::Yes && !checksRefuseDelete;
        QCOMPARE(count(QStringLiteral("citizen")), cleared ? 0 : 3);
        QCOMPARE(count(QStringLiteral("CardTime")), cleared ? 0 : 1);
        // The region table is never part of clearing.
        QCOMPARE(count(QStringLiteral("AllID")), 1);
        QCOMPARE(m_window->IDSet()->recordCount(), cleared ? 0 : 3);
        if (cleared)
            QVERIFY(m_window->findChild<QLabel*>(QStringLiteral("sName"))->text().isEmpty());
    }

    void backupRefusals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("inProgramFolder");
        QTest::addColumn<QString>("message");
        // "old.mdb" is upper-cased to OLD.MDB, the file seeded below, so the backup finds its
        // target already taken.
        QTest::newRow("exists") << "old.mdb" << false << "文件已存在，请重新操作，存储为其他文件！";
        // "qlid" in the program folder becomes qlid.mdb, the open database itself, which the
        // copier would copy onto itself.
        QTest::newRow("the database itself") << "qlid" << true << "不能够自身拷贝！";
    }
    void backupRefusals()
    {
        QFETCH(QString, typed);
        QFETCH(bool, inProgramFolder);
        QFETCH(QString, message);
        open();
        writeFile(out(QStringLiteral("OLD.MDB")), "old");
        m_dialogs->paths.enqueue(inProgramFolder ? QDir(m_folder).filePath(typed) : out(typed));
        m_window->ToolButton11Click();
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(m_dialogs->shown[0].caption, QStringLiteral("提示信息"));
        // A refused backup records nothing and leaves the existing file unchanged.
        QCOMPARE(DirectSettings::backupNum(), 0);
        QCOMPARE(readFile(out(QStringLiteral("OLD.MDB"))), QByteArray("old"));
    }

    // A failed copy is told; it is neither recorded nor followed by the clearing question.
    void failedCopyIsNotRecorded()
    {
        m_db->addNumbered(1);
        open();
        // Replaces the copier set by open so the copy fails with a known message.
        m_window->backupView()->setCopier([](const QString&, QString* e) {
            *e = QStringLiteral("disk gone");
            return false;
        });
        m_dialogs->paths.enqueue(out(QStringLiteral("b")));
        m_window->ToolButton11Click();
        // Only the failure message is shown; there is no clearing question after a failed copy.
        QCOMPARE(m_dialogs->shown.size(), 1);
        QVERIFY(m_dialogs->shown[0].text.contains(QStringLiteral("disk gone")));
        QCOMPARE(DirectSettings::backupNum(), 0);
        // The holder is still in the database, so nothing was cleared.
        QCOMPARE(count(QStringLiteral("citizen")), 1);
    }

    // Two backups, the first deleted; viewing the second, its rows shown and the file unchanged.
    void listViewAndReturn()
    {
        m_db->addNumbered(2);
        open();
        for (const char* name : {"first", "second"}) {
            m_dialogs->paths.enqueue(out(QString::fromLatin1(name)));
            // No keeps the data after each backup, so both backups hold the same two holders.
            m_dialogs->answers.enqueue(Dialogs::No);
            m_window->ToolButton11Click();
        }
        QCOMPARE(DirectSettings::backupNum(), 2);
        // Deleting the first backup file shows that the backup list leaves out entries whose file
        // is gone.
        QVERIFY(QFile::remove(out(QStringLiteral("FIRST.MDB"))));
        m_db->addNumbered(5); // the current database moves on: 5 holders, the backup keeps 2
        // Two numbered holders plus five more, less the first two by rowid, leaves five in the
        // current database.
        m_db->exec(QStringLiteral("DELETE FROM citizen WHERE rowid <= 2"));
        // The backup's bytes before viewing, compared at the end to show that viewing did not
        // change the file.
        const QByteArray before = readFile(out(QStringLiteral("SECOND.MDB")));

        TBakSee* dialog = m_window->backupView()->dialog();
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("mlist"));
        // The dialog runs modally inside ToolButton12Click, so its checks and choice are queued
        // with a zero timer to run once its event loop starts.
        QTimer::singleShot(0, dialog, [&] {
            QCOMPARE(list->topLevelItemCount(), 1);
            QCOMPARE(list->topLevelItem(0)->text(1), out(QStringLiteral("SECOND.MDB")));
            list->setCurrentItem(list->topLevelItem(0));
            dialog->accept();
        });
        m_window->ToolButton12Click();
        // Viewing a backup adds no message; the two texts are the clearing questions from the two
        // backups.
        QVERIFY(m_dialogs->texts().size() == 2); // only the two clearing questions
        QCOMPARE(dialog->chosenPath(), out(QStringLiteral("SECOND.MDB")));
        QVERIFY(m_window->backupView()->showingBackup());
        // The list shows the backup's two holders, not the five of the current database.
        QCOMPARE(m_window->IDSet()->recordCount(), 2);
        // While a backup is shown, backing up is disabled and returning to the current data is
        // enabled.
        QVERIFY(!button("ToolButton11")->isEnabled());
        QVERIFY(button("ToolButton13")->isEnabled());
        // a backup is read-only: the window's statements cannot change it
        QSqlQuery write(m_window->backupView()->backupSource().database());
        // The backup connection refuses writes, so no statement the window runs can change the
        // backup.
        QVERIFY(!write.exec(QStringLiteral("DELETE FROM citizen")));

        QSignalSpy previewCleared(m_window.get(), &TFreport::reportPreviewClearRequested);
        m_window->ToolButton13Click();
        QCOMPARE(previewCleared.size(), 1);  // the preview showed a holder of the backup
        QVERIFY(!m_window->backupView()->showingBackup());
        // Returning reloads the current database's five holders and swaps the button states back.
        QCOMPARE(m_window->IDSet()->recordCount(), 5);
        QVERIFY(button("ToolButton11")->isEnabled());
        QVERIFY(!button("ToolButton13")->isEnabled());
        QCOMPARE(readFile(out(QStringLiteral("SECOND.MDB"))), before);

        // the remembered path is viewed again at once; showing the window again returns
        QTimer::singleShot(0, dialog, [&] { dialog->accept(); });
        m_window->ToolButton12Click();
        QVERIFY(m_window->backupView()->showingBackup());
        // Hiding and showing the window again brings it back to the current database.
        m_window->hide();
        m_window->show();
        QVERIFY(!m_window->backupView()->showingBackup());
        QVERIFY(button("ToolButton11")->isEnabled());
    }

    // Files that cannot be viewed are refused with a message of their own, before the switch:
    // the window stays on what it showed (the current database, or the backup being viewed),
    // with its buttons, and the general error handling hears nothing of the engine.
    void viewRefusals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("whileViewing");
        QTest::addColumn<QString>("message");
        // The same message covers an empty file, a database with other tables, and one with the
        // expected table names but missing columns.
        const QString notOurs = QStringLiteral("所选数据库中没有身份证人员和验证记录的数据，不能查看！");
        const QString damaged = QStringLiteral("所选数据库文件已损坏，不能查看！");
        QTest::newRow("nothing chosen") << "" << false << "没有选择数据库文件，不能查看！";
        QTest::newRow("missing") << "/nonexistent/X.MDB" << false << "文件不存在，不能查看！";
        QTest::newRow("not a database") << "NOTDB.MDB" << false << "所选文件不是数据库文件，不能查看！";
        QTest::newRow("not a database, viewing") << "NOTDB.MDB" << true << "所选文件不是数据库文件，不能查看！";
        QTest::newRow("empty file") << "ZERO.MDB" << false << notOurs;
        QTest::newRow("other tables") << "NOTES.MDB" << false << notOurs;
        QTest::newRow("our tables, other columns") << "COLUMNS.MDB" << false << notOurs;
        QTest::newRow("holder table damaged") << "DAMAGED.MDB" << false << damaged;
        QTest::newRow("holder table damaged, viewing") << "DAMAGED.MDB" << true << damaged;
    }
    void viewRefusals()
    {
        QFETCH(QString, file);
        QFETCH(bool, whileViewing);
        QFETCH(QString, message);
        m_db->addNumbered(2);
        writeFile(out(QStringLiteral("NOTDB.MDB")), QByteArray(4096, 'x'));
        writeFile(out(QStringLiteral("ZERO.MDB")), QByteArray());
        // A valid SQLite file whose tables are not the program's.
        makeDatabase(out(QStringLiteral("NOTES.MDB")), {QStringLiteral("CREATE TABLE notes (x TEXT)")});
        makeDatabase(out(QStringLiteral("COLUMNS.MDB")), {QStringLiteral("CREATE TABLE citizen (IDCardNum TEXT)"),
                                                          QStringLiteral("CREATE TABLE CardTime (IDCardNum TEXT)")});
        // The two copies are taken while the database holds two holders; the holder added below
        // makes the current database hold three, so the counts show which file the window is on.
        m_db->exec(QStringLiteral("VACUUM INTO '%1'").arg(out(QStringLiteral("GOOD.MDB"))));
        m_db->exec(QStringLiteral("VACUUM INTO '%1'").arg(out(QStringLiteral("DAMAGED.MDB"))));
        // Only the holder table's first page is overwritten, so the file still opens and its
        // schema still reads, and the damage is only found when the rows are read.
        damageTable(out(QStringLiteral("DAMAGED.MDB")), QStringLiteral("citizen"));
        m_db->addHolder(makeHolder(QStringLiteral("110101198001019999"), QStringLiteral("新人")));
        open();
        QSignalSpy errors(m_window.get(), &TFreport::generalError);
        if (whileViewing) {
            // Another window is active as the rows come (the backup list has just closed).
            QWidget other;
            other.show();
            other.activateWindow();
            // Focus changes asynchronously, so the test waits until the query window has really
            // lost it.
            QTRY_VERIFY(!m_window->isActiveWindow());
            QVERIFY(m_window->backupView()->viewBackup(out(QStringLiteral("GOOD.MDB"))));
            // The backup's counts at once, not the current file's.
            QCOMPARE(m_window->statusText(1), QStringLiteral("身份证数：2"));
        }

        TBakSee* dialog = m_window->backupView()->dialog();
        // Absolute paths and the empty case are passed unchanged; other names are files in the
        // output folder.
        m_dialogs->paths.enqueue(file.startsWith(u'/') || file.isEmpty() ? file : out(file));
        QTimer::singleShot(0, dialog, [&] {
            // The browse button consumes the queued path; for the nothing-chosen case the path
            // label is cleared instead, so the dialog is accepted with no file.
            auto* browse = dialog->findChild<QPushButton*>(QStringLiteral("BitBtn3"));
            if (!file.isEmpty())
                browse->click();
            else
                dialog->findChild<QLabel*>(QStringLiteral("Label2"))->clear();
            dialog->accept();
        });
        m_window->ToolButton12Click();
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(m_dialogs->shown[0].caption, QStringLiteral("提示信息"));
        QCOMPARE(m_dialogs->shown[0].icon, Dialogs::Icon::Warning);
        QCOMPARE(errors.size(), 0);
        // A refused file changes nothing: the window stays on the backup it was showing, or on the
        // current database, and the button states match.
        QCOMPARE(m_window->backupView()->showingBackup(), whileViewing);
        // Two holders mean the good backup is still shown; three mean the current database.
        QCOMPARE(m_window->IDSet()->recordCount(), whileViewing ? 2 : 3);
        QCOMPARE(button("ToolButton11")->isEnabled(), !whileViewing);
        QCOMPARE(button("ToolButton13")->isEnabled(), whileViewing);
    }

    void entryPaths_data()
    {
        QTest::addColumn<QString>("mdb");
        QTest::addColumn<QString>("label");
        QTest::newRow("plain") << "/b/X.MDB"
                               << "/b/X.MDB";
        // Only the first .MDB is kept; what follows it is cut off.
        QTest::newRow("cut after first") << "/b/X.MDB.MDB"
                                         << "/b/X.MDB";
        // The match is case-sensitive: a lower-case .mdb is not recognised, so .MDB is appended.
        QTest::newRow("case counts") << "/b/x.mdb"
                                     << "/b/x.mdb.MDB";
    }
    void entryPaths()
    {
        QFETCH(QString, mdb);
        QFETCH(QString, label);
        QCOMPARE(TBakSee::entryPath(mdb), label);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Both test objects run in one QApplication; their failure counts are added, so the exit code
    // is the total number of failures.
    int failed = 0;
    {
        // Each test object lives in its own scope, so it and its temporary directory are destroyed
        // before the next object runs.
        ExportWriterTest t;
        failed += QTest::qExec(&t, argc, argv);
    }
    {
        ExportWindowTest t;
        failed += QTest::qExec(&t, argc, argv);
    }
    return failed;
}

#include "ExportTest.moc"
