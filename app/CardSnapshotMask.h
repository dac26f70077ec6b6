#pragma once
#include "CardSnapshot.h"

/// De-identifies what the local card service sends to browser pages ([Privacy] bMaskExport): the
/// shortened card number, the addresses up to their district, and no region line (it names the
/// holder's birthplace from the number).
void MaskCardSnapshot(CardSnapshot* card);
