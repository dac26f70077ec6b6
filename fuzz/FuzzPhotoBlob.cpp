// A holder's photo blob from the database: JPEG or BMP detection, decoding and the backdrop made
// see-through, as the query window shows it, and the reports' reading.
#include "PhotoBackdrop.h"
#include "PhotoBlob.h"
#include "ReportFill.h"

#include <QGuiApplication>
#include <QImage>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray blob(reinterpret_cast<const char*>(data), int(size));
    // every decoded picture, not only bitmaps: the main window's photo file is read by its contents
    PhotoBackdrop::cleared(PhotoBlob::decode(blob));
    ReportFill::photoFromBlob(blob);
    return 0;
}
