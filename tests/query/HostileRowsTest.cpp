// Holders whose stored texts and photos are hostile (apostrophes, wildcards, 2,000 characters,
// bytes that are no UTF-8, NULs, photos that do not decode), in a copy of the shipped store file:
// the query window, its filters, the reports and the exports handle each without a crash and
// without showing, choosing or writing another holder's data.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

#include "Clock.h"
#include "FakeDialogs.h"
#include "ProgramFolder.h"
#include "QueryCriteria.h"
#include "QueryWindow.h"
#include "ReportPane.h"
#include "ReportRenderer.h"
#include "SheetRecords.h"

// Lets QueryCriteria be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(QueryCriteria)

namespace {

// Name of the database connection shared by db(), the window's RecordSource, the reports' host and
// cleanup().
const QString Connection = QStringLiteral("hostile");

// Fills one image with a single colour and returns it encoded in the given format; a single colour
// lets the photo check sample only the centre pixel, even after JPEG's lossy encoding.
QByteArray encoded(const char* format, QSize size = QSize(102, 126), QColor colour = QColor(200, 80, 40))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray noise(int size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (char& c : b) {
        // Each byte comes from bits 16 to 23 of a 32-bit linear congruential state: seed 1 becomes
        // 1103527590, which shifted right by 16 is 16838, and its low byte 198 is the first byte.
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    return b;
}

// A bitmap header that claims 30,000 x 30,000 pixels, then ends.
QByteArray hugeBitmapHeader()
{
    // The first 54 bytes of a real 4 x 4 bitmap are its file and info headers; the pixel data is
    // cut off.
    QByteArray b = encoded("BMP", QSize(4, 4)).left(54);
    // Offsets 18 and 22 are the width and height fields of the info header; each is overwritten
    // with 30,000 in the host's byte order.
    for (int at : {18, 22}) {
        const quint32 side = 30000;
        memcpy(b.data() + at, &side, 4);
    }
    return b;
}

// One stored holder with the texts to insert, the photo blob and the colour the photo must show
// in; the *Sql members are raw SQL expressions written over a column after the insert.
struct HostileHolder {
    QString number;
    QString name;
    QString address;
    QString englishName;
    QByteArray photo;
    // An invalid colour means the photo must not decode, so the picture has to be hidden.
    QColor photoColour; // valid: the photo decodes and shows in this colour
    // Stored through SQL instead of binding, where a bound QString cannot carry the bytes.
    const char* nameSql = nullptr;
    const char* addressSql = nullptr;
    // Stored bytes that are no UTF-8: the number as read back (in `number`) finds no row.
    const char* numberSql = nullptr;
};

// Eleven holders in rowid order; the indexes are used by the filter rows and by m_names.
QList<HostileHolder> hostileHolders()
{
    const QByteArray jpeg = encoded("JPEG");
    auto photo = [](QColor colour) { return std::pair{encoded("JPEG", QSize(102, 126), colour), colour}; };
    const auto [green, greenColour] = photo(QColor(40, 200, 40));
    const auto [blue, blueColour] = photo(QColor(40, 40, 220));
    const auto [grey, greyColour] = photo(QColor(128, 128, 128));
    const auto [yellow, yellowColour] = photo(QColor(230, 220, 30));
    const QByteArray jfif = QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    QList<HostileHolder> h;
    // Holder 0 has apostrophes in both name and address, and its photo is the first three fifths
    // of a JPEG.
    h.append({QStringLiteral("110101198001010011"), QStringLiteral("O'Brien''s"), QStringLiteral("it's 'here'"),
              QString(), jpeg.left(jpeg.size() * 3 / 5), QColor()});
    // Holder 1 has a percent in its name and percents around its address, and its photo is the
    // jfif prefix followed by 300 bytes of noise.
    h.append({QStringLiteral("110101198001010022"), QStringLiteral("100%纯"), QStringLiteral("%东城区%"), QString(),
              jfif + noise(300, 1), QColor()});
    // Holder 2 has a star in its name and an address that is only a star, and its photo is BM
    // followed by noise.
    h.append({QStringLiteral("110101198001010033"), QStringLiteral("张*星"), QStringLiteral("*"), QString(),
              "BM" + noise(200, 2), QColor()});
    // Holder 3 has a 2,000-character name and address and a bitmap header that claims a huge size.
    h.append({QStringLiteral("110101198001010044"), QString(2000, QChar(u'长')),
              QString(1000, QChar(u'路')) + QString(1000, QChar(u'x')), QString(), hugeBitmapHeader(), QColor()});
    // Holder 4 has a photo that decodes, while its name and address come from the SQL casts and
    // are empty in the struct; m_names holds the name as read back.
    h.append({QStringLiteral("110101198001010055"), QString(), QString(), QString(), green, greenColour,
              "CAST(X'E5BCA0FF' AS TEXT)", "CAST(X'C0AFE8B7AF' AS TEXT)"});
    // Holder 5 has NULs inside its name and at the start of its address, and its photo is two
    // bytes only.
    h.append({QStringLiteral("110101198001010066"), QString(), QString(), QString(), QByteArray("BM"), QColor(),
              "'a' || char(0) || 'b'", "char(0) || '北京'"});
    // Holder 6 is the only foreigner: a non-empty englishName makes store() write sex "男/M" and
    // nation USA, and the window shows it through the foreigner labels.
    h.append({QStringLiteral("110101198001010077"), QStringLiteral("欧尼尔"), QStringLiteral("美国"),
              QStringLiteral("O'NEIL, *%_ JOHN"), jfif + jpeg.mid(20, 100), QColor()});
    // Holders 7 to 9 have decodable photos in distinct colours and card numbers with apostrophes,
    // a NUL or path parts, to check exports and file names.
    h.append({QStringLiteral("1101'0119800101'88"), QStringLiteral("单引号号码"), QStringLiteral("北京"), QString(),
              blue, blueColour});
    h.append({QStringLiteral("110101198001010") + QChar(0) + QStringLiteral("99"), QStringLiteral("空字符号码"),
              QStringLiteral("北京"), QString(), grey, greyColour});
    h.append({QStringLiteral("../../ESCAPE"), QStringLiteral("路径号码"), QStringLiteral("北京"), QString(), yellow,
              yellowColour});
    HostileHolder lost{QStringLiteral("11010119800101") + QChar(QChar::ReplacementCharacter) + QStringLiteral("0X"),
                       QStringLiteral("坏号码"),
                       QStringLiteral("北京"),
                       QString(),
                       QByteArray(),
                       QColor()};
    // The stored number is replaced by bytes that are not UTF-8; `number` is the text as read
    // back, so rowOf still finds the row, but the reports, per their comment, find no row by that
    // text.
    lost.numberSql = "CAST(X'3131303130313139383030313031FF3058' AS TEXT)";
    h.append(lost);
    return h;
}

} // namespace

class HostileRowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<QueryWindow> m_window;
    std::unique_ptr<QSignalSpy> m_errors;
    FixedClock m_clock{QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0))};
    QList<HostileHolder> m_holders;
    // Used for comparisons instead of HostileHolder::name, which is empty where nameSql sets the
    // stored text.
    QStringList m_names; // as the list shows them: each holder's Name read back

    QSqlDatabase db() const { return QSqlDatabase::database(Connection, false); }
    QLabel* label(const char* name) const { return m_window->findChild<QLabel*>(QString::fromLatin1(name)); }

    void exec(QSqlQuery& q)
    {
        // Ends the current test with the driver's message when a statement fails.
        if (!q.exec())
            QFAIL(qPrintable(q.lastError().text()));
    }

    void store()
    {
        m_holders = hostileHolders();
        for (const HostileHolder& h : m_holders) {
            QSqlQuery q(db());
            // Every holder gets the same fixed values for the other columns; the eight
            // placeholders are bound in column order below, with the address bound to both Address
            // and NewAddress.
            q.prepare(QStringLiteral(
                "INSERT INTO citizen (IDCardNum, Name, sex, Folk, BirthDay, Address, NewAddress, IssueOrgan, "
                "AvailabilityBegin, AvailabilityEnd, ControlNum, englishName, nation, Photo) "
                "VALUES (?, ?, ?, '汉族', '1980-01-01', ?, ?, '北京市公安局', '2010-01-01', '2030-01-01', '1-2', ?, "
                "?, ?)"));
            const bool foreigner = !h.englishName.isEmpty();
            for (const QVariant& v : {QVariant(h.number), QVariant(h.name),
                                      QVariant(foreigner ? QStringLiteral("男/M") : QStringLiteral("男")),
                                      QVariant(h.address), QVariant(h.address), QVariant(h.englishName),
                                      QVariant(foreigner ? QStringLiteral("USA") : QString()), QVariant(h.photo)})
                q.addBindValue(v);
            exec(q);
            // The UPDATEs find the row by the bound number, so IDCardNum must come last: once it
            // is overwritten, the Name and Address updates would match nothing.
            for (const auto& [column, sql] : {std::pair{"Name", h.nameSql}, std::pair{"Address", h.addressSql},
                                              std::pair{"IDCardNum", h.numberSql}}) {
                if (!sql)
                    continue;
                QSqlQuery u(db());
                u.prepare(QStringLiteral("UPDATE citizen SET %1 = %2 WHERE IDCardNum = ?")
                              .arg(QLatin1String(column), QLatin1String(sql)));
                u.addBindValue(h.number);
                exec(u);
            }
            // Each holder gets one card-time row dated the day before the fixed clock, and a
            // replaced number is copied there too so both tables keep the same key.
            QSqlQuery c(db());
            c.prepare(QStringLiteral("INSERT INTO CardTime (IDCardNum, CardTime, fp1, fp2) VALUES (?, ?, -1, -1)"));
            c.addBindValue(h.number);
            c.addBindValue(QStringLiteral("2026-12-10 08:00:00"));
            exec(c);
            if (h.numberSql) {
                QSqlQuery u(db());
                u.prepare(QStringLiteral("UPDATE CardTime SET IDCardNum = %1 WHERE IDCardNum = ?")
                              .arg(QLatin1String(h.numberSql)));
                u.addBindValue(h.number);
                exec(u);
            }
        }
        QSqlQuery names(db());
        // The names are read back in rowid order, which is insertion order; the size check fails
        // if the shipped store already holds citizen rows.
        QVERIFY(names.exec(QStringLiteral("SELECT Name FROM citizen ORDER BY rowid")));
        while (names.next())
            m_names.append(names.value(0).toString());
        QCOMPARE(m_names.size(), m_holders.size());
    }

    // The row of the list that shows holder i.
    int rowOf(int i) const
    {
        // Finds a holder by the number shown in the list, not by position, because title clicks
        // reorder the rows; it returns -1 when no row shows that number.
        for (int row = 0; row < m_window->IDSet()->recordCount(); ++row) {
            if (m_window->IDSet()->value(row, QStringLiteral("IDCardNum")).toString() == m_holders[i].number)
                return row;
        }
        return -1;
    }

    QStringList listedNumbers() const
    {
        QStringList numbers;
        for (int row = 0; row < m_window->IDSet()->recordCount(); ++row)
            numbers.append(m_window->IDSet()->value(row, QStringLiteral("IDCardNum")).toString());
        return numbers;
    }

    QStringList allNumbers() const
    {
        QStringList numbers;
        for (const HostileHolder& h : m_holders)
            numbers.append(h.number);
        return numbers;
    }

