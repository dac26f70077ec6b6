/*
 * Draws the blank front and back faces of a card as images of CardArtwork::Width by
 * CardArtwork::Height, without any holder data. Both faces start from ground(), which gives a
 * rounded card with a diagonal gradient and white wave lines. Captions and shapes are placed in
 * card units through CardGeometry::toPixel, the same mapping used for values, so text drawn later
 * lines up beside its caption. The permit flag drops the front's ethnic group caption, changes the
 * back's title and adds the pass number and issue count captions.
 */
#include "CardArtwork.h"

#include "CardFaces.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const QColor CaptionBlue(40, 110, 170);

QImage ground(const QColor& from, const QColor& to)
{
    // RGB32 has no alpha channel, so the white fill shows only at the corners outside the rounded
    // card.
    QImage img(CardArtwork::Width, CardArtwork::Height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, img.width(), img.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.setPen(QColor(170, 180, 190));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, img.width() - 1, img.height() - 1), 18, 18);
    // Fine wave lines, the security ground of a printed card.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    // Bands are 9 pixels apart and each wave swings 3 pixels either way, so neighbouring waves (6
    // pixels of swing) never touch.
    for (int band = 0; band < img.height(); band += 9) {
        QPainterPath wave;
        wave.moveTo(8, band);
        for (int x = 8; x < img.width() - 8; x += 4)
            wave.lineTo(x, band + 3 * qSin(x / 23.0 + band / 17.0));
        p.drawPath(wave);
    }
    return img;
}

QFont captionFont(int cardHeight)
{
    QFont f;
    f.setFamilies({PickCardFont(QStringLiteral("方正中等线_GBK")), QStringLiteral("Noto Sans CJK SC")});
    const int d = CardGeometry::fontScale(CardArtwork::Width);
    // Captions are three quarters of the value font size, but at least 8 pixels; a value size of
    // 20 gives 15.
    f.setPixelSize(qMax(8, CardGeometry::fontPixels(cardHeight, d) * 3 / 4));
    return f;
}

void caption(QPainter& p, int x, int y, const QString& text)
{
    const QPoint at = CardGeometry::toPixel(CardArtwork::Width, CardArtwork::Height, x, y);
    // Captions sit on the same cell top as the values beside them, a little lower for their size.
    p.drawText(at.x(), at.y() + QFontMetrics(p.font()).ascent() + 3, text);
}

}  // namespace

namespace CardArtwork {

QImage blankFront(bool permit)
{
    QImage img = ground(QColor(236, 243, 248), QColor(214, 230, 240));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(CaptionBlue);
    p.setFont(captionFont(38));
    caption(p, 60, 75, QStringLiteral("姓名"));
    caption(p, 60, 140, QStringLiteral("性别"));
    // A permit front has no ethnic group caption, so that cell stays blank.
    if (!permit)
        caption(p, 245, 140, QStringLiteral("民族"));
    caption(p, 60, 205, QStringLiteral("出生"));
    caption(p, 255, 205, QStringLiteral("年"));
    caption(p, 335, 205, QStringLiteral("月"));
    caption(p, 405, 205, QStringLiteral("日"));
    caption(p, 60, 280, QStringLiteral("住址"));
    caption(p, 60, 450, QStringLiteral("公民身份号码"));
    // The photo window of the card, left plain.
    const QPoint tl = CardGeometry::toPixel(Width, Height, 530, 70);
    const QPoint br = CardGeometry::toPixel(Width, Height, 790, 400);
    p.setPen(Qt::NoPen);
    // White at alpha 60 lightens the gradient behind the photo but still lets it show through.
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(QRect(tl, br), 6, 6);
    return img;
}

QImage blankBack(bool permit)
{
    QImage img = ground(QColor(246, 240, 228), QColor(230, 220, 204));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Our own mark for the emblem area: two rings and a rhombus, nothing of a state symbol.
    const QPoint c = CardGeometry::toPixel(Width, Height, 130, 120);
    p.setPen(QPen(QColor(190, 40, 40), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 42, 42);
    p.setPen(QPen(QColor(190, 40, 40), 1.5));
    p.drawEllipse(c, 34, 34);
    QPolygonF rhombus({QPointF(c.x(), c.y() - 24), QPointF(c.x() + 16, c.y()), QPointF(c.x(), c.y() + 24),
                       QPointF(c.x() - 16, c.y())});
    p.setBrush(QColor(214, 170, 60));
    p.drawPolygon(rhombus);

    QFont title = captionFont(38);
    // Fixed pixel sizes replace the caption size for the two title lines.
    title.setPixelSize(26);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(40, 40, 40));
    const QPoint t1 = CardGeometry::toPixel(Width, Height, 300, 80);
    p.drawText(t1.x(), t1.y() + QFontMetrics(title).ascent(), QStringLiteral("中华人民共和国"));
    // The permit title has 8 characters against 5, so it gets a smaller size and tighter letter
    // spacing.
    title.setPixelSize(permit ? 32 : 40);
    title.setLetterSpacing(QFont::AbsoluteSpacing, permit ? 2 : 6);
    p.setFont(title);
    const QPoint t2 = CardGeometry::toPixel(Width, Height, 260, 170);
    p.drawText(t2.x(), t2.y() + QFontMetrics(title).ascent(),
               permit ? QStringLiteral("港澳台居民居住证") : QStringLiteral("居民身份证"));

    // Switches back to the caption font and colour for the field captions below the title.
    p.setFont(captionFont(38));
    p.setPen(CaptionBlue);
    if (permit) {
        caption(p, 200, 245, QStringLiteral("通行证号码"));
        caption(p, 200, 315, QStringLiteral("签发次数"));
    }
    caption(p, 200, 385, QStringLiteral("签发机关"));
    caption(p, 200, 455, QStringLiteral("有效期限"));
    return img;
}

}  // namespace CardArtwork
