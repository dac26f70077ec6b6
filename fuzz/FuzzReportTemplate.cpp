// A report template a user may have edited: read it, hand it data as the program does, prepare it.
#include "Report.h"
#include "ReportFile.h"
#include "ReportObject.h"

#include <QGuiApplication>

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
    Report report;
    report.setDesign(pages);
    for (const char* name : {"Text_Name", "Text_LastTime", "Picture_Photo"}) {
        if (ReportObject* o = report.FindObject(QLatin1String(name)))
            o->addLine(QStringLiteral("x"));
    }
    report.PrepareReport();
    QList<ReportPage> again;
    ReportFile::parse(ReportFile::write(pages, ReportFile::TemplateHeader), &again);
    return 0;
}
