#pragma once
#include "ReportPage.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The text format of report templates (".fr3") and prepared reports (".fp3"); see TEMPLATES.md.
// A prepared report is the same format with every object's final content, pictures included.
namespace ReportFile {
inline constexpr const char* TemplateHeader = "# Idvera report template";
inline constexpr const char* PreparedHeader = "# Idvera prepared report";

// Parses the text; on a malformed line returns false with "line N: ..." in *error.
bool parse(const QByteArray& text, QList<ReportPage>* pages, QString* error = nullptr);
bool read(const QString& path, QList<ReportPage>* pages, QString* error = nullptr);
QByteArray write(const QList<ReportPage>& pages, const char* header);
bool save(const QString& path, const QList<ReportPage>& pages, const char* header, QString* error = nullptr);
}  // namespace ReportFile
