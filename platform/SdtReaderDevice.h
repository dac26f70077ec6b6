#pragma once
#include "ReaderDevice.h"
#include "SdtApi.h"
#include "SharedLibrary.h"

#include <memory>

/// The reader through the `sdtapi` library of the program folder. The open-by-itself flag is
/// passed as 0 on every call: the program keeps the port open itself.
class SdtReaderDevice final : public ReaderDevice {
public:
    /// Loads and binds the library; nullptr with the file or the missing function named in error.
    static std::unique_ptr<SdtReaderDevice> load(QString* error = nullptr);

    int32_t openPort(int32_t port) override;
    int32_t closePort(int32_t port) override;
    int32_t getSamStatus(int32_t port) override;
    int32_t startFindIdCard(int32_t port, unsigned char* scratch16) override;
    int32_t selectIdCard(int32_t port, unsigned char* scratch16) override;
    int32_t readBaseMsg(int32_t port, unsigned char* text, uint32_t* textLen, unsigned char* photo,
                        uint32_t* photoLen) override;
    int32_t readBaseFpMsg(int32_t port, unsigned char* text, uint32_t* textLen, unsigned char* photo,
                          uint32_t* photoLen, unsigned char* fp, uint32_t* fpLen) override;
    int32_t readNewAppMsg(int32_t port, unsigned char* buffer, uint32_t* length) override;
    int32_t getSamId(int32_t port, unsigned char* id16) override;
    int32_t getComBaud(int32_t port, uint32_t* baud) override;
    int32_t setComBaud(int32_t port, uint32_t current, uint32_t wanted) override;

private:
    SdtReaderDevice() = default;

    SharedLibrary m_library;
    SdtApi m_api;
};
