/*
 * Draws a 102 x 126 face from a seed with a seeded QRandomGenerator, so the same seed gives the
 * same picture. Painting runs from back to front: shoulders and neck, hair, head, fringe, then
 * eyes, brows, nose and mouth. Each pick call takes the next number from the generator, so adding,
 * removing or reordering pick calls changes the face drawn for every seed.
 */
#include "SyntheticFace.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

QImage SyntheticFace(int seed)
{
    QRandomGenerator rng(quint32(seed) * 7919u + 17u);
    // bounded's upper end is exclusive, so hi + 1 makes both ends possible: pick(18, 32) can
    // return 32.
    auto pick = [&](int lo, int hi) { return int(rng.bounded(lo, hi + 1)); };

    QImage img(102, 126, QImage::Format_RGB32);
    img.fill(QColor(250, 250, 250));  // the card photo's white background
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    const QColor skin = QColor::fromHsv(pick(18, 32), pick(60, 120), pick(170, 235));
    const QColor hair = QColor::fromHsv(pick(0, 40), pick(20, 120), pick(15, 70));
    const QColor cloth = QColor::fromHsv(pick(0, 359), pick(40, 180), pick(40, 160));

    // shoulders and neck
    p.setBrush(cloth);
    p.drawEllipse(QRectF(4, 98, 94, 60));
    p.setBrush(skin.darker(108));
    p.drawRect(QRectF(41, 80, 20, 22));

    // hair behind, head, hair on top
    const int faceW = pick(46, 56), faceH = pick(58, 66);
    const QRectF face(51 - faceW / 2.0, 24, faceW, faceH);
    p.setBrush(hair);
    // The hair ellipse reaches 5 px beyond each side and 9 px above the face, and its bottom is
    // raised by a third of the face height minus up to 12 px. The face then covers its lower part.
    p.drawEllipse(face.adjusted(-5, -9, 5, -faceH / 3.0 + pick(0, 12)));
    p.setBrush(skin);
    p.drawEllipse(face);
    p.setBrush(hair);
    QPainterPath fringe;
    fringe.moveTo(face.left() - 2, face.top() + 22);
    fringe.quadTo(face.center().x(), face.top() - 18, face.right() + 2, face.top() + 22);
    fringe.quadTo(face.center().x() + pick(-10, 10), face.top() + pick(6, 16), face.left() - 2, face.top() + 22);
    p.drawPath(fringe);

    // eyes, brows, nose, mouth
    const qreal eyeY = face.top() + faceH * 0.45, dx = faceW * 0.2;
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(51 - dx, eyeY), 5, 3);
    p.drawEllipse(QPointF(51 + dx, eyeY), 5, 3);
    p.setBrush(QColor(40, 30, 25));
    p.drawEllipse(QPointF(51 - dx, eyeY), 2.2, 2.2);
    p.drawEllipse(QPointF(51 + dx, eyeY), 2.2, 2.2);
    p.setPen(QPen(hair, 2));
    p.drawLine(QPointF(51 - dx - 6, eyeY - 7), QPointF(51 - dx + 5, eyeY - 8));
    p.drawLine(QPointF(51 + dx - 5, eyeY - 8), QPointF(51 + dx + 6, eyeY - 7));
    p.setPen(QPen(skin.darker(130), 1.5));
    p.drawLine(QPointF(51, eyeY + 4), QPointF(49, eyeY + 14));
    p.drawLine(QPointF(49, eyeY + 14), QPointF(53, eyeY + 14));
    p.setPen(QPen(QColor(150, 60, 60), 2));
    const qreal mouthY = eyeY + 23;
    // Qt arc angles are in sixteenths of a degree, counted counterclockwise from three o'clock.
    // 200 to 340 degrees is the lower arc, a smile.
    p.drawArc(QRectF(51 - pick(7, 11), mouthY - 6, 18, 8), 200 * 16, 140 * 16);
    p.end();
    return img;
}
