#pragma once
#include "CardSnapshot.h"
#include "ShownCard.h"

/// What the card service sends of a shown card; the fingerprints line and the photo are the
/// caller's to add.
CardSnapshot CardSnapshotOf(const ShownCard& card);
