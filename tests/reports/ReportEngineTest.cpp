/*
 * Tests for the report engine: loading and parsing the .fr3 template files that ship with the
 * program, finding objects and preparing reports, the prepared-report file round trip, PDF output,
 * frame drawing, and whether the text of filled templates fits its boxes. A Report loads pages
 * from a file. The test code or the OnBeginDoc callback fills its objects, and PrepareReport
 * yields the pages that ReportRenderer draws or writes as PDF. ReportFile parses, writes and reads
 * the text form, and cutText checks text fit at several pixel scales using the renderer's own font
 * sizing.
 */
#include "CardPictures.h"
#include "Report.h"
#include "ReportFill.h"
#include "ReportFile.h"
#include "ReportRenderer.h"
#include "ReportStatistics.h"
#include "ReportsTests.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString shipped(const QString& name)
{
    // IDVERA_BIN_DIR is a compile-time macro, so templates are read from the build's output
    // folder.
    return QStringLiteral(IDVERA_BIN_DIR "/") + name;
}

// Empty when the object's text shows whole in its box at every scale the reports are drawn at
// (screen preview, 300 and 600 dpi), as the renderer sizes the font, with its half-millimetre pads;
// else what it needs against what it has.
QString cutText(const ReportObject& o)
{
    const QString text = o.text();
    // Pixels per millimetre: 4 for the screen preview, 11.8 for 300 dpi (300 / 25.4) and 23.6 for
    // 600 dpi.
    for (const double k : {4.0, 11.8, 23.6}) {
        const QFont font = ReportRenderer::textFont(o, k);
        // One millimetre is removed for the two half-millimetre pads. For a 30 mm box at 11.8, the
        // room is 29 × 11.8 = 342.2 pixels.
        const double room = (o.rect.width() - 1.0) * k;
        const QRectF need = QFontMetricsF(font).boundingRect(QRectF(0, 0, room, o.rect.height() * k),
                                                            int(o.alignment) | (o.wordWrap ? int(Qt::TextWordWrap) : 0),
                                                            text);
        // Half a pixel of slack absorbs rounding. The first scale that fails gives the message,
        // with sizes converted back to millimetres.
        if (need.width() > room + 0.5 || need.height() > o.rect.height() * k + 0.5)
            return QStringLiteral("%1 \"%2\" needs %3 x %4 mm, has %5 x %6 mm")
                .arg(o.name, text)
                .arg(need.width() / k)
                .arg(need.height() / k)
                .arg(room / k)
                .arg(o.rect.height());
    }
    // An empty string means the text fit at all three scales.
    return {};
}

}  // namespace

void ReportEngineTest::shippedTemplates_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("objects");
    // The holder objects that both table templates must contain; each row adds Picture_Head.
    const QStringList holder = {"Text_Name", "Text_Sex", "Text_Folk", "Text_BirthDay", "Text_Addr", "Text_NewAddr",
                                "Text_Num", "Text_IssueOrgan", "Text_IssueDate", "Text_Availability", "Memo3",
                                "Memo6", "Text_LastTime"};
    QTest::newRow("table") << "Printefr3.fr3" << holder + QStringList{"Picture_Head"};
    QTest::newRow("standard") << "Printefr1.fr3" << holder + QStringList{"Picture_Head"};
    QTest::newRow("card pictures") << "Printefr2.fr3"
                                   << QStringList{"Picture_Front", "Picture_Back", "Text_Name", "Text_Num", "Memo6",
                                                  "Text_LastTime"};
    QTest::newRow("statistics") << "Printefr5.fr3"
                                << QStringList{"lbNIDTotal", "lbNIDCheck", "lbNIDFP", "lbNFPCheck", "lbNFPPass",
                                               "lbPreFp", "lbNManCheck", "lbNManPass", "lbPreMan", "lbDatetime"};
}

// The holder's name and number fit their boxes on one line in every shipped template, as the
// renderer sizes the font (points to pixels at the sheet's scale), with its half-millimetre pads.
void ReportEngineTest::longestTextsFitTheirBoxes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    // Each holder template gets two rows, one for an 18-character number and one for a long name.
    for (const char* file : {"Printefr1.fr3", "Printefr2.fr3", "Printefr3.fr3"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 number").arg(QLatin1String(file))))
            << QString::fromLatin1(file) << QStringLiteral("Text_Num") << QStringLiteral("440883200008080808");
        QTest::newRow(qPrintable(QStringLiteral("%1 name").arg(QLatin1String(file))))
            << QString::fromLatin1(file) << QStringLiteral("Text_Name") << QStringLiteral("沃尔夫施莱格尔施泰因豪森马克");
    }
}

