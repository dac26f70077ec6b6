/* A reader library that lacks one function (and the photo decoder's), for the loader's errors. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t SDT_OpenPort(int32_t port)
{
    return port > 0 ? 144 : 1;
}
EXPORT int32_t SDT_ClosePort(int32_t port)
{
    return port > 0 ? 144 : 1;
}
EXPORT int32_t SDT_GetSAMStatus(int32_t port, int32_t ifOpen)
{
    return port > 0 && !ifOpen ? 144 : 1;
}
EXPORT int32_t SDT_StartFindIDCard(int32_t port, unsigned char* s, int32_t ifOpen)
{
    (void)port;
    (void)s;
    (void)ifOpen;
    return 128;
}
EXPORT int32_t SDT_SelectIDCard(int32_t port, unsigned char* s, int32_t ifOpen)
{
    (void)port;
    (void)s;
    (void)ifOpen;
    return 129;
}
/* SDT_ReadBaseMsg is missing. */
