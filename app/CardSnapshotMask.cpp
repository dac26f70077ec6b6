/*
 * Rewrites the snapshot in place: number and addresses through PersonalMask, an empty newAddress
 * left empty, region always cleared.
 */
#include "CardSnapshotMask.h"

#include "PersonalMask.h"

void MaskCardSnapshot(CardSnapshot* card)
{
    card->cardNumber = PersonalMask::cardNumber(card->cardNumber);
    card->address = PersonalMask::address(card->address);
    if (!card->newAddress.isEmpty())
        card->newAddress = PersonalMask::address(card->newAddress);
    card->region.clear();
}
