/*
 * Draws the program's own pictures with QPainter, each public function building a fresh image at a
 * fixed pixel size and returning it by value. Cards share one recipe: cardBase fills a rounded
 * outline with a diagonal gradient, lays two guilloche wave layers over it and strokes the edge,
 * then the caller adds a rosette, a photo window and its own marks. The helpers share no state
 * beyond the two font fallback lists, which font() turns into a pixel-sized QFont. Every drawing
 * coordinate below assumes the design size of its image.
 */
#include "Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace {
// Families are tried in list order; the weight arrives as an int so callers can pass QFont::Weight
// values or plain numbers.
QFont font(const QStringList& families, int pixels, int weight = QFont::Normal)
{
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Each list ends in a sans family, so text still renders when none of the earlier families is
// installed.
const QStringList Serif{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("SimSun"),
                        QStringLiteral("Noto Sans CJK SC")};
const QStringList Sans{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("SimHei"), QStringLiteral("Sans")};

// A transparent picture to draw on, smoothly.
QImage canvas(int width, int height)
{
    // A QImage constructor leaves its pixels uninitialised, so the fill is what makes every
    // unpainted pixel transparent.
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Fine security-print waves, the kind that covers a real card's face.
void guilloche(QPainter& p, const QRectF& r, const QColor& colour, int lines, qreal amplitude, qreal period,
               qreal phase)
{
    // Save and restore keep this helper's clip and pen from leaking into the caller's later
    // drawing.
    p.save();
    p.setClipRect(r);
    QPen pen(colour, 0.6);
    p.setPen(pen);
    for (int i = 0; i < lines; ++i) {
        QPainterPath path;
        // Lines are spread evenly from the top: with 34 lines on a 258-pixel-high rect they sit
        // about 7.6 pixels apart.
        const qreal y0 = r.top() + r.height() * i / lines;
        // Two-pixel steps run past the right edge by two pixels, so the last segment reaches the
        // border before the clip trims it.
        for (qreal x = r.left(); x <= r.right() + 2; x += 2) {
            // A second sine with 0.37 of the period and half the amplitude roughens each wave; the
            // i*7 and -i*3 shifts make neighbouring lines differ instead of repeating one shape.
            const qreal y = y0 + amplitude * qSin((x + i * 7) / period + phase) +
                            amplitude * 0.5 * qSin((x - i * 3) / (period * 0.37));
            // x starts exactly at r.left(), so this comparison is true only for the first point,
            // which begins the path.
            if (x == r.left())
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        p.drawPath(path);
    }
    p.restore();
}

// A rosette of overlapping circles, drawn faintly behind the card's text.
void rosette(QPainter& p, QPointF centre, qreal radius, const QColor& colour)
{
    p.save();
    p.setPen(QPen(colour, 0.7));
    p.setBrush(Qt::NoBrush);
    // 24 circles at 15-degree steps, each of half the radius and centred half a radius out, so
    // every circle passes through the centre and together they fill a disc of the full radius.
    for (int i = 0; i < 24; ++i) {
        const qreal a = i * M_PI / 12;
        p.drawEllipse(QPointF(centre.x() + radius * 0.5 * qCos(a), centre.y() + radius * 0.5 * qSin(a)), radius * 0.5,
                      radius * 0.5);
    }
    p.restore();
}

// The corner radius is 6% of the height: 259 pixels gives about 15.5.
QImage cardBase(QSize size, const QColor& top, const QColor& bottom, const QColor& wave)
{
    QImage img = canvas(size.width(), size.height());
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, and the size minus one
    // keeps it inside the image.
    const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
    const qreal radius = size.height() * 0.06;
    QPainterPath outline;
    outline.addRoundedRect(r, radius, radius);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(outline, g);
    p.setClipPath(outline);
    // A fine layer (34 lines, amplitude 3.2, period 23) and a coarser, slightly lighter one (17
    // lines, amplitude 6, period 41, phase 1.3) cross each other.
    guilloche(p, r, wave, 34, 3.2, 23, 0.0);
    guilloche(p, r, wave.lighter(115), 17, 6, 41, 1.3);
    // Clipping is switched off so the outline stroke drawn next is not cut in half.
    p.setClipping(false);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.drawPath(outline);
    return img;
}
}  // namespace

QImage Artwork::blankResidentCard()
{
    QImage img =
        cardBase(QSize(415, 259), QColor(0xf4, 0xf1, 0xe6), QColor(0xdc, 0xea, 0xee), QColor(130, 170, 190, 55));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The rosette is centred near the middle of the 415 by 259 card.
    rosette(p, QPointF(210, 130), 150, QColor(200, 150, 90, 28));
    // The pale sun-and-wall motif in the upper right corner of the back of a resident card.
    QRadialGradient sun(QPointF(370, 40), 60);
    // The gradient reaches alpha 0 at radius 60, the same radius as the disc drawn with it, so the
    // disc has no visible edge.
    sun.setColorAt(0, QColor(240, 190, 120, 70));
    sun.setColorAt(1, QColor(240, 190, 120, 0));
    p.setBrush(sun);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(370, 40), 60, 60);
    // Photo window.
    p.setPen(QPen(QColor(120, 150, 170, 70), 1, Qt::DashLine));
    p.setBrush(QColor(255, 255, 255, 60));
    // Half-pixel coordinates keep the one-pixel dashed border sharp.
    p.drawRoundedRect(QRectF(285.5, 46.5, 104, 128), 3, 3);
    // A band for the number, as printed on the card.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 190, 205, 40));
    p.drawRect(QRectF(20, 198, 380, 28));
    return img;
}

QImage Artwork::blankForeignerCard()
{
    QImage img =
        cardBase(QSize(324, 204), QColor(0xfb, 0xf0, 0xdc), QColor(0xf0, 0xdc, 0xc8), QColor(190, 120, 90, 50));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    rosette(p, QPointF(150, 110), 110, QColor(190, 90, 70, 26));
    p.setPen(QColor(150, 40, 30));
    p.setFont(font(Serif, 9, QFont::Bold));
    // The title fills the 12-pixel strip at the top, with a rule drawn beneath it at y 14.5.
    p.drawText(QRectF(8, 2, 308, 12), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("中华人民共和国外国人永久居留身份证"));
    p.setPen(QPen(QColor(150, 40, 30, 120), 0.8));
    p.drawLine(QPointF(12, 14.5), QPointF(312, 14.5));
    p.setPen(QPen(QColor(150, 110, 90, 80), 1, Qt::DashLine));
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(QRectF(210.5, 17.5, 104, 128), 3, 3);
    // Small bilingual captions above the places where the window lays the card's values.
    p.setPen(QColor(150, 90, 70));
    p.setFont(font(Sans, 7));
    // Each caption is drawn from a point, so y is the text's baseline, not its top.
    const struct {
        qreal x, y;
        const char* text;
    } captions[] = {{28, 63, "性别/Sex"},
                    {99, 63, "出生日期/Date of Birth"},
                    {28, 87, "国籍/Nationality"},
                    {28, 113, "证件有效期/Period of Validity"},
                    {28, 140, "签发机关/Authority"},
                    {28, 166, "证件号码/Card No."}};
    for (const auto& c : captions)
        p.drawText(QPointF(c.x, c.y), QString::fromUtf8(c.text));
    p.setPen(QColor(150, 110, 90));
    p.drawText(QRectF(8, 190, 308, 10), Qt::AlignHCenter,
               QStringLiteral("FOREIGNER'S PERMANENT RESIDENCE ID CARD · PEOPLE'S REPUBLIC OF CHINA"));
    return img;
}

QImage Artwork::background()
{
    // An opaque format needs no transparent fill: the gradient below covers every pixel.
    QImage img(752, 584, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A light grey-green counter top with a fine grain.
    QLinearGradient g(0, 0, 0, 584);
    g.setColorAt(0, QColor(0xe9, 0xec, 0xe8));
    g.setColorAt(1, QColor(0xd3, 0xd8, 0xd4));
    p.fillRect(img.rect(), g);
    // Every third row gets a faint line whose shade runs from -6 to 6: y 3 gives 23757 % 13 = 6,
    // shade 0; y 6 gives 12, shade 6. The grain is the same on every run.
    for (int y = 0; y < 584; y += 3) {
        const int shade = ((y * 7919) % 13) - 6;
        p.setPen(QColor(120 + shade, 130 + shade, 125 + shade, 14));
        // The right end moves by ((y / 3) % 5) - 2, from -2 to 2 pixels, tilting the lines
        // slightly.
        p.drawLine(0, y, 752, y + ((y / 3) % 5) - 2);
    }
    // The desk mat the card lies on.
    const QRectF mat(262, 146, 468, 370);
    p.setPen(QPen(QColor(40, 70, 60, 60), 1));
    QLinearGradient mg(mat.topLeft(), mat.bottomRight());
    mg.setColorAt(0, QColor(62, 104, 92, 60));
    mg.setColorAt(1, QColor(40, 80, 70, 70));
    p.setBrush(mg);
    p.drawRoundedRect(mat, 10, 10);
    // The card's soft shadow, so that it seems to lie on the desk.
    for (int i = 8; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 7));
        p.drawRoundedRect(QRectF(289 + 3 - i / 2.0, 160 + 5 - i / 2.0, 415 + i, 259 + i), 14, 14);
    }
    // Vignette.
    QRadialGradient v(QPointF(376, 292), 520);
    v.setColorAt(0.6, QColor(0, 0, 0, 0));
    v.setColorAt(1, QColor(0, 0, 0, 40));
    p.fillRect(img.rect(), v);
    return img;
}

