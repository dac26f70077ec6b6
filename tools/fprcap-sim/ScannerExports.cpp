// The exported LIVESCAN_* functions of the virtual scanner, typed by the program's own binding table.
#include "IdFprCapApi.h"
#include "VirtualScanner.h"

#include <type_traits>

namespace {
// One scanner object is shared by every export, so the script position, the open state and the
// capture count are carried from call to call.
VirtualScanner g_scanner;
}

// The visibility attribute keeps each LIVESCAN_ export visible from the shared library under its
// plain C name.
#define IDVERA_EXPORT extern "C" __attribute__((visibility("default")))

IDVERA_EXPORT int32_t LIVESCAN_Init()
{
    return g_scanner.init();
}

IDVERA_EXPORT int32_t LIVESCAN_Close()
{
    return g_scanner.close();
}

IDVERA_EXPORT int32_t LIVESCAN_GetFirmWareVersion(char* version)
{
    return g_scanner.firmwareVersion(version);
}

// Brightness and contrast are fixed at 128 and report success for any channel, even before
// LIVESCAN_Init.
IDVERA_EXPORT int32_t LIVESCAN_GetBright(int32_t, int32_t* bright)
{
    *bright = 128;
    return 1;
}

IDVERA_EXPORT int32_t LIVESCAN_GetContrast(int32_t, int32_t* contrast)
{
    *contrast = 128;
    return 1;
}

// Capture start and end are accepted without any effect, since the script alone decides what match
// finds.
IDVERA_EXPORT int32_t LIVESCAN_BeginCapture(int32_t)
{
    return 1;
}

IDVERA_EXPORT int32_t LIVESCAN_EndCapture(int32_t)
{
    return 1;
}

IDVERA_EXPORT int32_t LIVESCAN_MatchCharFromSensor(const unsigned char* record, int32_t* score)
{
    return g_scanner.match(record, score);
}

IDVERA_EXPORT int32_t LIVESCAN_GetFPBmpData(int32_t, unsigned char* bmp)
{
    return g_scanner.image(bmp);
}

IDVERA_EXPORT int32_t LIVESCAN_GetErrorInfo(int32_t code, char* text)
{
    return g_scanner.errorInfo(code, text);
}

// The exports keep the binding's types.
static_assert(std::is_same_v<decltype(&LIVESCAN_Init), IdFprCapApi::InitFn>);
// A signature that differs from the binding's function-pointer type stops the build here.
static_assert(std::is_same_v<decltype(&LIVESCAN_GetFirmWareVersion), IdFprCapApi::GetFirmWareVersionFn>);
static_assert(std::is_same_v<decltype(&LIVESCAN_MatchCharFromSensor), IdFprCapApi::MatchCharFromSensorFn>);
static_assert(std::is_same_v<decltype(&LIVESCAN_GetFPBmpData), IdFprCapApi::GetFpBmpDataFn>);
static_assert(std::is_same_v<decltype(&LIVESCAN_GetErrorInfo), IdFprCapApi::GetErrorInfoFn>);
static_assert(std::is_same_v<decltype(&LIVESCAN_GetBright), IdFprCapApi::GetBrightFn>);