void ReportEngineTest::longestTextsFitTheirBoxes()
{
    QFETCH(QString, file);
    QFETCH(QString, object);
    QFETCH(QString, text);
    Report report;
    QVERIFY(report.LoadFromFile(shipped(file)));
    ReportObject* o = report.FindObject(object);
    QVERIFY(o);
    // Clearing first leaves the object with exactly one line, the text under test.
    o->clearLines();
    o->addLine(text);
    const QString cut = cutText(*o);
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
}

void ReportEngineTest::shippedTemplates()
{
    QFETCH(QString, file);
    QFETCH(QStringList, objects);
    Report report;
    QString error;
    QVERIFY2(report.LoadFromFile(shipped(file), &error), qPrintable(error));
    QCOMPARE(report.pages().size(), 1);
    for (const QString& name : objects)
        QVERIFY2(report.FindObject(name), qPrintable(name));
    // Every object lies on the sheet, inside the margins.
    const ReportPage& page = report.pages().first();
    // Object rectangles are relative to the margin origin, so they must lie within the page size
    // minus the margins.
    const QSizeF inside = page.sizeMm().shrunkBy(page.marginsMm);
    for (const ReportObject& o : page.objects) {
        // Normalising turns a rectangle with negative width or height into its positive form
        // before the bounds check.
        const QRectF r = o.rect.normalized();
        QVERIFY2(r.left() >= 0 && r.top() >= 0 && r.right() <= inside.width() && r.bottom() <= inside.height(),
                 qPrintable(o.name));
    }
}

void ReportEngineTest::badTemplates_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    // Each expected message starts with the 1-based line where parsing stopped.
    QTest::newRow("object before page") << QByteArray("[Text A]\n") << "line 1: an object before the first [Page]";
    QTest::newRow("unknown kind") << QByteArray("[Page]\n[Chart X]\n") << "line 2: unknown section [Chart X]";
    QTest::newRow("short rect") << QByteArray("[Page]\n[Text A]\nRect = 1 2 3\n")
                                << "line 3: rect is left top width height in mm";
    QTest::newRow("negative margin") << QByteArray("[Page]\nMargins = 10 -1 10 10\n")
                                     << "line 2: margins are left top right bottom in mm";
    QTest::newRow("open quote") << QByteArray("[Page]\n[Text A]\nText = \"abc\n") << "line 3: unclosed quoted text";
    QTest::newRow("no equals") << QByteArray("[Page]\nSize A4\n") << "line 2: expected key = value";
    // Found by fuzzing: numbers that overflowed the pixel arithmetic of the renderer.
    QTest::newRow("huge font") << QByteArray("[Page]\n[Text A]\nFontSize = 04444444444444444444444447\n")
                               << "line 3: font size is points above 0, at most 1000";
    QTest::newRow("huge rect") << QByteArray("[Page]\n[Text A]\nRect = 1 2 3 1e300\n")
                               << "line 3: rect is left top width height in mm";
    QTest::newRow("bad picture") << QByteArray("[Page]\n[Picture P]\nPicture = !!!\n")
                                 << "line 3: picture is a base64 PNG";
}

void ReportEngineTest::badTemplates()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QList<ReportPage> pages;
    QString why;
    // parse reports failure by its return value and puts the reason in why.
    QVERIFY(!ReportFile::parse(text, &pages, &why));
    QCOMPARE(why, error);
}

