#pragma once
#include "ReaderDevice.h"

#include <QString>
#include <memory>

/// The outside libraries the program binds at start: the reader (`sdtapi`) and the photo
/// decoder (`WltRS`), both from the program folder.
struct OutsideLibraries {
    std::unique_ptr<ReaderDevice> reader;
    std::unique_ptr<PhotoDecoder> photoDecoder;

    /// Binds both, or neither: false with a text naming the missing file or function, for the
    /// start-up to show instead of crashing at the first call.
    static bool bind(OutsideLibraries* out, QString* error = nullptr);
};