private slots:
    void init()
    {
        // The clock is fixed at 10:00 on 2026-12-11 for the whole test, so time-based output does
        // not depend on when it runs.
        Clock::install(&m_clock);
        m_folder = std::make_unique<QTemporaryDir>();
        ProgramFolder::setPath(m_folder->path());
        const QString file = m_folder->filePath(QStringLiteral("qlid.mdb"));
        // Each test works on a fresh copy of the shipped store in a temporary program folder, and
        // write permission is set so the holders can be inserted.
        QVERIFY(QFile::copy(QStringLiteral(IDVERA_SHIPPED_DB), file));
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The report templates are copied next to the store for the report tests; a failed copy is
        // not checked here.
        for (const char* t : {"Printefr1.fr3", "Printefr2.fr3", "Printefr3.fr3", "Printefr5.fr3"})
            QFile::copy(QStringLiteral(IDVERA_BIN_DIR "/") + QLatin1String(t), m_folder->filePath(QLatin1String(t)));
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection);
        d.setDatabaseName(file);
        QVERIFY(d.open());
        m_dialogs = std::make_unique<FakeDialogs>();
        // The holders are stored before the window is built, so its first load already lists all
        // eleven.
        store();
        m_window = std::make_unique<QueryWindow>(RecordSource::ofConnection(Connection));
        m_window->resize(1000, 760);
        // Every test ends by checking that this spy caught no generalError.
        m_errors = std::make_unique<QSignalSpy>(m_window.get(), &TFreport::generalError);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void cleanup()
    {
        // Released in reverse order of creation: the spy before the window it watches, the window
        // before the connection it reads, and the connection closed before it is removed.
        m_errors.reset();
        m_window.reset();
        m_dialogs.reset();
        m_names.clear();
        QSqlDatabase::database(Connection, false).close();
        QSqlDatabase::removeDatabase(Connection);
        ProgramFolder::setPath(QString());
        m_folder.reset();
        Clock::install(nullptr);
    }

    // Every row, in every order of every column: the detail shows that row's holder, and a
    // photo that does not decode hides the picture instead of leaving the previous one.
    void windowShowsEachRowAsItself()
    {
        QCOMPARE(m_window->IDSet()->recordCount(), m_holders.size());
        const int columns = m_window->findChild<QTableView*>(QStringLiteral("DBGrid1"))->model()->columnCount();
        // Column -1 stands for the list as first loaded, with no click; each real column is
        // clicked twice before checking, so both click states are covered.
        for (int column = -1; column < columns; ++column) {
            for (int click = 0; column >= 0 && click < 2; ++click)
                m_window->DBGrid1TitleClick(column);
            QStringList listed = listedNumbers();
            listed.sort();
            QStringList all = allNumbers();
            all.sort();
            // After sorting, the shown numbers must equal the stored ones: no row is lost or
            // doubled by any ordering.
            QCOMPARE(listed, all);
            for (int i = 0; i < m_holders.size(); ++i) {
                const int row = rowOf(i);
                QVERIFY(row >= 0);
                m_window->IDSet()->setCurrentRow(row);
                // setCurrentRow does not refresh the detail by itself; IDSetAfterScroll is called
                // as the window would call it after scrolling.
                m_window->IDSetAfterScroll();
                const HostileHolder& h = m_holders[i];
                const bool foreigner = !h.englishName.isEmpty();
                const QString context = QStringLiteral("holder %1, column %2").arg(i).arg(column);
                // Foreigners show their name in lblFchineseName and have no sIDNumber check;
                // residents use sName and sIDNumber.
                QVERIFY2(label(foreigner ? "lblFchineseName" : "sName")->text() == m_names[i], qPrintable(context));
                if (!foreigner)
                    QVERIFY2(label("sIDNumber")->text() == h.number, qPrintable(context));
                QLabel* photo = label(foreigner ? "ImgFhead" : "Image2");
                // The picture is visible exactly when the photo decodes, so a broken photo cannot
                // leave the previous holder's picture on screen.
                QVERIFY2(photo->isVisible() == h.photoColour.isValid(), qPrintable(context));
                if (h.photoColour.isValid()) {
                    const QImage shown = photo->pixmap().toImage();
                    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
                    // The sum of the channel differences at the centre: a green photo shown as
                    // (42, 198, 41) gives 5, while the blue holder's (40, 40, 220) would give 0 +
                    // 160 + 180 = 340.
                    const int off = qAbs(centre.red() - h.photoColour.red()) +
                                    qAbs(centre.green() - h.photoColour.green()) +
                                    qAbs(centre.blue() - h.photoColour.blue());
                    QVERIFY2(off < 40, qPrintable(context + QStringLiteral(": another holder's photo")));
                }
            }
        }
        QCOMPARE(m_errors->size(), 0);
    }

    // Criteria that hold the hostile characters themselves keep exactly the intended holders.
    void filterKeepsExactlyTheIntended_data()
    {
        QTest::addColumn<QueryCriteria>("criteria");
        QTest::addColumn<QList<int>>("holders");
        auto name = [](const QString& pattern) {
            QueryCriteria c;
            c.byName = true;
            c.name = pattern;
            return c;
        };
        auto address = [](const QString& pattern) {
            QueryCriteria c;
            c.byAddress = true;
            c.address = pattern;
            return c;
        };
        auto number = [](const QString& text) {
            QueryCriteria c;
            c.byID = true;
            c.id = text;
            return c;
        };
        // The expected holders are compared in list order, and each row expects at most one
        // holder.
        QTest::newRow("apostrophes") << name(QStringLiteral("O'Brien''s")) << QList<int>{0};
        // Only holder 0 has an apostrophe in its name; holder 7's apostrophes are in its number.
        QTest::newRow("apostrophe wildcard") << name(QStringLiteral("*'*")) << QList<int>{0};
        QTest::newRow("percent as wildcard") << name(QStringLiteral("100%纯")) << QList<int>{1};
        QTest::newRow("star as wildcard") << name(QStringLiteral("张*星")) << QList<int>{2};
        QTest::newRow("2,000 characters") << name(QString(2000, QChar(u'长'))) << QList<int>{3};
        // Without a wildcard the name must match whole, so one character short of holder 3's name
        // keeps no one.
        QTest::newRow("1,999 characters") << name(QString(1999, QChar(u'长'))) << QList<int>{};
        // Holder 3's address starts with 1,000 路 and then goes on, so the trailing star is needed.
        QTest::newRow("long pattern") << address(QString(1000, QChar(u'路')) + u'*') << QList<int>{3};
        // The pattern is the name as the list reads it back, with the replacement character, not
        // the stored bytes.
        QTest::newRow("undecodable bytes as shown")
            << name(QStringLiteral("张") + QChar(QChar::ReplacementCharacter)) << QList<int>{4};
        QTest::newRow("NUL") << name(QStringLiteral("a") + QChar(0) + u'b') << QList<int>{5};
        QTest::newRow("NUL leading the address") << address(QString(QChar(0)) + u'*') << QList<int>{5};
        // A percent can match nothing or the stored percent itself, so only holder 1 is kept.
        QTest::newRow("address with wildcards stored") << address(QStringLiteral("%%东城区%%")) << QList<int>{1};
        QTest::newRow("number with apostrophes") << number(QStringLiteral("1101'0119800101'88")) << QList<int>{7};
        QTest::newRow("number with NUL") << number(QStringLiteral("110101198001010") + QChar(0) + QStringLiteral("99"))
                                         << QList<int>{8};
        // Lowercase text still finds "../../ESCAPE", since equality ignores letter case.
        QTest::newRow("number with slashes") << number(QStringLiteral("../../escape")) << QList<int>{9};
    }
    void filterKeepsExactlyTheIntended()
    {
        QFETCH(QueryCriteria, criteria);
        QFETCH(QList<int>, holders);
        m_window->ApplyCriteria(criteria);
        QCOMPARE(m_errors->size(), 0);
        QStringList expected;
        for (int i : holders)
            expected.append(m_holders[i].number);
        QCOMPARE(listedNumbers(), expected);
    }

    // XML and worksheet hold every holder once, readable, with or without a filter.
    void exportsHoldEveryRow_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("rows");
        for (const char* type : {"XML记录格式(*.xml)", "Excel文件(*.xls)"}) {
            const bool xml = QString::fromUtf8(type).contains(QStringLiteral("xml"));
            const QString file = xml ? QStringLiteral("OUT.XML") : QStringLiteral("OUT.XLS");
            // The full count comes from hostileHolders() itself, not from m_holders, which init()
            // fills.
            QTest::addRow("%s, all", xml ? "xml" : "sheet")
                << QString::fromUtf8(type) << file << QString() << int(hostileHolders().size());
            QTest::addRow("%s, apostrophes", xml ? "xml" : "sheet")
                << QString::fromUtf8(type) << file << QStringLiteral("*'*") << 1;
            // The NUL pattern keeps only holder 5, whose name holds a NUL after the a.
            QTest::addRow("%s, NUL", xml ? "xml" : "sheet")
                << QString::fromUtf8(type) << file << QStringLiteral("a") + QChar(0) + u'*' << 1;
        }
    }
    void exportsHoldEveryRow()
    {
        QFETCH(QString, type);
        QFETCH(QString, file);
        QFETCH(QString, pattern);
        QFETCH(int, rows);
        if (!pattern.isEmpty()) {
            QueryCriteria c;
            c.byName = true;
            c.name = pattern;
            m_window->ApplyCriteria(c);
        }
        QTemporaryDir out;
        // The fake dialogs answer the next save prompt with this path and file type; the export is
        // expected to write OUT.XML or OUT.XLS in that folder.
        m_dialogs->paths.enqueue(out.filePath(QStringLiteral("out")));
        m_dialogs->fileTypes.enqueue(type);
        m_window->ToolButton10Click();
        QCOMPARE(m_errors->size(), 0);
        // The only message shown must be the completion notice, so no row raised a warning.
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("数据导出完成！")});
        QFile f(out.filePath(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        int written = 0;
        if (file.endsWith(QStringLiteral(".XML"))) {
            QXmlStreamReader xml(bytes);
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"row")
                    ++written;
            }
            // The XML must read to its end without error, so no stored byte broke the file.
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        } else {
            const QList<SheetRecord> records = sheetRecords(bytes);
            QVERIFY(!records.isEmpty());
            // The last record must have type 0x000A, so the worksheet was not cut short.
            QCOMPARE(records.last().type, quint16(0x000A));
            for (const SheetRecord& r : records)
                written += r.row > 0 && r.column == 0;
        }
        QCOMPARE(written, rows);
    }

    // All photos: every holder's blob, whole, in the chosen folder and nowhere else, visible,
    // whatever its card number holds.
    void photosStayInTheChosenFolder()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("a/b"));
        QVERIFY(QDir().mkpath(folder));
        m_dialogs->paths.enqueue(folder + QStringLiteral("/any.jpg"));
        // The fake answers the prompt with No, which per the comment above exports every holder.
        m_dialogs->answers.enqueue(Dialogs::No); // every holder
        m_window->ToolButton14Click();
        QCOMPARE(m_errors->size(), 0);
        QStringList outside;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Any file under root that is not directly inside a/b counts as outside, including
            // files that a number such as ../../ESCAPE could place higher up.
            if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
                outside.append(path);
        }
        QCOMPARE(outside, QStringList());
        QList<QByteArray> blobs;
        for (const QFileInfo& written : QDir(folder).entryInfoList(QDir::Files)) {
            QFile f(written.absoluteFilePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            blobs.append(f.readAll());
        }
        // The fakes must show exactly one message, which per the comment means no write ran into
        // another file of the same walk.
        QCOMPARE(m_dialogs->texts().size(), 1); // no file met another of the walk
        // One file per holder, the empty photo of the last holder included; each stored blob must
        // appear whole among the files' contents.
        QCOMPARE(blobs.size(), m_holders.size());
        for (const HostileHolder& h : m_holders)
            QVERIFY2(blobs.contains(h.photo), qPrintable(h.number));
    }

    // Each template prepared for each holder, card faces included, and drawn: the holder
    // objects carry that holder's texts, a foreigner's row is refused with the warning.
    void reportsForEachHolder_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("表格报表") << "N3";
        QTest::newRow("标准报表") << "N5";
        QTest::newRow("证件图片") << "N6";
        QTest::newRow("统计报表") << "N7";
    }
    // The host answers for the window: the card number from the sIDNumber label, the English name
    // from the current row, the store through the shared connection and the menu choice from the
    // data row.
    void reportsForEachHolder()
    {
        QFETCH(QString, item);
        ReportHost host;
        host.isActiveWindow = [] { return true; };
        host.shownCardNumber = [this] { return label("sIDNumber")->text(); };
        host.currentEnglishName = [this] { return m_window->IDSet()->value(QStringLiteral("englishName")).toString(); };
        host.records = [] { return RecordSource::ofConnection(Connection); };
        host.readMenu = [item] { return item; };
        ReportPane pane(host);
        pane.FormCreate();
        for (int i = 0; i < m_holders.size(); ++i) {
            m_window->IDSet()->setCurrentRow(rowOf(i));
            m_window->IDSetAfterScroll();
            // Cleared for each holder, so a warning shown for one holder does not count for the
            // next.
            m_dialogs->clear();
            pane.PrepareReport();
            const bool foreigner = !m_holders[i].englishName.isEmpty();
            const QString context = QStringLiteral("holder %1").arg(i);
            // Pages stay empty exactly for the foreigner, except with N7, where every holder gets
            // pages.
            QVERIFY2(pane.preparedPages().isEmpty() == (foreigner && item != u"N7"), qPrintable(context));
            for (const ReportPage& page : pane.preparedPages()) {
                QVERIFY(!ReportRenderer::pageImage(page, 30).isNull());
                // a holder whose number finds no row by its text gets the template as loaded
                const bool lost = m_holders[i].numberSql;
                for (const ReportObject& o : page.objects) {
                    if (o.name == u"Text_Name")
                        QVERIFY2(o.text() == (lost ? QString() : m_names[i]), qPrintable(context));
                    if (o.name == u"Text_Num")
                        QVERIFY2(o.text() == (lost ? QString() : m_holders[i].number), qPrintable(context));
                }
            }
            if (item == u"N7")
                QVERIFY(m_dialogs->shown.isEmpty());
        }
        QCOMPARE(m_errors->size(), 0);
    }

    // 导出图片 of each resident holder: both faces as "<number>.bmp" in the chosen folder only.
    void cardFacesStayInTheChosenFolder()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("a/b"));
        QVERIFY(QDir().mkpath(folder));
        ReportHost host;
        host.isActiveWindow = [] { return true; };
        host.shownCardNumber = [this] { return label("sIDNumber")->text(); };
        host.currentEnglishName = [this] { return m_window->IDSet()->value(QStringLiteral("englishName")).toString(); };
        host.records = [] { return RecordSource::ofConnection(Connection); };
        host.readMenu = [] { return QStringLiteral("N6"); };
        ReportPane pane(host);
        pane.FormCreate();
        int residents = 0;
        for (int i = 0; i < m_holders.size(); ++i) {
            // Foreigners are skipped, so only residents count toward the expected file total.
            if (!m_holders[i].englishName.isEmpty())
                continue;
            ++residents;
            m_window->IDSet()->setCurrentRow(rowOf(i));
            m_window->IDSetAfterScroll();
            pane.PrepareReport();
            // Each export gets its own queued folder answer, taken by the ToolButton15Click that
            // follows.
            m_dialogs->paths.enqueue(folder);
            pane.ToolButton15Click();
        }
        QStringList outside;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
                outside.append(path);
        }
        QCOMPARE(outside, QStringList());
        const QFileInfoList written = QDir(folder).entryInfoList(QDir::Files);
        // One image per resident, all 606 x 774, even for numbers with apostrophes, a NUL or path
        // parts.
        QCOMPARE(written.size(), residents);
        for (const QFileInfo& f : written)
            QCOMPARE(QImage(f.absoluteFilePath()).size(), QSize(606, 774));
    }
};

int main(int argc, char** argv)
{
    // A QApplication, not a QCoreApplication, because the tests create and show widgets.
    QApplication app(argc, argv);
    HostileRowsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "HostileRowsTest.moc"
