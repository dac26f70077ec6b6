#include "FingerArtwork.h"

#include <QtMath>

#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int FingerWidth = 110;
constexpr int FingerHeight = 150;
const QColor Skin(240, 200, 165);
const QColor SkinEdge(170, 120, 90);

// One finger seen from above, upright, tip at the top; a thumb is wider and shorter.
void drawFinger(QPainter& p, const QRectF& body)
{
    QPainterPath path;
    const qreal r = body.width() / 2;
    path.moveTo(body.left(), body.bottom());
    path.lineTo(body.left(), body.top() + r);
    path.arcTo(QRectF(body.left(), body.top(), body.width(), 2 * r), 180, -180);
    path.lineTo(body.right(), body.bottom());
    p.setPen(QPen(SkinEdge, 2));
    p.setBrush(Skin);
    p.drawPath(path);
    // The nail, and the creases of the joints.
    const QRectF nail(body.left() + body.width() * 0.22, body.top() + body.width() * 0.12, body.width() * 0.56,
                      body.width() * 0.7);
    p.setBrush(QColor(250, 225, 215));
    p.drawRoundedRect(nail, nail.width() * 0.4, nail.width() * 0.4);
    p.setPen(QPen(SkinEdge, 1.5));
    const qreal crease = body.top() + body.height() * 0.55;
    p.drawLine(QPointF(body.left() + 6, crease), QPointF(body.right() - 6, crease));
}

QPixmap picture(qreal angle, bool thumb, bool markTip)
{
    QPixmap pixmap(FingerWidth, FingerHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = thumb ? 48 : 38;
    const qreal height = thumb ? 120 : 140;
    // A tilted finger leans its tip sideways: its foot moves the other way by half of that, so the
    // whole finger stays inside the picture (the tilted left thumb was cut at the right edge).
    p.translate(FingerWidth / 2.0 - std::sin(qDegreesToRadians(angle)) * height / 2, FingerHeight);
    p.rotate(angle);
    drawFinger(p, QRectF(-width / 2, -height, width, height + 10));
    if (markTip) {
        // The named fingers show where to press: a blue mark on the tip.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 220, 150));
        p.drawEllipse(QPointF(0, -height + width * 0.45), width * 0.3, width * 0.3);
    }
    return pixmap;
}
}  // namespace

QPixmap FingerArtwork::finger(const QString& resource)
{
    if (resource == QLatin1String("lk_muzhiR"))
        return picture(-25, true, true);
    if (resource == QLatin1String("lk_muzhiL"))
        return picture(25, true, true);
    if (resource == QLatin1String("lk_shizhiR"))
        return picture(-8, false, true);
    if (resource == QLatin1String("lk_shizhiL"))
        return picture(8, false, true);
    return picture(0, false, false);
}

QPixmap FingerArtwork::scanner()
{
    QPixmap pixmap(170, 110);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 2));
    p.setBrush(QColor(70, 70, 78));
    p.drawRoundedRect(QRectF(2, 12, 166, 94), 14, 14);
    p.setBrush(QColor(40, 40, 46));
    p.drawRoundedRect(QRectF(30, 2, 110, 30), 8, 8);
    // The sensor glass, lit green while capturing.
    p.setBrush(QColor(90, 200, 140));
    p.drawRoundedRect(QRectF(52, 24, 66, 58), 6, 6);
    p.setBrush(QColor(250, 160, 40));
    p.drawEllipse(QPointF(148, 92), 5, 5);
    return pixmap;
}

QPixmap FingerArtwork::arrow()
{
    QPixmap pixmap(32, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 40));
    // Points left, at the caption of the current step.
    const QPointF points[] = {{0, 12}, {14, 0}, {14, 7}, {31, 7}, {31, 17}, {14, 17}, {14, 24}};
    p.drawPolygon(points, 7);
    return pixmap;
}
