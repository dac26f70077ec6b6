#include "WltPhotoDecoder.h"

// Returns nullptr when loading WltRS or binding its functions fails; the half-built decoder and
// its library are released then.
std::unique_ptr<WltPhotoDecoder> WltPhotoDecoder::load(QString* error)
{
    std::unique_ptr<WltPhotoDecoder> decoder(new WltPhotoDecoder);
    if (!decoder->m_library.load(QStringLiteral("WltRS"), error) ||
        !WltRsApi::bind(decoder->m_library, &decoder->m_api, error))
        return nullptr;
    return decoder;
}

int WltPhotoDecoder::getBmp(const char* wltPath, int linkKind)
{
    return m_api.getBmp(wltPath, linkKind);
}
