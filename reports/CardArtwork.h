#pragma once
#include <QImage>

// The blank card faces, 606 x 387, drawn by the program: captions where a resident card prints
// them, a light guilloche-like ground, and on the back a plain mark of our own in the emblem area.
namespace CardArtwork {
inline constexpr int Width = 606;
inline constexpr int Height = 387;
// With permit, the faces of the residence permit of Hong Kong, Macao and Taiwan residents: no
// nation on the front; on the back its own title and the pass number and issue count captions.
QImage blankFront(bool permit = false);
QImage blankBack(bool permit = false);
}  // namespace CardArtwork
