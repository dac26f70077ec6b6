#pragma once
#include "FingerprintScanner.h"
#include "IdFprCapApi.h"
#include "SharedLibrary.h"

#include <memory>

/// The fingerprint scanner through the `ID_FprCap` library of the program folder.
class IdFprCapScanner final : public FingerprintScanner {
public:
    /// Loads and binds the library; nullptr with the file or the missing function named in error.
    static std::unique_ptr<IdFprCapScanner> load(QString* error = nullptr);

    int32_t init() override;
    int32_t close() override;
    int32_t getFirmWareVersion(char* buffer) override;
    int32_t getBright(int32_t channel, int32_t* bright) override;
    int32_t getContrast(int32_t channel, int32_t* contrast) override;
    int32_t beginCapture(int32_t channel) override;
    int32_t endCapture(int32_t channel) override;
    int32_t matchCharFromSensor(const unsigned char* record512, int32_t* score) override;
    int32_t getFpBmpData(int32_t channel, unsigned char* bmp) override;
    int32_t getErrorInfo(int32_t code, char* text256) override;

private:
    IdFprCapScanner() = default;

    SharedLibrary m_library;
    IdFprCapApi m_api;
};
