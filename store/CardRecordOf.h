#pragma once
#include "CardStore.h"
#include "ShownCard.h"

/// The holder and check fields of a stored read, as shown (GBK); the security module, the
/// fingerprint results, the photo file and the record limit are the caller's to add.
CardRecordInput CardRecordOf(const ShownCard& card);