void ReportEngineTest::loadFindAndClear()
{
    Report report;
    report.setDesign({ReportStatistics::builtInDesign()});
    // Object lookup ignores case: LBNIDTOTAL finds the design's lbNIDTotal.
    QVERIFY(report.FindObject(QStringLiteral("LBNIDTOTAL")));

    // A missing file empties the report and says nothing more.
    QVERIFY(!report.LoadFromFile(QStringLiteral("/nonexistent/Printefr9.fr3")));
    QVERIFY(report.isEmpty());
    QVERIFY(!report.FindObject(QStringLiteral("lbNIDTotal")));

    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("t.fr3")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Section names and keys are matched without regard to case. A quoted value keeps its leading
    // and trailing spaces, and \" inside it becomes a plain quote.
    f.write("[Page]\nSize = A5\nOrientation = Landscape\n[Text memo1]\nText = first\n"
            "[Page]\n[text MEMO1]\ntext = \"  second \\\"quoted\\\"\"\n");
    f.close();
    QVERIFY(report.LoadFromFile(f.fileName()));
    QCOMPARE(report.pages().size(), 2);
    // A5 is 148 by 210 mm; landscape swaps it to 210 by 148.
    QCOMPARE(report.pages()[0].sizeMm(), QSizeF(210, 148));
    // Both pages hold an object named memo1 in some case; the lookup returns the one on the first
    // page.
    QCOMPARE(report.FindObject(QStringLiteral("Memo1"))->text(), QStringLiteral("first"));
    QCOMPARE(report.pages()[1].objects[0].text(), QStringLiteral("  second \"quoted\""));

    int begins = 0;
    // The callback runs once per PrepareReport, before the pages are returned, so edits made in it
    // appear in the prepared output.
    report.OnBeginDoc = [&] {
        ++begins;
        report.FindObject(QStringLiteral("memo1"))->setText(QStringLiteral("filled"));
    };
    const QList<ReportPage> prepared = report.PrepareReport();
    QCOMPARE(begins, 1);
    QCOMPARE(prepared[0].objects[0].text(), QStringLiteral("filled"));
    // The loaded pages keep the text from the file; the callback's edit shows only in the prepared
    // pages.
    QCOMPARE(report.loadedPages()[0].objects[0].text(), QStringLiteral("first"));

    report.Clear();
    QVERIFY(report.isEmpty());
}

void ReportEngineTest::preparedReportRoundTrip()
{
    Report report;
    QVERIFY(report.LoadFromFile(shipped(QStringLiteral("Printefr3.fr3"))));
    report.FindObject(QStringLiteral("Text_Name"))->setText(QStringLiteral("张三丰"));
    // Leading spaces, backslashes, quotes and a tab test the escaping of the prepared file.
    report.FindObject(QStringLiteral("Text_Addr"))->lines = {QStringLiteral(" 北京市 \\ \"一号\""), QStringLiteral("\t2")};
    QImage photo(40, 50, QImage::Format_RGB32);
    photo.fill(QColor(10, 120, 200));
    report.FindObject(QStringLiteral("Picture_Head"))->setPicture(photo);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.fp3"));
    QVERIFY(ReportFile::save(path, report.pages(), ReportFile::PreparedHeader));
    QList<ReportPage> back;
    QString error;
    QVERIFY2(ReportFile::read(path, &back, &error), qPrintable(error));
    // Equal serialised text shows that reading gives back everything that writing stores.
    QCOMPARE(ReportFile::write(back, ReportFile::PreparedHeader),
             ReportFile::write(report.pages(), ReportFile::PreparedHeader));
    QCOMPARE(back[0].objects.size(), report.pages()[0].objects.size());
    for (qsizetype i = 0; i < back[0].objects.size(); ++i) {
        const ReportObject& a = back[0].objects[i];
        const ReportObject& b = report.pages()[0].objects[i];
        QCOMPARE(a.lines, b.lines);
        QCOMPARE(a.rect, b.rect);
        // Pictures are compared as RGB32 because the stored PNG may decode to a different pixel
        // format.
        QCOMPARE(a.picture.convertToFormat(QImage::Format_RGB32), b.picture.convertToFormat(QImage::Format_RGB32));
    }
    // The same pages must also render to identical 50 dpi images.
    QCOMPARE(ReportRenderer::pageImage(back[0], 50), ReportRenderer::pageImage(report.pages()[0], 50));
}

void ReportEngineTest::pdfHoldsTheTexts()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The check depends on the external pdftotext tool and is skipped where it cannot be found.
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    Report report;
    QVERIFY(report.LoadFromFile(shipped(QStringLiteral("Printefr3.fr3"))));
    report.FindObject(QStringLiteral("Text_Name"))->setText(QStringLiteral("张三丰"));
    report.FindObject(QStringLiteral("Text_Num"))->setText(QStringLiteral("11010819900102123X"));
    QList<ReportPage> pages = report.pages();
    // A landscape statistics page is added so that the PDF mixes orientations.
    pages.append(ReportStatistics::builtInDesign());
    pages.last().orientation = QPageLayout::Landscape;

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    QString error;
    QVERIFY2(ReportRenderer::writePdf(pdf, pages, &error), qPrintable(error));
    QProcess p;
    // The "-" argument sends the extracted text to standard output; the run is allowed up to 30
    // seconds.
    p.start(pdftotext, {pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(30000));
    // The CJK font gives some ideographs the same glyph as a Kangxi radical, and the text layer may
    // name the radical (⾝ for 身); compatibility normalisation folds them back.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    QVERIFY2(text.contains(QStringLiteral("张三丰")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("11010819900102123X")));
    QVERIFY2(text.contains(QStringLiteral("身份证验证信息统计表")), qPrintable(text));
    // pdftotext ends each page with a form feed, so two feeds mean two pages.
    QCOMPARE(text.count(u'\f'), 2);  // two pages

    // A path in a folder that does not exist makes writePdf fail.
    QVERIFY(!ReportRenderer::writePdf(dir.filePath(QStringLiteral("no/such/dir/r.pdf")), pages, &error));
}

