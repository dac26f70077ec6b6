/*
 * Tests for the ID card face renderer. They check line splitting of long card text, the name and
 * nation drawing rules, where the number's digits fall, how the photo is placed, spaced drawing of
 * narrow characters, the combined BMP export, the font fallback, the clear space around the
 * birth-date captions, and the permit-card faces. Most checks draw a front or back through
 * CardPictures and then compare pixels or look for dark columns. The sizes come from the card's
 * design units: 856 wide by 540 high, scaled to a 606 by 387 image.
 */
#include "CardArtwork.h"
#include "CardFaces.h"
#include "CardPictures.h"
#include "ReportsTests.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The ten values follow the CardFaceTexts index order that the tests write through FaceName,
// FaceNation, FaceNumber and the others, so a test can change one field and leave the rest as in
// this sample.
CardFaceTexts sampleTexts()
{
    return {QStringLiteral("张三丰"), QStringLiteral("男"), QStringLiteral("汉族"), QStringLiteral("1990"),
            QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("北京市海淀区123号"),
            QStringLiteral("11010819900102123X"), QStringLiteral("北京市公安局海淀分局"),
            QStringLiteral("2010.01.01-2030.01.01")};
}

// A fresh CardPictures per call means nothing drawn before can carry into the image, so two calls
// with equal input give equal images.
QImage renderFront(const CardFaceTexts& texts, const QImage& photo = {})
{
    CardPictures pictures;
    pictures.draw(photo, texts);
    return pictures.bgImage_Front();
}

// A pixel counts as ink only when all three channels are below 90, so coloured artwork and light
// backgrounds are ignored.
bool dark(QRgb c)
{
    return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90;
}

// Columns [from, to) of the rows [top, bottom) that hold dark (text) pixels.
QList<int> inkColumns(const QImage& img, int top, int bottom, int from = 0, int to = -1)
{
    // A negative end, the default, means scan to the right edge of the image.
    if (to < 0)
        to = img.width();
    QList<int> cols;
    for (int x = from; x < to; ++x) {
        for (int y = top; y < bottom; ++y) {
            if (dark(img.pixel(x, y))) {
                cols.append(x);
                // Stop at the first dark pixel so that each column appears at most once, in
                // ascending order.
                break;
            }
        }
    }
    return cols;
}

}  // namespace

void CardFacesTest::splitCardLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    const QString w30 = QString(30, QChar(u'汉'));
    QTest::newRow("30 wide") << w30 << QStringList{w30.left(11), w30.left(11), w30.left(8)};
    const QString w10 = QString(10, QChar(u'一'));
    const QString w15 = QString(15, QChar(u'二'));
    // Ten wide characters plus two digits make exactly 22 units, so the first line ends there and
    // the 15 wide characters split 11 then 4.
    QTest::newRow("wide, digits, wide") << w10 + "12" + w15
                                        << QStringList{w10 + "12", w15.left(11), w15.left(4)};
    QTest::newRow("fits on one line") << QStringLiteral("北京市海淀区123号") << QStringList{"北京市海淀区123号"};
    const QString latin25 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");
    // A Latin run that does not fit where it starts is moved whole: the first line stays empty,
    // and the 25 letters are not cut even though they exceed 22 units.
    QTest::newRow("25 latin letters first") << latin25 << QStringList{QString(), latin25};
    QTest::newRow("empty") << QString() << QStringList{QString()};
    QTest::newRow("exactly 22 units") << QString(11, QChar(u'汉')) << QStringList{QString(11, QChar(u'汉'))};
    // Ten wide characters and a digit use 21 units. The single unit left cannot take a 2-unit
    // character, so 甲乙 starts the next line.
    QTest::newRow("odd room before a wide run") << QStringLiteral("一二三四五六七八九十1") + QStringLiteral("甲乙")
                                                << QStringList{"一二三四五六七八九十1", "甲乙"};
    // Twenty units are used, and the 5-unit Latin run does not fit in the remaining 2, so it moves
    // whole to the next line.
    QTest::newRow("latin run after a part line") << QStringLiteral("一二三四五六七八九十") + "ABCDE"
                                                 << QStringList{"一二三四五六七八九十", "ABCDE"};
    // A character outside the basic plane is one wide character, not two.
    const QString rare = QString::fromUcs4(U"\U00020000");
    // The rare character and the ten wide ones make 22 units; the second rare character starts
    // line two.
    QTest::newRow("rare character") << rare + QString(10, QChar(u'汉')) + rare
                                    << QStringList{rare + QString(10, QChar(u'汉')), rare};
}

