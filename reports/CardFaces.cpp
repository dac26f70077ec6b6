/*
 * Renders a holder onto copies of the blank card faces. DrawCardFaces copies the templates, keys
 * the photo's light background out and scales it into the photo box. drawFrontTexts and
 * drawBackTexts then place each text by card position in tenths of a millimetre through
 * CardGeometry. Fonts come from cellFont, sized by line height, and the address passes through
 * SplitCardLines and DrawSpacedLine.
 */
#include "CardFaces.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

namespace {

const QString TextFontName = QStringLiteral("方正中等线_GBK");
const QString NumberFontName = QStringLiteral("OCR-B 10 BT");
const QString FallbackFontName = QStringLiteral("华文细黑");
// Open fonts of the same kind, tried when neither the card's font nor its fallback is installed.
const QStringList TextFontStandIns = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")};
const QStringList NumberFontStandIns = {QStringLiteral("OCR B"), QStringLiteral("DejaVu Sans Mono")};

// Code points from U+0100 up count as wide, two half-width units, so accented Latin letters past
// Latin-1 count as wide too.
bool isWide(uint c)
{
    return c >= 0x100;
}

QString fromCodePoints(const QList<uint>& points, qsizetype from, qsizetype count)
{
    // Takes count code points from index from; nothing checks the range, so callers keep it inside
    // the list.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()) + from, count);
}

// A font whose full line height (cell height) is `cell` pixels.
QFont cellFont(const QString& cardFamily, const QStringList& standIns, int cell, bool bold = false)
{
    QFont font;
    font.setFamilies(QStringList{PickCardFont(cardFamily)} + standIns);
    font.setBold(bold);
    font.setPixelSize(qMax(1, cell));
    const int measured = QFontMetrics(font).height();
    // One rescale by wanted over measured height: a cell of 44 that measures 51 becomes 44 * 44 /
    // 51 = 37, and the result is not measured again.
    if (measured > 0 && measured != cell)
        font.setPixelSize(qMax(1, cell * cell / measured));
    return font;
}

// Text with its cell's top-left at (x, y), as the card layout measures it.
void drawAt(QPainter& p, int x, int y, const QString& text)
{
    // drawText takes a baseline, so adding the ascent puts the top of the cell at y.
    p.drawText(x, y + QFontMetrics(p.font()).ascent(), text);
}

void drawFrontTexts(QPainter& p, int w, int h, int d, const CardFaceTexts& t)
{
    using namespace CardGeometry;
    auto at = [&](int x, int y, const QString& text) {
        const QPoint px = toPixel(w, h, x, y);
        drawAt(p, px.x(), px.y(), text);
    };

    QString name = t.value(FaceName);
    const QList<uint> nameChars = name.toUcs4();
    // Only a name of exactly two code points gets a space between them.
    if (nameChars.size() == 2)
        name = fromCodePoints(nameChars, 0, 1) + u' ' + fromCodePoints(nameChars, 1, 1);
    // A 606-pixel front gives d = 179, so this 44 cell is 44 * 179 / 254 = 31 pixels.
    p.setFont(cellFont(TextFontName, TextFontStandIns, fontPixels(44, d)));
    at(160, 75, name);

    p.setFont(cellFont(TextFontName, TextFontStandIns, fontPixels(38, d)));
    at(160, 140, t.value(FaceSex));
    QString nation = t.value(FaceNation);
    // A trailing 族 is dropped: 汉族 is drawn as 汉.
    if (nation.endsWith(u'族'))
        nation.chop(1);
    at(330, 140, nation);
    // The birth date's numbers end before the captions 年, 月 and 日: a two-digit month or day
    // wider than its room with this machine's font is drawn smaller.
    auto before = [&](int x, int captionX, int y, const QString& text) {
        const QFont font = p.font();
        // For the month on a 606-pixel front, room is 234 - 208 = 26 pixels.
        const int room = toPixel(w, h, captionX - 4, y).x() - toPixel(w, h, x, y).x();
        QFont fitted = font;
        // Shrinks a pixel at a time until the ink fits, and stops at half the starting size
        // whether it fits or not.
        while (fitted.pixelSize() > font.pixelSize() / 2 && QFontMetrics(fitted).boundingRect(text).right() + 1 > room)
            fitted.setPixelSize(fitted.pixelSize() - 1);
        p.setFont(fitted);
        at(x, y, text);
        p.setFont(font);
    };
    before(160, 255, 205, t.value(FaceYear));
    before(295, 335, 205, t.value(FaceMonth));
    before(377, 405, 205, t.value(FaceDay));  // after 月's cell (335 + 38), not inside it

    const QStringList lines = SplitCardLines(t.value(FaceAddress));
    for (int i = 0; i < lines.size(); ++i) {
        // Lines sit 40 apart from 280; all but the last are spread to 11 character widths, and the
        // last is drawn plainly.
        const QPoint px = toPixel(w, h, 160, 280 + 40 * i);
        DrawSpacedLine(p, px.x(), px.y(), i + 1 < lines.size() ? 11 : 0, lines[i]);
    }

    // DrawSpacedLine leaves its fixed-pitch font on the painter, so the number font is set afresh.
    p.setFont(cellFont(NumberFontName, NumberFontStandIns, fontPixels(40, d), true));
    const QList<uint> number = t.value(FaceNumber).toUcs4();
    // Characters go one by one at numberCharX; on a 606-pixel front the first starts at 2955 * 606
    // / 8560 = 209.
    const int y = h * 450 / CardHeight;
    for (int k = 1; k <= number.size(); ++k)
        drawAt(p, numberCharX(k, w), y, fromCodePoints(number, k - 1, 1));
}

void drawBackTexts(QPainter& p, int w, int h, int d, const CardFaceTexts& t)
{
    using namespace CardGeometry;
    p.setFont(cellFont(TextFontName, TextFontStandIns, fontPixels(38, d)));
    // Pass number and issue count appear only on a permit; authority and validity follow on both
    // kinds.
    if (IsPermitFace(t)) {
        for (const auto& [y, text] :
             {std::pair{245, t.value(FacePassNumber)}, std::pair{315, t.value(FaceIssueCount)}}) {
            const QPoint at = toPixel(w, h, 370, y);
            drawAt(p, at.x(), at.y(), text);
        }
    }
    QPoint px = toPixel(w, h, 370, 385);
    drawAt(p, px.x(), px.y(), t.value(FaceOrgan));
    px = toPixel(w, h, 370, 455);
    drawAt(p, px.x(), px.y(), t.value(FaceValidity));
}

}  // namespace

