#pragma once
#include "ReaderDevice.h"
#include "SdtApi.h"
#include "SharedLibrary.h"

#include <memory>

/// The photo decoder through the `WltRS` library of the program folder.
class WltPhotoDecoder final : public PhotoDecoder {
public:
    /// Loads and binds the library; nullptr with the file or the missing function named in error.
    static std::unique_ptr<WltPhotoDecoder> load(QString* error = nullptr);

    int getBmp(const char* wltPath, int linkKind) override;

private:
    WltPhotoDecoder() = default;

    SharedLibrary m_library;
    WltRsApi m_api;
};
