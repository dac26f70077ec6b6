#pragma once
#include "ReportPage.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>

class QPainter;
class QPagedPaintDevice;

// Draws report pages onto any paint device: the preview, a printer, a PDF file, an image.
namespace ReportRenderer {
// One page with the sheet's top-left at the painter's origin, at pxPerMm device pixels per mm.
void paintPage(QPainter& painter, const ReportPage& page, double pxPerMm);
// All pages, one sheet each, each with its own paper and orientation. The device must not be
// painting yet; returns false when it cannot be painted on.
bool paintPages(QPagedPaintDevice& device, const QList<ReportPage>& pages);
bool writePdf(const QString& path, const QList<ReportPage>& pages, QString* error = nullptr);
QImage pageImage(const ReportPage& page, int dpi);
// The font a text object is drawn in at pxPerMm: its own size, made smaller as far as needed for
// its text to show whole in its box with the fonts of this machine (a long name or number).
QFont textFont(const ReportObject& o, double pxPerMm);
}  // namespace ReportRenderer
