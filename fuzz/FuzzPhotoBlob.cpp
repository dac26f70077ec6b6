// A holder's photo blob from the database: JPEG or BMP detection, then decoding, as the query
// window and the reports read it.
#include "PhotoBlob.h"
#include "ReportFill.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray blob(reinterpret_cast<const char*>(data), int(size));
    // the query window's reading (with its bitmap mask) and the reports' one
    PhotoBlob::Kind kind = PhotoBlob::Kind::None;
    const QImage image = PhotoBlob::decode(blob, &kind);
    if (kind == PhotoBlob::Kind::Bitmap && image.width() > 2 && image.height() > 2) {
        QPixmap pm = QPixmap::fromImage(image);
        pm.setMask(pm.createMaskFromColor(image.pixelColor(2, 2), Qt::MaskInColor));
    }
    ReportFill::photoFromBlob(blob);
    return 0;
}
