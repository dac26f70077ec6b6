// A whole raw card file (".id2"), as the virtual reader and the card tool read it.
#include "CardFile.h"
#include "ForeignerCard.h"
#include "ResidentCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    CardFile::Contents contents;
    if (!CardFile::parse(bytes, &contents))
        return 0;
    ForeignerCard::Decode(contents.text);
    StrInfo info;
    ResidentCard::Decode(contents.text, &info);
    for (int i = 0; i < 2; ++i)
        CardFile::recordPresent(CardFile::fingerprintRecord(contents.fingerprint, i));
    // what we write back must read again as the same card
    CardFile::Contents again;
    if (!CardFile::parse(CardFile::compose(contents), &again) || again.text != contents.text.left(CardFile::TextSize))
        __builtin_trap();
    return 0;
}
