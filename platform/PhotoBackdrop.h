#pragma once
#include <QImage>

// A holder photo's backdrop: the plain colour behind the head, taken at (2, 2), inside the
// decoder's border. Wherever that exact colour appears the photo becomes see-through, so the card
// pattern or the window shows around the head. The one rule for the main window's photo and the
// query window's. Header-only, like PhotoBlob: platform itself does not link Qt Gui.
namespace PhotoBackdrop {

// The photo as ARGB32 with its backdrop cleared. A picture of 2 pixels or fewer in either
// direction has no (2, 2) and comes back as it is.
inline QImage cleared(const QImage& photo)
{
    if (photo.width() <= 2 || photo.height() <= 2)
        return photo;
    QImage image = photo.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(2, 2);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key)
                line[x] = 0;
    }
    return image;
}

}  // namespace PhotoBackdrop
