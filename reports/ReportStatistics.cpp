/*
 * Produces the statistics page. read takes the check figures from a record source into
 * StatisticsCounts. fill writes those counts into the report's text objects by name, turning two
 * pairs into percentages with rateText. builtInDesign builds a default page whose figure objects
 * carry exactly the names fill writes, each showing "0" until filled.
 */
#include "ReportStatistics.h"

#include "Report.h"
#include "ReportFill.h"

namespace {

// An empty content leaves lines empty, so the object shows nothing until a later fill sets it.
ReportObject text(const QString& name, const QRectF& rect, const QString& content, double size,
                  Qt::Alignment align = Qt::AlignCenter, int frame = ReportObject::NoSides)
{
    ReportObject o;
    o.kind = ReportObject::Kind::Text;
    o.name = name;
    o.rect = rect;
    o.fontSize = size;
    o.alignment = align;
    o.frameSides = frame;
    if (!content.isEmpty())
        o.lines = {content};
    return o;
}

}  // namespace

namespace ReportStatistics {

bool read(const RecordSource& records, StatisticsCounts* counts, QString* error)
{
    CheckFigures f;
    // On failure counts is left untouched; the error text comes from checkFigures.
    if (!records.checkFigures(&f, error))
        return false;
    *counts = {f.holders,     f.checks,    f.holdersCompared, f.fp1Compared,
               f.fp2Compared, f.fp1Passed, f.fp2Passed,       f.holdersPassed};
    return true;
}

QString rateText(qint64 part, qint64 whole)
{
    // A zero whole gives 0.0 rather than a division by zero. For example, 37 of 40 gives "92.5%",
    // and 1 of 20 gives "5.0%".
    const double rate = whole == 0 ? 0.0 : 100.0 * double(part) / double(whole);
    return QString::asprintf("%3.1f%%", rate);
}

void fill(Report& report, const StatisticsCounts& c, const QDateTime& now)
{
    // Fingerprint figures add both fingers. With 10 first-finger and 8 second-finger comparisons,
    // lbNFPCheck shows 18.
    const qint64 fpChecks = c.fp1Compared + c.fp2Compared;
    const qint64 fpPassed = c.fp1Passed + c.fp2Passed;
    SetMemoText(report, QStringLiteral("lbNIDTotal"), QString::number(c.holders));
    SetMemoText(report, QStringLiteral("lbNIDCheck"), QString::number(c.checks));
    SetMemoText(report, QStringLiteral("lbNIDFP"), QString::number(c.holdersCompared));
    SetMemoText(report, QStringLiteral("lbNFPCheck"), QString::number(fpChecks));
    SetMemoText(report, QStringLiteral("lbNFPPass"), QString::number(fpPassed));
    SetMemoText(report, QStringLiteral("lbPreFp"), rateText(fpPassed, fpChecks));
    // The same holdersCompared figure fills both lbNIDFP and lbNManCheck.
    SetMemoText(report, QStringLiteral("lbNManCheck"), QString::number(c.holdersCompared));
    SetMemoText(report, QStringLiteral("lbNManPass"), QString::number(c.holdersPassed));
    SetMemoText(report, QStringLiteral("lbPreMan"), rateText(c.holdersPassed, c.holdersCompared));
    SetMemoText(report, QStringLiteral("lbDatetime"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

ReportPage builtInDesign()
{
    ReportPage page;  // A4 portrait, 10 mm margins
    page.objects.append(text(QStringLiteral("Title"), {0, 5, 190, 14}, QStringLiteral("身份证验证信息统计表"), 22));
    page.objects.last().bold = true;
    page.objects.append(text({}, {110, 24, 25, 7}, QStringLiteral("制表时间:"), 10, Qt::AlignRight | Qt::AlignVCenter));
    page.objects.append(text(QStringLiteral("lbDatetime"), {135, 24, 55, 7}, {}, 10, Qt::AlignLeft | Qt::AlignVCenter));

    const QString captions[3][3] = {
        {QStringLiteral("身份证记录总数"), QStringLiteral("身份证验证次数"), QStringLiteral("指纹验证人数")},
        {QStringLiteral("指纹比对次数"), QStringLiteral("指纹比对通过次数"), QStringLiteral("指纹比对通过率")},
        {QStringLiteral("指纹比对人数"), QStringLiteral("指纹比对通过人数"), QStringLiteral("人员通过率")}};
    const QString figures[3][3] = {
        {QStringLiteral("lbNIDTotal"), QStringLiteral("lbNIDCheck"), QStringLiteral("lbNIDFP")},
        {QStringLiteral("lbNFPCheck"), QStringLiteral("lbNFPPass"), QStringLiteral("lbPreFp")},
        {QStringLiteral("lbNManCheck"), QStringLiteral("lbNManPass"), QStringLiteral("lbPreMan")}};
    // Each caption and figure pair is 38 + 25.33 mm, so three columns take about 190 mm: an A4
    // width less two 10 mm margins. Rows are 14 mm, starting 33 mm down.
    const double top = 33, rowH = 14, capW = 38, figW = 25.33;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const double x = c * (capW + figW);
            ReportObject cap =
                text({}, {x, top + r * rowH, capW, rowH}, captions[r][c], 11, Qt::AlignCenter, ReportObject::AllSides);
            // Captions are shaded grey; figure cells start at "0" and use the names fill writes
            // to.
            cap.fill = QColor(238, 238, 238);
            page.objects.append(cap);
            page.objects.append(text(figures[r][c], {x + capW, top + r * rowH, figW, rowH}, QStringLiteral("0"), 12,
                                     Qt::AlignCenter, ReportObject::AllSides));
        }
    }
    // The thicker outer frame spans the whole 3×3 grid and is appended after the cells, so it is
    // painted over their thinner sides.
    ReportObject outer;
    outer.kind = ReportObject::Kind::Frame;
    outer.rect = {0, top, 3 * (capW + figW), 3 * rowH};
    outer.frameSides = ReportObject::AllSides;
    outer.frameWidth = 0.6;
    page.objects.append(outer);
    // The note starts 4 mm below the grid's bottom edge.
    page.objects.append(text({}, {0, top + 3 * rowH + 4, 190, 16},
                             QStringLiteral("注：身份证中每个人登记两枚指纹，每个人可能指纹验证多次，因此指纹"
                                            "比对次数与指纹比对人数不同：通过率按比对次数和比对人数分别计算。"),
                             9, Qt::AlignLeft | Qt::AlignTop));
    return page;
}

}  // namespace ReportStatistics
