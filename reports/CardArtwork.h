#pragma once
#include <QImage>

// The blank card faces, 606 x 387, drawn by the program: captions where a resident card prints
// them, a light guilloche-like ground, and on the back a plain mark of our own in the emblem area.
namespace CardArtwork {
inline constexpr int Width = 606;
inline constexpr int Height = 387;
QImage blankFront();
QImage blankBack();
}  // namespace CardArtwork