void CardFacesTest::splitCardLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitCardLines(text), lines);
}

void CardFacesTest::nameAndNationRules()
{
    // 张三 comes out as 张 三; a three-character name and 穿青人 are drawn as given; 汉族 as 汉.
    CardFaceTexts two = sampleTexts(), spaced = sampleTexts();
    two[FaceName] = QStringLiteral("张三");
    spaced[FaceName] = QStringLiteral("张 三");
    // Each rule is checked by comparing whole rendered fronts: equal images mean the two inputs
    // are drawn the same way.
    QCOMPARE(renderFront(two), renderFront(spaced));

    CardFaceTexts three = sampleTexts(), threeSpaced = sampleTexts();
    threeSpaced[FaceName] = QStringLiteral("张 三丰");
    // A three-character name keeps its space, so a spaced variant must change the image.
    QVERIFY(renderFront(three) != renderFront(threeSpaced));

    CardFaceTexts han = sampleTexts(), hanShort = sampleTexts();
    hanShort[FaceNation] = QStringLiteral("汉");
    QCOMPARE(renderFront(han), renderFront(hanShort));

    CardFaceTexts other = sampleTexts(), otherShort = sampleTexts();
    other[FaceNation] = QStringLiteral("穿青人");
    otherShort[FaceNation] = QStringLiteral("穿青");
    // Only 汉族 is shortened; 穿青人 and 穿青 must render differently.
    QVERIFY(renderFront(other) != renderFront(otherShort));
}

void CardFacesTest::cardNumberPitch()
{
    // 29.55 mm and 72.9 mm on an 85.6 mm card of 606 pixels.
    QCOMPARE(CardGeometry::numberCharX(1, 606), 209);
    QCOMPARE(CardGeometry::numberCharX(18, 606), 516);
    QCOMPARE(CardGeometry::numberCharX(18, 856), 729);

    CardFaceTexts texts = sampleTexts();
    texts[FaceNumber] = QString(18, QChar(u'8'));
    const QImage front = renderFront(texts);
    // 387 × 450 / 540 = 322 in integer arithmetic: the number row's design height scaled to the
    // image.
    const int top = 387 * 450 / 540;
    // The scan starts at column 150 so that only the number's ink to its right is counted, over a
    // 25-pixel band.
    const QList<int> ink = inkColumns(front, top, top + 25, 150);
    QVERIFY(!ink.isEmpty());
    // The first digit's ink must start within 8 pixels of its slot.
    QVERIFY2(ink.first() >= 209 && ink.first() < 209 + 8, qPrintable(QString::number(ink.first())));
    // The last ink lies past slot 516, by less than one digit's width, which shows that the 18th
    // digit sits at its pitch.
    QVERIFY2(ink.last() > 516 && ink.last() < 516 + 18, qPrintable(QString::number(ink.last())));
}

void CardFacesTest::photoMarginShowsArtwork()
{
    QImage photo(102, 126, QImage::Format_RGB32);
    // The margin is off-white so the test shows that near-white, not only pure white, is treated
    // as margin.
    photo.fill(qRgb(247, 250, 244));  // near-white margin, not pure white
    QPainter(&photo).fillRect(30, 30, 42, 66, QColor(200, 20, 20));
    const QImage before = photo;

    CardPictures pictures;
    pictures.draw(photo, sampleTexts());
    // Drawing must leave the caller's photo unchanged.
    QCOMPARE(photo, before);

    const QImage& front = pictures.bgImage_Front();
    const QImage& blank = pictures.FrontTemplate();
    // Photo window origin: 606 × 530 / 856 = 375 and 387 × 70 / 540 = 50.
    const int left = 606 * 530 / 856, top = 387 * 70 / 540;
    // The margin lets the artwork through; the head is drawn.
    QCOMPARE(front.pixel(left + 4, top + 4), blank.pixel(left + 4, top + 4));
    // The red block reaches only x 72 in the photo itself, so red at offset 92 shows that the
    // photo is drawn larger than its pixel size.
    const QRgb centre = front.pixel(left + 92, top + 118);
    QVERIFY(qRed(centre) > 150 && qGreen(centre) < 80);

    // Without a photo the photo window stays blank.
    CardPictures none;
    none.draw(QImage(), sampleTexts());
    // The photo window with no photo must match the blank template, so nothing is painted there.
    QCOMPARE(none.bgImage_Front().pixel(left + 92, top + 118), blank.pixel(left + 92, top + 118));
}

