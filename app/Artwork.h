#pragma once
#include <QImage>

// The program's own pictures, drawn at start in their design sizes (96-dpi pixels).
namespace Artwork {
QImage blankResidentCard();    // 415 x 259
QImage blankForeignerCard();   // 324 x 204
QImage background();           // 752 x 584, the counter desk with the card's shadow
QImage logo();                 // 153 x 166
QImage vendorPicture();        // 48 x 48
QImage programIcon(int size);  // 32 or 16
}  // namespace Artwork
