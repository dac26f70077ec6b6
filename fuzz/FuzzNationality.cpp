// The nationality library's export with any code text; the name buffer is the 256 bytes callers own.
#include "Nationality.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string code(reinterpret_cast<const char*>(data), size);  // cut at the first NUL by the callee
    char name[256];
    std::memset(name, 0x55, sizeof name);
    const int result = GetChineseSName(code.c_str(), name);
    if (result == 0 && std::memchr(name, 0, 44) == nullptr)
        __builtin_trap();  // a name without its terminator within the promised 43 bytes
    if (result != 0 && name[0] != 0x55)
        __builtin_trap();  // not found must leave the buffer alone
    return 0;
}
