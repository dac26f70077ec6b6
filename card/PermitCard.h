#pragma once
#include "CardRecords.h"
#include "CardText.h"
#include "ResidentCard.h"

#include <QByteArray>

// The Hong Kong, Macao and Taiwan residents' residence permit: made like the resident card, without
// a nation, with the holder's pass number and the issue count, and "J" at byte 248.
namespace PermitCard {

using CardText::Field;
// The fields both cards share lie where the resident card has them.
using ResidentCard::Address;
using ResidentCard::Begin;
using ResidentCard::Birth;
using ResidentCard::End;
using ResidentCard::Issuer;
using ResidentCard::Name;
using ResidentCard::Number;
using ResidentCard::Sex;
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
