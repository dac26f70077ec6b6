#pragma once
#include "RecordSource.h"
#include "ReportPage.h"

#include <QDateTime>
#include <QString>

class Report;

// The figures of the statistics page, over the whole store. The pass mark 40 is fixed here and
// does not follow the fingerprint threshold setting.
struct StatisticsCounts {
    qint64 holders = 0;          // lbNIDTotal
    qint64 checks = 0;           // lbNIDCheck
    qint64 holdersCompared = 0;  // lbNIDFP and lbNManCheck
    qint64 fp1Compared = 0;
    qint64 fp2Compared = 0;
    qint64 fp1Passed = 0;
    qint64 fp2Passed = 0;
    qint64 holdersPassed = 0;  // lbNManPass
};

namespace ReportStatistics {
inline constexpr int PassMark = CheckFigures::PassMark;
bool read(const RecordSource& records, StatisticsCounts* counts, QString* error = nullptr);
// 100 x part / whole with one decimal and a percent sign; "0.0%" when whole is 0.
QString rateText(qint64 part, qint64 whole);
// Sets the ten statistics objects the template has.
void fill(Report& report, const StatisticsCounts& counts, const QDateTime& now);
// The statistics page the program carries itself: A4 portrait, 10 mm margins.
ReportPage builtInDesign();
}  // namespace ReportStatistics