bool IsPermitFace(const CardFaceTexts& texts)
{
    return texts.value(FaceCardType) == QStringLiteral("J");
}

QString PickCardFont(const QString& family)
{
    return QFontDatabase::hasFamily(family) ? family : FallbackFontName;
}

QStringList SplitCardLines(const QString& text)
{
    constexpr int Limit = 22;
    constexpr qsizetype WideRest = 11;
    const QList<uint> chars = text.toUcs4();
    QStringList lines;
    QString line;
    int units = 0;
    // Walks runs of all-wide or all-narrow characters, adding each whole run while the line stays
    // within 22 units.
    for (qsizetype start = 0; start < chars.size();) {
        const bool wide = isWide(chars[start]);
        qsizetype end = start;
        while (end < chars.size() && isWide(chars[end]) == wide)
            ++end;
        const qsizetype count = end - start;
        const int runUnits = int(count) * (wide ? 2 : 1);
        if (units + runUnits <= Limit) {
            line += fromCodePoints(chars, start, count);
            units += runUnits;
        } else if (wide) {
            // A wide run that overflows fills the line to the limit, then full lines of 11: with 8
            // units used and 12 wide characters, 7 join this line and 5 open the next at 10 units.
            const qsizetype fit = (Limit - units) / 2;
            lines.append(line + fromCodePoints(chars, start, fit));
            qsizetype rest = start + fit;
            while (end - rest > WideRest) {
                lines.append(fromCodePoints(chars, rest, WideRest));
                rest += WideRest;
            }
            line = fromCodePoints(chars, rest, end - rest);
            units = int(end - rest) * 2;
        } else {
            // Latin runs (house numbers, letters) stay whole, even past the limit.
            lines.append(line);
            line = fromCodePoints(chars, start, count);
            units = runUnits;
        }
        start = end;
    }
    // The open line is always kept, so empty text yields one empty line.
    lines.append(line);
    return lines;
}

