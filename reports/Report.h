#pragma once
#include "ReportPage.h"

#include <QList>
#include <QString>
#include <functional>

// A loaded report template. The program hands data to it only by looking up objects by name at
// the start of each preparation (OnBeginDoc) and putting text or pictures into them.
class Report {
public:
    // Empties the report, then reads the template. A missing or unreadable file leaves the report
    // empty; the result says whether a template was read (callers may ignore it).
    bool LoadFromFile(const QString& path, QString* error = nullptr);
    void Clear();
    bool isEmpty() const { return m_pages.isEmpty(); }

    // The first object of that name on any page, letter case ignored; null when there is none.
    ReportObject* FindObject(const QString& name);

    // Runs OnBeginDoc, then lays the pages out as they stand; the previous result is discarded
    // by the caller that replaces it.
    QList<ReportPage> PrepareReport();

    const QList<ReportPage>& pages() const { return m_pages; }
    void setPages(const QList<ReportPage>& pages) { m_pages = pages; }
    // A design made in code (the statistics page), as if loaded from a file.
    void setDesign(const QList<ReportPage>& pages)
    {
        Clear();
        m_pages = m_loaded = pages;
    }
    // The objects as the template file gave them, before any fill.
    const QList<ReportPage>& loadedPages() const { return m_loaded; }
    QString fileName() const { return m_fileName; }

    std::function<void()> OnBeginDoc;
    struct {
        bool ShowDialog = true;
    } PrintOptions;

private:
    QList<ReportPage> m_pages;
    QList<ReportPage> m_loaded;
    QString m_fileName;
};
