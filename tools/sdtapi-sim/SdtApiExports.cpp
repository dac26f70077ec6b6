// The reader interface's functions, exported undecorated with C linkage.
#include "SdtApi.h"
#include "VirtualReader.h"

#include <type_traits>

#if defined(_WIN32)
// On Windows the functions are exported from the DLL; extern "C" keeps their names undecorated, so
// they can be looked up by the interface's own names.
#define SDT_EXPORT extern "C" __declspec(dllexport)
#else
// Elsewhere default visibility keeps the symbols exported even when the library is built with
// hidden visibility.
#define SDT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Each export only forwards to the single VirtualReader, which takes its own lock and looks at the
// simulation folder, so the wrappers keep no state.
SDT_EXPORT int32_t IDVERA_VENDOR_CALL SDT_OpenPort(int32_t port)
{
    return VirtualReader::instance().openPort(port);
}

SDT_EXPORT int32_t IDVERA_VENDOR_CALL SDT_ClosePort(int32_t port)
{
    return VirtualReader::instance().closePort(port);
}

// ifOpen is accepted to match the interface's signature and ignored, here and in the functions
// below.
SDT_EXPORT int32_t IDVERA_VENDOR_CALL SDT_GetSAMStatus(int32_t port, int32_t /*ifOpen*/)
{
    return VirtualReader::instance().getSamStatus(port);
}

SDT_EXPORT int32_t IDVERA_VENDOR_CALL SDT_StartFindIDCard(int32_t port, unsigned char* scratch, int32_t /*ifOpen*/)
{
    return VirtualReader::instance().startFindIdCard(port, scratch);
}

SDT_EXPORT int32_t IDVERA_VENDOR_CALL SDT_SelectIDCard(int32_t port, unsigned char* scratch, int32_t /*ifOpen*/)
{
    return VirtualReader::instance().selectIdCard(port, scratch);
}

// The plain read passes null fingerprint pointers and false, so readBase never checks or writes
// them. SDT_ReadBaseFPMsg passes true, which makes readBase require both fp and fpLen.
SDT_EXPORT int32_t IDVERA_VENDOR_CALL SDT_ReadBaseMsg(int32_t port, unsigned char* text, uint32_t* textLen,
                                                      unsigned char* photo, uint32_t* photoLen, int32_t /*ifOpen*/)
{
    return VirtualReader::instance().readBase(port, text, textLen, photo, photoLen, nullptr, nullptr, false);
}

SDT_EXPORT int32_t IDVERA_VENDOR_CALL SDT_ReadBaseFPMsg(int32_t port, unsigned char* text, uint32_t* textLen,
                                                        unsigned char* photo, uint32_t* photoLen, unsigned char* fp,
                                                        uint32_t* fpLen, int32_t /*ifOpen*/)
{
    return VirtualReader::instance().readBase(port, text, textLen, photo, photoLen, fp, fpLen, true);
}

SDT_EXPORT int32_t IDVERA_VENDOR_CALL SDT_ReadNewAppMsg(int32_t port, unsigned char* buffer, uint32_t* length,
                                                        int32_t /*ifOpen*/)
{
    return VirtualReader::instance().readNewAppMsg(port, buffer, length);
}

SDT_EXPORT int32_t IDVERA_VENDOR_CALL SDT_GetSAMID(int32_t port, unsigned char* id, int32_t /*ifOpen*/)
{
    return VirtualReader::instance().getSamId(port, id);
}

SDT_EXPORT int32_t IDVERA_VENDOR_CALL SDT_GetCOMBaud(int32_t port, uint32_t* baud)
{
    return VirtualReader::instance().getComBaud(port, baud);
}

// wanted must be one of the simulator's supported rates, and current must equal the simulated
// rate, or the call fails without changing anything.
SDT_EXPORT int32_t IDVERA_VENDOR_CALL SDT_SetCOMBaud(int32_t port, uint32_t current, uint32_t wanted)
{
    return VirtualReader::instance().setComBaud(port, current, wanted);
}

// The program binds these by name with the types of its table: keep the two in step.
static_assert(std::is_same_v<decltype(&SDT_OpenPort), SdtApi::OpenPortFn>);
// A different return type, parameter type or calling convention in either place stops the build
// here, instead of failing when the program binds the symbol at run time.
static_assert(std::is_same_v<decltype(&SDT_ClosePort), SdtApi::ClosePortFn>);
static_assert(std::is_same_v<decltype(&SDT_GetSAMStatus), SdtApi::GetSamStatusFn>);
static_assert(std::is_same_v<decltype(&SDT_StartFindIDCard), SdtApi::StartFindIdCardFn>);
static_assert(std::is_same_v<decltype(&SDT_SelectIDCard), SdtApi::SelectIdCardFn>);
static_assert(std::is_same_v<decltype(&SDT_ReadBaseMsg), SdtApi::ReadBaseMsgFn>);
static_assert(std::is_same_v<decltype(&SDT_ReadBaseFPMsg), SdtApi::ReadBaseFpMsgFn>);
static_assert(std::is_same_v<decltype(&SDT_ReadNewAppMsg), SdtApi::ReadNewAppMsgFn>);
static_assert(std::is_same_v<decltype(&SDT_GetSAMID), SdtApi::GetSamIdFn>);
static_assert(std::is_same_v<decltype(&SDT_GetCOMBaud), SdtApi::GetComBaudFn>);
static_assert(std::is_same_v<decltype(&SDT_SetCOMBaud), SdtApi::SetComBaudFn>);