void DrawSpacedLine(QPainter& canvas, int x, int y, int width, const QString& text)
{
    QFont fixed = canvas.font();
    fixed.setFixedPitch(true);
    canvas.setFont(fixed);
    const int cw = QFontMetrics(fixed).horizontalAdvance(QStringLiteral("张"));

    const QList<uint> chars = text.toUcs4();
    int narrow = 0;
    for (uint c : chars)
        narrow += isWide(c) ? 0 : 1;
    const int wide = int(chars.size()) - narrow;
    // A line with no width or no narrow character is drawn as one string.
    if (width == 0 || narrow == 0) {
        drawAt(canvas, x, y, text);
        return;
    }
    // The room left after the wide characters is shared among the narrow ones: width 11, cw 31, 9
    // wide and 2 narrow give (341 - 279) / 2 = 31.
    const int step = (width * cw - wide * cw) / narrow;
    for (qsizetype i = 0; i < chars.size();) {
        if (isWide(chars[i])) {
            qsizetype end = i;
            while (end < chars.size() && isWide(chars[end]))
                ++end;
            drawAt(canvas, x, y, fromCodePoints(chars, i, end - i));
            // A wide run is drawn as one string but advanced by its count times cw, taking each
            // wide character as cw wide.
            x += int(end - i) * cw;
            i = end;
        } else {
            drawAt(canvas, x, y, fromCodePoints(chars, i, 1));
            x += step;
            ++i;
        }
    }
}

void DrawCardFaces(QImage& front, QImage& back, const QImage& photo, const CardFaceTexts& texts,
                   const QImage& frontTemplate, const QImage& backTemplate)
{
    // The outputs are replaced by RGB32 copies, so the templates stay blank for the next holder.
    front = frontTemplate.convertToFormat(QImage::Format_RGB32);
    back = backTemplate.convertToFormat(QImage::Format_RGB32);
    const int w = front.width();
    const int h = front.height();
    const int d = CardGeometry::fontScale(w);

    QPainter p(&front);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    // Pixel (1, 1) is read below, so a photo needs at least two pixels each way.
    if (!photo.isNull() && photo.width() > 1 && photo.height() > 1) {
        // Near-white becomes white, and the colour at (1, 1) is see-through, so a light margin
        // around the head lets the card's pattern show. The work happens on a copy.
        QImage shot = photo.convertToFormat(QImage::Format_RGB32);
        for (int yy = 0; yy < shot.height(); ++yy) {
            auto* row = reinterpret_cast<QRgb*>(shot.scanLine(yy));
            for (int xx = 0; xx < shot.width(); ++xx) {
                if (qRed(row[xx]) > 240 && qGreen(row[xx]) > 240 && qBlue(row[xx]) > 240)
                    row[xx] = qRgb(255, 255, 255);
            }
        }
        // The key is compared on RGB only, so every pixel of that colour anywhere in the photo,
        // not only in the margin, becomes transparent.
        const QRgb key = shot.pixel(1, 1);
        QImage keyed = shot.convertToFormat(QImage::Format_ARGB32);
        for (int yy = 0; yy < keyed.height(); ++yy) {
            auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(yy));
            for (int xx = 0; xx < keyed.width(); ++xx) {
                if ((row[xx] & 0xFFFFFF) == (key & 0xFFFFFF))
                    row[xx] = 0;
            }
        }
        // The photo box spans 530 to 790 by 70 to 400 tenths of a millimetre; on a 606 x 387 front
        // that is 184 x 236 pixels from (375, 50), filled without keeping aspect.
        const int left = w * 530 / CardGeometry::CardWidth;
        const int top = h * 70 / CardGeometry::CardHeight;
        const int right = left + w * 260 / CardGeometry::CardWidth;
        const int bottom = top + h * 330 / CardGeometry::CardHeight;
        p.drawImage(QRect(left, top, right - left, bottom - top), keyed);
    }
    drawFrontTexts(p, w, h, d, texts);
    p.end();

    QPainter pb(&back);
    pb.setPen(Qt::black);
    pb.setBackgroundMode(Qt::TransparentMode);
    drawBackTexts(pb, back.width(), back.height(), d, texts);
}
