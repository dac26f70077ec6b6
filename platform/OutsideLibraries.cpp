/*
 * Loads the reader, then the photo decoder, and hands both to out only when both succeed.
 */
#include "OutsideLibraries.h"

#include "SdtReaderDevice.h"
#include "WltPhotoDecoder.h"

bool OutsideLibraries::bind(OutsideLibraries* out, QString* error)
{
    std::unique_ptr<SdtReaderDevice> reader = SdtReaderDevice::load(error);
    if (!reader)
        return false;
    std::unique_ptr<WltPhotoDecoder> decoder = WltPhotoDecoder::load(error);
    if (!decoder)
        return false;
    // Until here out is untouched, so a failed bind leaves it as it was.
    out->reader = std::move(reader);
    out->photoDecoder = std::move(decoder);
    return true;
}
