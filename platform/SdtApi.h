#pragma once
#include <cstdint>

class QString;
class SharedLibrary;

// The calling convention of the vendor libraries: C on Linux, the Windows API one on Windows.
#if defined(_WIN32)
#define IDVERA_VENDOR_CALL __stdcall
#else
#define IDVERA_VENDOR_CALL
#endif

/// The card reader library `sdtapi`, function by function, as it exports them. Every function
/// returns 144 on success; `ifOpen` asks the library to open and close the port by itself and is
/// always 0 here. Lengths are written by the library. Plain C++ so that the stand-in reader
/// checks its exports against the same types.
struct SdtApi {
    using OpenPortFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t port);
    using ClosePortFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t port);
    using GetSamStatusFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t port, int32_t ifOpen);
    using StartFindIdCardFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t port, unsigned char* scratch, int32_t ifOpen);
    using SelectIdCardFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t port, unsigned char* scratch, int32_t ifOpen);
    using ReadBaseMsgFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t port, unsigned char* text, uint32_t* textLen,
                                                         unsigned char* photo, uint32_t* photoLen, int32_t ifOpen);
    using ReadBaseFpMsgFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t port, unsigned char* text, uint32_t* textLen,
                                                           unsigned char* photo, uint32_t* photoLen, unsigned char* fp,
                                                           uint32_t* fpLen, int32_t ifOpen);
    using ReadNewAppMsgFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t port, unsigned char* buffer, uint32_t* length,
                                                           int32_t ifOpen);
    using GetSamIdFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t port, unsigned char* id, int32_t ifOpen);
    using GetComBaudFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t port, uint32_t* baud);
    using SetComBaudFn = int32_t IDVERA_VENDOR_CALL (*)(int32_t port, uint32_t current, uint32_t wanted);

    OpenPortFn openPort = nullptr;
    ClosePortFn closePort = nullptr;
    GetSamStatusFn getSamStatus = nullptr;
    StartFindIdCardFn startFindIdCard = nullptr;
    SelectIdCardFn selectIdCard = nullptr;
    ReadBaseMsgFn readBaseMsg = nullptr;
    ReadBaseFpMsgFn readBaseFpMsg = nullptr;
    ReadNewAppMsgFn readNewAppMsg = nullptr;
    GetSamIdFn getSamId = nullptr;
    GetComBaudFn getComBaud = nullptr;
    SetComBaudFn setComBaud = nullptr;

    /// Resolves every function from the loaded library; false, with the missing function named
    /// in error, when one is absent (the table is then left empty).
    static bool bind(const SharedLibrary& library, SdtApi* api, QString* error);
};

/// The photo decoder library `WltRS`: one function.
struct WltRsApi {
    using GetBmpFn = int IDVERA_VENDOR_CALL (*)(const char* wltPath, int linkKind);
    GetBmpFn getBmp = nullptr;

    static bool bind(const SharedLibrary& library, WltRsApi* api, QString* error);
};