QImage Artwork::logo()
{
    QImage img = canvas(153, 166);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A shield with a stylised card and the vendor's Q.
    QPainterPath shield;
    // The path starts at the top centre (76.5 is half of 153), curves to the right shoulder, down
    // to the point at 162, up to the left shoulder and back.
    shield.moveTo(76.5, 4);
    shield.cubicTo(110, 18, 130, 16, 146, 14);
    shield.cubicTo(146, 90, 124, 136, 76.5, 162);
    shield.cubicTo(29, 136, 7, 90, 7, 14);
    shield.cubicTo(23, 16, 43, 18, 76.5, 4);
    QLinearGradient g(0, 0, 0, 166);
    g.setColorAt(0, QColor(0x1f, 0x5f, 0x8b));
    g.setColorAt(1, QColor(0x0b, 0x33, 0x55));
    p.fillPath(shield, g);
    p.setPen(QPen(QColor(0xd8, 0xb4, 0x5a), 3));
    p.drawPath(shield);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    // A white card shape, a blue block on its right and four bars, each 6 pixels shorter than the
    // one above.
    p.drawRoundedRect(QRectF(32, 44, 89, 56), 6, 6);
    p.setBrush(QColor(0x1f, 0x5f, 0x8b, 200));
    p.drawRect(QRectF(92, 52, 20, 26));
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(40, 54 + i * 10, 44 - i * 6, 4));
    p.setPen(QColor(0xd8, 0xb4, 0x5a));
    p.setFont(font(Sans, 34, QFont::Black));
    p.drawText(QRectF(0, 102, 153, 46), Qt::AlignCenter, QStringLiteral("Q"));
    return img;
}

