#pragma once
#include "CardRecords.h"
#include "CardText.h"
#include "ResidentCard.h"

#include <QByteArray>

// The Hong Kong, Macao and Taiwan residents' residence permit: made like the resident card, without
// a nation, with the holder's pass number and the issue count, and "J" at byte 248.
namespace PermitCard {

using CardText::Field;
constexpr Field Name{0, 15};
constexpr Field Sex{30, 1};
constexpr Field Birth{36, 8};
constexpr Field Address{52, 35};
constexpr Field Number{122, 18};
constexpr Field Issuer{158, 15};
constexpr Field Begin{188, 8};
constexpr Field End{204, 8};
constexpr Field PassNumber{220, 9};
constexpr Field IssueCount{238, 2};
constexpr Field CardType{248, 1};

/// The window's title for this card, in GBK.
const QByteArray& Title();

/// Decodes a permit's text block into info like a resident card (nation empty, pass number and
/// issue count written); newAddress and the card-serial fields are left alone. Returns whether the
/// card is faulty: any field the resident card also holds is empty (the nation never counts, nor
/// do the pass number and the issue count, which older permits may leave blank).
bool Decode(const QByteArray& textBlock, StrInfo* info, ResidentCard::Texts* texts = nullptr);

}  // namespace PermitCard
