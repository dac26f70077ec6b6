#pragma once
#include <QPixmap>

/// The fingerprint window's pictures, drawn by the program itself: the finger pictures by
/// resource name, the scanner and the arrow.
class FingerArtwork {
public:
    /// "lk_muzhiR", "lk_shizhiR", "lk_muzhiL", "lk_shizhiL"; anything else gives "lk_shouzhi".
    static QPixmap finger(const QString& resource);
    static QPixmap scanner();
    static QPixmap arrow();
};
