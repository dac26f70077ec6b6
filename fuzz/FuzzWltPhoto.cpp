// The stand-in photo decoder's input: the 1024 bytes the card carries, or anything else.
#include "WltCodec.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> rgb;
    if (WltCodec::decode(data, size, &rgb) && rgb.size() != std::size_t(WltCodec::Width * WltCodec::Height * 3))
        __builtin_trap();
    return 0;
}
