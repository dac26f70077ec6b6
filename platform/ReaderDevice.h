#pragma once
#include <cstdint>

/// The card reader as the read cycle, the start-up and the baud dialog see it: the vendor's
/// `sdtapi` functions with their arguments and results unchanged (144 = success). The
/// open-by-itself flag is always 0 and therefore not passed. Buffers belong to the caller.
/// SdtReaderDevice binds the real library by name; tests use a scripted fake.
class ReaderDevice {
public:
    virtual ~ReaderDevice() = default;

    virtual int32_t openPort(int32_t port) = 0;
    virtual int32_t closePort(int32_t port) = 0;
    virtual int32_t getSamStatus(int32_t port) = 0;
    virtual int32_t startFindIdCard(int32_t port, unsigned char* scratch16) = 0;
    virtual int32_t selectIdCard(int32_t port, unsigned char* scratch16) = 0;
    virtual int32_t readBaseMsg(int32_t port, unsigned char* text, uint32_t* textLen, unsigned char* photo,
                                uint32_t* photoLen) = 0;
    virtual int32_t readBaseFpMsg(int32_t port, unsigned char* text, uint32_t* textLen, unsigned char* photo,
                                  uint32_t* photoLen, unsigned char* fp, uint32_t* fpLen) = 0;
    virtual int32_t readNewAppMsg(int32_t port, unsigned char* buffer, uint32_t* length) = 0;
    virtual int32_t getSamId(int32_t port, unsigned char* id16) = 0;
    virtual int32_t getComBaud(int32_t port, uint32_t* baud) = 0;
    virtual int32_t setComBaud(int32_t port, uint32_t current, uint32_t wanted) = 0;
};

/// The outside photo decoder `WltRS`: GetBmp(path of the .wlt file, link kind 1 serial / 2 USB).
/// Result 1 leaves a 102 x 126 bitmap beside the input with the extension ".bmp".
class PhotoDecoder {
public:
    virtual ~PhotoDecoder() = default;
    virtual int getBmp(const char* wltPath, int linkKind) = 0;
};