void ReportEngineTest::framesLandInsideMargins()
{
    ReportPage page;
    page.paperMm = {100, 50};
    page.marginsMm = QMarginsF(10, 5, 10, 5);
    ReportObject frame;
    frame.kind = ReportObject::Kind::Frame;
    frame.rect = {10, 10, 20, 10};
    frame.frameSides = ReportObject::LeftSide | ReportObject::TopSide;
    frame.frameWidth = 0.5;
    page.objects.append(frame);
    // 254 dpi gives 10 pixels per millimetre, so a 100 by 50 mm page is 1000 by 500 pixels.
    const QImage img = ReportRenderer::pageImage(page, 254);  // 10 pixels per mm
    QCOMPARE(img.size(), QSize(1000, 500));
    // Frame positions include the margins: x 10 + 10 = 20 mm (pixel 200) and y 10 + 5 = 15 mm
    // (pixel 150). Row 180 is 18 mm, inside the frame's 15 to 25 mm height.
    QVERIFY(qGray(img.pixel(200, 180)) < 128);   // left side at x = 20 mm
    QVERIFY(qGray(img.pixel(250, 150)) < 128);   // top side at y = 15 mm
    // A right side would be at 10 + 20 + 10 = 40 mm, pixel 400, and a bottom side at 25 mm, pixel
    // 250; both must stay light.
    QVERIFY(qGray(img.pixel(400, 180)) > 200);   // no right side
    QVERIFY(qGray(img.pixel(250, 250)) > 200);   // no bottom side
}

// Every text object of each holder template, filled with the longest realistic holder, shows whole.
void ReportEngineTest::filledHolderTemplatesShowEveryText()
{
    HolderRecord longest;
    longest.cardNum = QStringLiteral("440883200008080808");
    longest.cardTime = QStringLiteral("2026-12-31 23:59:59");
    longest.name = QStringLiteral("买买提江·阿不都热合曼·艾合买");
    longest.sex = QStringLiteral("女");
    longest.folk = QStringLiteral("柯尔克孜");
    longest.birthDay = QStringLiteral("2000-08-28");
    longest.address = QStringLiteral("新疆维吾尔自治区伊犁哈萨克自治州察布查尔锡伯自治县孙扎齐牛录镇团结路");
    longest.newAddress = QStringLiteral("广西壮族自治区防城港市东兴市东兴镇北仑大道一百二十八号");
    longest.issueOrgan = QStringLiteral("新疆维吾尔自治区伊犁哈萨克自治州公安局");
    longest.availabilityBegin = QStringLiteral("2008.08.08");
    longest.availabilityEnd = QStringLiteral("2028.08.08");
    longest.controlNum = QStringLiteral("0123456789-0123456789");
    // One CardPictures serves all three templates, because fillHolder takes it for every fill.
    CardPictures pictures;
    for (const char* file : {"Printefr1.fr3", "Printefr2.fr3", "Printefr3.fr3"}) {
        Report report;
        QVERIFY(report.LoadFromFile(shipped(QString::fromLatin1(file))));
        ReportFill::fillHolder(report, longest, pictures, QString());
        QStringList cut;
        for (const ReportPage& page : report.pages())
            for (const ReportObject& o : page.objects)
                if (o.isText() && !o.text().isEmpty())
                    if (const QString c = cutText(o); !c.isEmpty())
                        cut.append(c);
        // All cut texts of a template are gathered first so that one failure lists every object
        // that does not fit.
        QVERIFY2(cut.isEmpty(), qPrintable(QLatin1String(file) + u'\n' + cut.join(u'\n')));
    }
}
