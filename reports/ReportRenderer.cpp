/*
 * Draws report pages, whose objects are laid out in millimetres, onto any paint device. paintPage
 * turns each object's box into device pixels at k pixels per mm and paints it. It fills the
 * background first, then the text, picture or line, then the frame sides. paintPages gives each
 * sheet its own margin-free layout and shifts the painter so the sheet's corner is the origin.
 * writePdf and pageImage wrap these for a file or an image, and textFont shrinks a text's font
 * until the text fits its box.
 */
#include "ReportRenderer.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

namespace {

// The box is shifted by the page margins and then scaled. For example, x = 10 mm with a 10 mm left
// margin at 300 dpi (k ≈ 11.81) lands at about 236 px.
QRectF toDevice(const QRectF& mm, const QMarginsF& margins, double k)
{
    return QRectF((mm.x() + margins.left()) * k, (mm.y() + margins.top()) * k, mm.width() * k, mm.height() * k);
}

// sides is a bit mask, and nothing is drawn for no sides or a zero width. Square caps make the
// corners of adjacent sides meet.
void drawSides(QPainter& p, const QRectF& r, int sides, double widthPx, const QColor& color)
{
    if (sides == ReportObject::NoSides || widthPx <= 0)
        return;
    p.setPen(QPen(color, widthPx, Qt::SolidLine, Qt::SquareCap));
    if (sides & ReportObject::LeftSide)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (sides & ReportObject::TopSide)
        p.drawLine(r.topLeft(), r.topRight());
    if (sides & ReportObject::RightSide)
        p.drawLine(r.topRight(), r.bottomRight());
    if (sides & ReportObject::BottomSide)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

constexpr double PadMm = 0.5;  // half a millimetre inside the frame

int textFlags(const ReportObject& o)
{
    int flags = int(o.alignment);
    if (o.wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

// The padding is horizontal only and is the same 0.5 mm that textFont subtracts when measuring, so
// a shrunk font fits the drawn area.
void drawText(QPainter& p, const ReportObject& o, const QRectF& r, double k)
{
    p.setFont(ReportRenderer::textFont(o, k));
    p.setPen(o.color);
    const double pad = PadMm * k;
    p.drawText(r.adjusted(pad, 0, -pad, 0), textFlags(o), o.text());
}

void drawPicture(QPainter& p, const ReportObject& o, const QRectF& r)
{
    if (o.picture.isNull())
        return;
    QRectF target = r;
    // The picture is scaled inside the box and centred. A 400x200 image in a 50x50 box becomes
    // 50x25, set 12.5 down from the top.
    if (o.keepAspect) {
        QSizeF s = QSizeF(o.picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
        target =
            QRectF(r.x() + (r.width() - s.width()) / 2, r.y() + (r.height() - s.height()) / 2, s.width(), s.height());
    }
    p.drawImage(target, o.picture);
}

}  // namespace

namespace ReportRenderer {

void paintPage(QPainter& p, const ReportPage& page, double k)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const ReportObject& o : page.objects) {
        const QRectF r = toDevice(o.rect, page.marginsMm, k);
        const double pen = o.frameWidth * k;
        // Lines get no fill and no frame sides; a line runs from the box's top-left to its
        // bottom-right, so a flat box gives a horizontal line.
        if (o.fill.isValid() && o.kind != ReportObject::Kind::Line)
            p.fillRect(r, o.fill);
        switch (o.kind) {
        case ReportObject::Kind::Text:
            drawText(p, o, r, k);
            break;
        case ReportObject::Kind::Picture:
            drawPicture(p, o, r);
            break;
        case ReportObject::Kind::Line:
            // The pen is kept at least 1 px so a hairline still shows.
            p.setPen(QPen(o.color, qMax(pen, 1.0)));
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ReportObject::Kind::Frame:
            break;
        }
        if (o.kind != ReportObject::Kind::Line)
            drawSides(p, r, o.frameSides, pen, o.color);
    }
    p.restore();
}

bool paintPages(QPagedPaintDevice& device, const QList<ReportPage>& pages)
{
    if (pages.isEmpty())
        return true;
    auto fullSheet = [](const ReportPage& page) {
        QPageLayout layout = page.pageLayout();
        layout.setMinimumMargins(QMarginsF());
        layout.setMargins(QMarginsF());  // we place the margins ourselves, from the sheet's edge
        return layout;
    };
    // The first sheet's layout is set before the painter begins. Each later layout is set before
    // newPage, so every sheet gets its own paper and orientation.
    device.setPageLayout(fullSheet(pages.first()));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            device.setPageLayout(fullSheet(pages[i]));
            device.newPage();
        }
        // Translating by the paint rect's corner puts the sheet's own top-left at the origin, the
        // point paintPage measures from.
        const QRectF paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
        const double k = device.logicalDpiX() / 25.4;
        painter.save();
        painter.translate(-paint.topLeft());
        paintPage(painter, pages[i], k);
        painter.restore();
    }
    return painter.end();
}

bool writePdf(const QString& path, const QList<ReportPage>& pages, QString* error)
{
    QPdfWriter pdf(path);
    // At 300 dpi k is about 11.81 px per mm. Success also needs the file to exist, not only the
    // painting to end without error.
    pdf.setResolution(300);
    pdf.setCreator(QStringLiteral("Idvera"));
    if (!paintPages(pdf, pages) || !QFile::exists(path)) {
        if (error)
            *error = QStringLiteral("Unable to write to %1").arg(path);
        return false;
    }
    return true;
}

QImage pageImage(const ReportPage& page, int dpi)
{
    const double k = dpi / 25.4;
    const QSizeF mm = page.sizeMm();
    // The size is clamped to 1 through 100000 px per side. A 210 mm wide page at 96 dpi is 794 px
    // wide.
    QImage img(qRound(qBound(1.0, mm.width() * k, 1.0e5)), qRound(qBound(1.0, mm.height() * k, 1.0e5)),
               QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paintPage(p, page, k);
    return img;
}

}  // namespace ReportRenderer

QFont ReportRenderer::textFont(const ReportObject& o, double k)
{
    QFont font;
    // The second family is a fallback for CJK characters the designed font lacks.
    font.setFamilies({o.fontName, QStringLiteral("Noto Sans CJK SC")});
    // Points become mm (×25.4/72) and then pixels. For example, 10 pt at 300 dpi gives 10 × 0.3528
    // × 11.81 ≈ 42 px.
    int pixels = qRound(qBound(1.0, o.fontSize * 25.4 / 72.0 * k, 1.0e5));
    font.setPixelSize(pixels);
    font.setBold(o.bold);
    font.setItalic(o.italic);
    const QString text = o.text();
    if (text.isEmpty())
        return font;
    const QRectF r = o.rect.normalized();
    // The room is the box width minus both pads. A 0.5 px tolerance absorbs rounding, and the font
    // drops one pixel per pass, so 42 px stops at 21 at worst.
    const QRectF room(0, 0, (r.width() - 2 * PadMm) * k, r.height() * k);
    // Down to half the designed size, never below it: a text that cannot fit then is cut, as before.
    const int smallest = std::max(1, pixels / 2);
    while (pixels > smallest) {
        const QRectF need = QFontMetricsF(font).boundingRect(room, textFlags(o), text);
        if (need.width() <= room.width() + 0.5 && need.height() <= room.height() + 0.5)
            break;
        font.setPixelSize(--pixels);
    }
    return font;
}