void CardFacesTest::spacedLineSpreadsNarrowCharacters()
{
    QImage img(600, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(20);
    p.setFont(f);
    p.setPen(Qt::black);
    const int cw = QFontMetrics(p.font()).horizontalAdvance(QStringLiteral("张"));
    // One wide, two narrow, width 11: each narrow character moves on by (11 - 1) * cw / 2.
    DrawSpacedLine(p, 10, 10, 11, QStringLiteral("一12"));
    p.end();
    // With width 11 there is a space of 10 units to share between the two narrow characters, so
    // the second one starts 5 character widths after the first. If cw were 20, step would be 100.
    const int step = 10 * cw / 2;
    // The first digit sits right after the wide character; from the end of its cell to the second
    // digit's slot the columns must stay white (50 to 130 when cw is 20).
    const QList<int> gap = inkColumns(img, 0, 60, 10 + cw + cw, 10 + cw + step);
    QVERIFY2(gap.isEmpty(), "the first digit is drawn alone");
    QVERIFY(!inkColumns(img, 0, 60, 10 + cw + step, 10 + cw + step + cw).isEmpty());

    // Width 0 draws plainly: the digits follow the wide character at once.
    QImage plain(600, 60, QImage::Format_RGB32);
    plain.fill(Qt::white);
    QPainter q(&plain);
    q.setFont(f);
    q.setPen(Qt::black);
    DrawSpacedLine(q, 10, 10, 0, QStringLiteral("一12"));
    q.end();
    // Without spreading, the three characters fit within three character widths of the start.
    QVERIFY(inkColumns(plain, 0, 60, 10 + 3 * cw, 600).isEmpty());
}

void CardFacesTest::exportsBothFaces()
{
    QTemporaryDir dir;
    CardPictures pictures;
    // Before any rendering: the blank faces.
    QVERIFY(pictures.exportBmp(dir.path(), QStringLiteral("blank")));
    QImage saved(dir.filePath(QStringLiteral("blank.bmp")));
    // The export is one image, 606 by 774, with the front in the top 387 rows and the back below.
    QCOMPARE(saved.size(), QSize(606, 774));
    // Both sides are converted to RGB32 so the comparison ignores the BMP's pixel format.
    QCOMPARE(saved.copy(0, 0, 606, 387).convertToFormat(QImage::Format_RGB32),
             pictures.FrontTemplate().convertToFormat(QImage::Format_RGB32));
    QCOMPARE(saved.copy(0, 387, 606, 387).convertToFormat(QImage::Format_RGB32),
             pictures.BackTemplate().convertToFormat(QImage::Format_RGB32));

    // A second export of a rendered card replaces the file.
    pictures.draw(QImage(), sampleTexts());
    // A trailing slash on the folder is accepted, and the same base name overwrites the earlier
    // file.
    QVERIFY(pictures.exportBmp(dir.path() + u'/', QStringLiteral("blank")));
    QVERIFY(QImage(dir.filePath(QStringLiteral("blank.bmp"))).copy(0, 0, 606, 387).convertToFormat(
                QImage::Format_RGB32) != pictures.FrontTemplate().convertToFormat(QImage::Format_RGB32));

    QString error;
    // Writing into a folder that does not exist fails and fills the error text.
    QVERIFY(!pictures.exportBmp(dir.filePath(QStringLiteral("missing/folder")), QStringLiteral("x"), &error));
    QVERIFY(!error.isEmpty());
}

void CardFacesTest::fallbackFont()
{
    // An unknown family falls back to 华文细黑; an available one is returned as given.
    QCOMPARE(PickCardFont(QStringLiteral("No Such Font 9")), QStringLiteral("华文细黑"));
    QCOMPARE(PickCardFont(QStringLiteral("Noto Sans CJK SC")), QStringLiteral("Noto Sans CJK SC"));
    QCOMPARE(CardArtwork::blankFront().size(), QSize(606, 387));
    QCOMPARE(CardArtwork::blankBack().size(), QSize(606, 387));
}

// A two-digit month and day end before the captions 月 and 日: the caption's cell looks the same
// with and without the numbers.
void CardFacesTest::birthNumbersClearTheirCaptions()
{
    CardFaceTexts none = sampleTexts();
    none[FaceYear].clear();
    none[FaceMonth].clear();
    none[FaceDay].clear();
    CardFaceTexts widest = sampleTexts();
    widest[FaceYear] = QStringLiteral("2000");
    widest[FaceMonth] = QStringLiteral("12");
    widest[FaceDay] = QStringLiteral("28");
    const QImage without = renderFront(none);
    const QImage with = renderFront(widest);
    const int w = with.width(), h = with.height();
    // The x positions of the year, month and day captions in design units. Each checked cell is 38
    // by 38 units from y 205, converted with toPixel.
    for (const int captionX : {255, 335, 405}) {
        const QPoint from = CardGeometry::toPixel(w, h, captionX, 205);
        const QPoint to = CardGeometry::toPixel(w, h, captionX + 38, 243);
        for (int y = from.y(); y < to.y(); ++y)
            for (int x = from.x(); x < to.x(); ++x)
                QVERIFY2(with.pixel(x, y) == without.pixel(x, y), qPrintable(QStringLiteral("caption at %1").arg(captionX)));
    }
}


void CardFacesTest::permitFaces()
{
    CardFaceTexts resident = sampleTexts();
    CardFaceTexts permit = sampleTexts();
    permit[FaceNation].clear();
    permit[FaceNumber] = QStringLiteral("810000199003070023");
    // The permit carries three extra fields after the ten resident ones, and IsPermitFace tells it
    // apart from a resident card.
    permit << QStringLiteral("J") << QStringLiteral("H12345678") << QStringLiteral("01");
    QVERIFY(IsPermitFace(permit));
    QVERIFY(!IsPermitFace(resident));

    CardPictures pictures;
    pictures.draw(QImage(), resident);
    const QImage residentBack = pictures.bgImage_Back();
    pictures.draw(QImage(), permit);
    const QImage permitBack = pictures.bgImage_Back();
    const QImage permitFront = pictures.bgImage_Front();

    // The pass number and issue count rows, right of their captions: written on the permit only.
    const int valueX = 370 * 606 / 856;
    for (int y : {245, 315}) {
        // Design rows 245 and 315 scale to pixel rows 175 and 225, each checked over a 20-row
        // band.
        const int top = y * 387 / 540;
        QVERIFY2(!inkColumns(permitBack, top, top + 20, valueX).isEmpty(), qPrintable(QString::number(y)));
        QVERIFY2(inkColumns(residentBack, top, top + 20, valueX).isEmpty(), qPrintable(QString::number(y)));
    }
    // Its own title on the back, and no nation caption on the front.
    const QRect title(CardGeometry::toPixel(606, 387, 260, 170), QSize(300, 40));
    // blankBack(true) and blankFront(true) give the permit artwork; the regions must differ from
    // the resident artwork.
    QVERIFY(CardArtwork::blankBack(true).copy(title) != CardArtwork::blankBack().copy(title));
    const QRect nation(CardGeometry::toPixel(606, 387, 245, 140), QSize(40, 26));
    QVERIFY(CardArtwork::blankFront(true).copy(nation) != CardArtwork::blankFront().copy(nation));
    // The permit front keeps the blank permit artwork where the nation caption would be, so no
    // nation is drawn.
    QCOMPARE(permitFront.copy(nation), CardArtwork::blankFront(true).copy(nation).convertToFormat(QImage::Format_RGB32));

    // A resident card after a permit is back on the resident faces.
    pictures.draw(QImage(), resident);
    // The back must equal the first resident render exactly: drawing a permit leaves no state
    // behind.
    QCOMPARE(pictures.bgImage_Back(), residentBack);
}
