#pragma once
#include <QImage>

// A made-up face for demo and test cards, drawn from a seed: never a photo of a real person.
// Same seed, same picture. The size is the card photo's, 102 x 126.
QImage SyntheticFace(int seed);
