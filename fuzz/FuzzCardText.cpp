// A text block as the reader hands it over: any length, either layout, then the card number check.
#include "CardNumber.h"
#include "CardText.h"
#include "ForeignerCard.h"
#include "ResidentCard.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray block = QByteArray(reinterpret_cast<const char*>(data), int(size));
    if (CardText::isForeignerCard(CardText::normalizedBlock(block))) {
        const ForeignerInfo info = ForeignerCard::Decode(block);
        // a lookup that writes like the library does: at most a short name and its terminator
        const auto lookup = [](const char* code, char* name) {
            if (std::strlen(code) != 3)
                return -1;
            std::memcpy(name, "\xbc\xd3\xc4\xc3\xb4\xf3", 7);
            return 0;
        };
        ForeignerCard::DisplayTexts(info, lookup);
        ForeignerCard::DisplayTexts(info, {});
    } else {
        StrInfo info;
        ResidentCard::Texts texts;
        ResidentCard::Decode(block, &info, &texts);
        CardNumber::CardNumberCheckText(info.id);
        CardNumber::RegionAndCheckText(info.id, [](const QByteArray&) { return std::optional<QByteArray>("x"); });
    }
    return 0;
}
