/*
 * Keeps the working pages, a copy as loaded and the file name; LoadFromFile clears first, so a
 * failed read leaves all three empty.
 */
#include "Report.h"

#include "ReportFile.h"

bool Report::LoadFromFile(const QString& path, QString* error)
{
    Clear();
    QList<ReportPage> pages;
    if (!ReportFile::read(path, &pages, error))
        return false;
    m_pages = pages;
    m_loaded = pages;
    m_fileName = path;
    return true;
}

void Report::Clear()
{
    m_pages.clear();
    m_loaded.clear();
    m_fileName.clear();
}

ReportObject* Report::FindObject(const QString& name)
{
    for (ReportPage& page : m_pages) {
        for (ReportObject& object : page.objects) {
            if (object.name.compare(name, Qt::CaseInsensitive) == 0)
                return &object;
        }
    }
    return nullptr;
}

QList<ReportPage> Report::PrepareReport()
{
    // OnBeginDoc runs before the copy, so what it fills in is included.
    if (OnBeginDoc)
        OnBeginDoc();
    return m_pages;
}
