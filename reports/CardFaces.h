#pragma once
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

class QPainter;

// The holder's card drawn onto blank card artwork. Positions and font heights are in tenths of a
// millimetre of an 85.6 x 54.0 mm card and are turned into pixels in integer arithmetic, so a
// card of any pixel size gets the same layout as the printed one.

// Thirteen texts: name, sex, nation, birth year, month, day, address, card number, issuing
// authority, validity ("2010.01.01-2030.01.01"), and the card's kind ("J" a residence permit), pass
// number and issue count, which only a permit's back shows.
using CardFaceTexts = QStringList;
enum CardFaceText {
    FaceName,
    FaceSex,
    FaceNation,
    FaceYear,
    FaceMonth,
    FaceDay,
    FaceAddress,
    FaceNumber,
    FaceOrgan,
    FaceValidity,
    FaceCardType,
    FacePassNumber,
    FaceIssueCount,
    CardFaceTextCount
};

namespace CardGeometry {
inline constexpr int CardWidth = 856;  // tenths of a millimetre
inline constexpr int CardHeight = 540;
// The pixel of card position (x, y) on a w x h picture: product first, then truncating division.
inline QPoint toPixel(int w, int h, int x, int y)
{
    return {w * x / CardWidth, h * y / CardHeight};
}
// d of the font-height rule, from the front picture's width.
inline int fontScale(int frontWidth)
{
    return frontWidth * 254 / CardWidth;
}
inline int fontPixels(int height, int d)
{
    return height * d / 254;
}
// Left edge of the k-th card-number character (k from 1): a fixed pitch of 2.55 mm.
inline int numberCharX(int k, int w)
{
    return (2700 + 255 * k) * w / 8560;
}
}  // namespace CardGeometry

// The given family when it is installed, else the card's fallback "华文细黑".
QString PickCardFont(const QString& family);

// The address lines of the card: at most 22 half-width units each (wide characters count two);
// a run of narrow characters is never split.
QStringList SplitCardLines(const QString& text);

// Draws one line with its cell's top-left at (x, y), stretched to span `width` Chinese-character
// widths by spacing the narrow characters; width 0 draws it plainly.
void DrawSpacedLine(QPainter& canvas, int x, int y, int width, const QString& text);

// Whether the texts are a residence permit's, drawn on the permit's own faces.
bool IsPermitFace(const CardFaceTexts& texts);

// Renders the holder onto copies of the blank faces. `photo` may be null; it is only read.
void DrawCardFaces(QImage& front, QImage& back, const QImage& photo, const CardFaceTexts& texts,
                   const QImage& frontTemplate, const QImage& backTemplate);
