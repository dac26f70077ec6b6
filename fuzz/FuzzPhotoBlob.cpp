// A holder's photo blob from the database: JPEG or BMP detection, then decoding.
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
    ReportFill::photoFromBlob(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
