#pragma once
#include "ReportObject.h"

#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QSizeF>

// One page of a template or of a prepared report: paper, orientation, margins (mm) and objects.
struct ReportPage {
    QSizeF paperMm{210, 297};  // as written: width x height of the sheet held upright
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm{10, 10, 10, 10};
    QList<ReportObject> objects;

    QPageLayout pageLayout() const
    {
        return QPageLayout(QPageSize(paperMm, QPageSize::Millimeter), orientation, marginsMm, QPageLayout::Millimeter,
                           QMarginsF());
    }
    // The sheet as it lies, orientation applied.
    QSizeF sizeMm() const { return orientation == QPageLayout::Landscape ? paperMm.transposed() : paperMm; }
    bool operator==(const ReportPage&) const = default;
};
