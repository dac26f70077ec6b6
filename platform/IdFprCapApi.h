#pragma once
#include "SdtApi.h"  // IDVERA_VENDOR_CALL

#include <cstdint>

class QString;
class SharedLibrary;

/// The fingerprint scanner library `ID_FprCap`, function by function, as it exports them.
/// Plain C++ so that the stand-in scanner checks its exports against the same types.
struct IdFprCapApi {
    using InitFn = int32_t IDVERA_VENDOR_CALL (*)();
    using CloseFn = int32_t IDVERA_VENDOR_CALL (*)();
    using GetFirmWareVersionFn = int32_t IDVERA_VENDOR_CALL (*)(char* version);
    using GetBrightFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t channel, int32_t* bright);
    using GetContrastFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t channel, int32_t* contrast);
    using BeginCaptureFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t channel);
    using EndCaptureFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t channel);
    using MatchCharFromSensorFn = int32_t IDVERA_VENDOR_CALL (*)(const unsigned char* record, int32_t* score);
    using GetFpBmpDataFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t channel, unsigned char* bmp);
    using GetErrorInfoFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t code, char* text);

    InitFn init = nullptr;
    CloseFn close = nullptr;
    GetFirmWareVersionFn getFirmWareVersion = nullptr;
    GetBrightFn getBright = nullptr;
    GetContrastFn getContrast = nullptr;
    BeginCaptureFn beginCapture = nullptr;
    EndCaptureFn endCapture = nullptr;
    MatchCharFromSensorFn matchCharFromSensor = nullptr;
    GetFpBmpDataFn getFpBmpData = nullptr;
    GetErrorInfoFn getErrorInfo = nullptr;

    /// Resolves every function; false, with the missing one named in error (table left empty).
    static bool bind(const SharedLibrary& library, IdFprCapApi* api, QString* error);
};
