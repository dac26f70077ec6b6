#pragma once
#include "ShownCard.h"
#include "TargetFiller.h"

/// The kind the filler fills for: the view that shows the card.
CardKind FillKindOf(const ShownCard& card);
/// The texts a fill sends: the shown ones, in GBK.
FillSources FillSourcesOf(const ShownCard& card);
