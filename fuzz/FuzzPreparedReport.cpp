// A prepared report (".fp3") chosen in the open dialog: read it and draw its pages as the preview does.
#include "ReportFile.h"
#include "ReportRenderer.h"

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
    QList<ReportPage> pages;
    if (!ReportFile::parse(QByteArray(reinterpret_cast<const char*>(data), int(size)), &pages))
        return 0;
    for (const ReportPage& page : pages.mid(0, 3))
        ReportRenderer::pageImage(page, 12);
    return 0;
}