QImage Artwork::vendorPicture()
{
    QImage img = canvas(48, 48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre sits up and left of the circle's centre, so the circle looks lit from
    // that side.
    QRadialGradient g(QPointF(18, 16), 34);
    g.setColorAt(0, QColor(0x3c, 0x8d, 0xc4));
    g.setColorAt(1, QColor(0x0b, 0x33, 0x55));
    p.setBrush(g);
    p.setPen(QPen(QColor(0xd8, 0xb4, 0x5a), 2));
    p.drawEllipse(QRectF(2, 2, 44, 44));
    p.setPen(Qt::white);
    p.setFont(font(Sans, 22, QFont::Bold));
    p.drawText(QRectF(2, 2, 44, 44), Qt::AlignCenter, QStringLiteral("Q"));
    return img;
}

QImage Artwork::programIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing happens in a 32-unit design space scaled to the requested size: 16 halves every
    // coordinate and pen width.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(QColor(0x0b, 0x33, 0x55), 1.2));
    QLinearGradient g(0, 6, 32, 26);
    g.setColorAt(0, QColor(0xf4, 0xf1, 0xe6));
    g.setColorAt(1, QColor(0xa8, 0xcc, 0xdc));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.5, 6.5, 29, 19), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x5f, 0x8b));
    p.drawRect(QRectF(20, 10, 8, 10));
    p.drawRect(QRectF(4, 11, 13, 2));
    p.drawRect(QRectF(4, 15, 10, 2));
    p.drawRect(QRectF(4, 21, 22, 2));
    return img;
}
