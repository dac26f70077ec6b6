#pragma once
#include <cstdint>

/// The fingerprint scanner as the fingerprint window sees it: the vendor's `ID_FprCap`
/// functions with their arguments and results unchanged (1 = success). Buffers belong to the
/// caller. IdFprCapScanner binds the real library by name; tests use a scripted fake.
class FingerprintScanner {
public:
    /// The scanner's image of the last captured finger: an 8-bit grey BMP, 256 x 360.
    static constexpr int ImageBytes = 93238;
    static constexpr int ImageHeaderBytes = 1078;
    static constexpr int ImageWidth = 256;
    static constexpr int ImageHeight = 360;
    static constexpr int RecordBytes = 512;
    static constexpr int ErrorTextBytes = 256;
    static constexpr int32_t Ok = 1;
    static constexpr int32_t NoFinger = -10;

    virtual ~FingerprintScanner() = default;

    virtual int32_t init() = 0;
    virtual int32_t close() = 0;
    virtual int32_t getFirmWareVersion(char* buffer) = 0;
    virtual int32_t getBright(int32_t channel, int32_t* bright) = 0;
    virtual int32_t getContrast(int32_t channel, int32_t* contrast) = 0;
    virtual int32_t beginCapture(int32_t channel) = 0;
    virtual int32_t endCapture(int32_t channel) = 0;
    /// Compares the finger on the sensor with a 512-byte card record: 1 and the raw score, NoFinger, or an error.
    virtual int32_t matchCharFromSensor(const unsigned char* record512, int32_t* score) = 0;
    virtual int32_t getFpBmpData(int32_t channel, unsigned char* bmp) = 0;
    /// A zero-terminated message for an error code, into a buffer of ErrorTextBytes.
    virtual int32_t getErrorInfo(int32_t code, char* text256) = 0;
};
