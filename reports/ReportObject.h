#pragma once
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

// One named object of a report page: a text, a picture, a line or a frame. Geometry in
// millimetres from the top-left of the page's printable area (inside the margins).
struct ReportObject {
    enum class Kind { Text, Picture, Line, Frame };
    enum Side { NoSides = 0, LeftSide = 1, TopSide = 2, RightSide = 4, BottomSide = 8, AllSides = 15 };

    Kind kind = Kind::Text;
    QString name;
    QRectF rect;

    // Text
    QStringList lines;
    QString fontName = QStringLiteral("Noto Sans CJK SC");
    double fontSize = 10;  // points
    bool bold = false;
    bool italic = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    QColor color = Qt::black;
    QColor fill;  // invalid: no fill

    // Frame around texts and pictures, the sides of a Frame object, the pen of a Line.
    int frameSides = NoSides;
    double frameWidth = 0.3;  // mm

    // Picture
    QImage picture;
    bool keepAspect = true;

    bool isText() const { return kind == Kind::Text; }
    bool isPicture() const { return kind == Kind::Picture; }
    void clearLines() { lines.clear(); }
    void addLine(const QString& line) { lines.append(line); }
    void setText(const QString& text) { lines = text.isEmpty() ? QStringList() : text.split(u'\n'); }
    QString text() const { return lines.join(u'\n'); }
    void setPicture(const QImage& image) { picture = image; }

    bool operator==(const ReportObject&) const = default;
};
