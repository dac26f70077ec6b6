/*
 * Carries out the query window's holder exports: the holder list to XML or to an Excel sheet with
 * Chinese captions, and holder photos as JPEG files, one or all. Each list export reopens Qout on
 * the holder-export query with the list's filter and optional masking, writes the file, and closes
 * Qout through a scope guard. Successful writes are recorded in the audit trail. Failures are
 * reported by exportFailed and end the run without the completion message. The photo export walks
 * IDSet row by row and reads each photo through PicQry.
 */
#include "HolderExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include "AuditTrail.h"
#include "Clock.h"
#include "DirectSettings.h"
#include "ExportNames.h"
#include "FileNames.h"
#include "PersonalMask.h"
#include "RecordSetXml.h"
#include "TDS2Excel.h"
#include "TFreport.h"
#include "WriteFailure.h"
#include "ui/Dialogs.h"

namespace HolderExport {

// Shown when TDS2Excel::fits refuses the row count; no file is written then.
const QString TooManyRowsMessage = QStringLiteral(
    "要导出的人员超过65535人，Excel文件容纳不下，没有导出！\n\r请用查询条件分批导出，或者导出为XML格式。");

namespace {

const QString XmlType = QStringLiteral("XML记录格式(*.xml)");
const QString ExcelType = QStringLiteral("Excel文件(*.xls)");
const QString Prompt = QStringLiteral("提示信息");

// A file that could not be written is told as such, never followed by the completion message.
void exportFailed(const QString& fileName, const QString& systemText)
{
    Dialogs::current().messageBox(QStringLiteral("导出失败：") + WriteFailure::reason(fileName, systemText),
                                  QStringLiteral("警告信息"), Dialogs::Icon::Warning);
}

bool overwriteRefused(const QString& name)
{
    // The question is asked only when the file exists. True means the operator pressed Cancel, and
    // the export stops.
    return QFileInfo::exists(name) &&
           Dialogs::current().messageBox(QStringLiteral("文件已经存在，要覆盖吗？"), Prompt, Dialogs::Icon::Warning,
                                         Dialogs::Buttons::OkCancel) == Dialogs::Cancel;
}

// The list's filter is evaluated by the filter layer on the rows the store reads, not handed to
// the engine: its LIKE knows no "*", takes "_" as a wildcard and compares letter case
// differently, so the export would hold other holders than the list shows for the same criteria.
bool openOut(TFreport& window, const QString& filter)
{
    QueryDataSet* out = window.Qout();
    out->close();
    out->setQuery(RecordQuery::holderExport());
    // With this flag, Qout keeps only the rows that pass the filter layer's filter text.
    out->setHoldsMatchingOnly(true);
    out->setFilterText(filter);
    // De-identified when the settings ask for it: the card number shortened, the address to its district.
    if (DirectSettings::maskExport())
        out->setOutputMask([](const QString& field, const QVariant& v) -> QVariant {
            if (field.compare(QLatin1String("IDCardNum"), Qt::CaseInsensitive) == 0)
                return PersonalMask::cardNumber(v.toString());
            if (field.compare(QLatin1String("Address"), Qt::CaseInsensitive) == 0 ||
                field.compare(QLatin1String("NewAddress"), Qt::CaseInsensitive) == 0)
                return PersonalMask::address(v.toString());
            return v;
        });
    else
        out->setOutputMask({});
    QString error;
    // Filtering is on only for a non-empty filter. A failing setFiltered skips open, and either
    // error is sent as generalError.
    if (out->setFiltered(!filter.isEmpty(), &error) && out->open(&error))
        return true;
    emit window.generalError(error);
    return false;
}

// XML branch; false when it ended without the completion message.
bool exportXml(TFreport& window, const QString& upperName, const QString& filter)
{
    // For example, "REPORT" becomes "REPORT.XML"; a name that already contains ".XML" anywhere is
    // kept as typed.
    const QString name = ExportNames::withExtension(upperName, QStringLiteral(".XML"));
    if (!openOut(window, filter))
        return false;
    // Closes Qout on every return after a successful open, including a refused overwrite and a
    // failed write.
    auto closeOut = qScopeGuard([&] { window.Qout()->close(); });
    if (overwriteRefused(name))
        return false;
    QString error;
    if (!RecordSetXml::save(window.Qout(), name, &error)) {
        exportFailed(name, error);
        return false;
    }
    AuditTrail::record(QStringLiteral("数据导出"),
                       QStringLiteral("XML %1，%2行").arg(name).arg(window.Qout()->recordCount()));
    return true;
}

bool exportSheet(TFreport& window, const QString& upperName, const QString& filter)
{
    const QString name = ExportNames::withExtension(upperName, QStringLiteral(".XLS"));
    if (overwriteRefused(name))
        return false;
    if (!openOut(window, filter))
        return false;
    auto closeOut = qScopeGuard([&] { window.Qout()->close(); });
    // The row count is checked before any writing, so an oversized list leaves no file at all.
    if (!TDS2Excel::fits(window.Qout()->recordCount(), true)) {
        Dialogs::current().messageBox(TooManyRowsMessage, Prompt, Dialogs::Icon::Warning);
        return false;
    }
    // The writer leaves no partial file behind.
    QString error;
    // captions() supplies the header row written above the data.
    if (!TDS2Excel(window.Qout()).SaveSheetWithCaptions(name, captions(), &error)) {
        exportFailed(name, error);
        return false;
    }
    AuditTrail::record(QStringLiteral("数据导出"),
                       QStringLiteral("Excel %1，%2行").arg(name).arg(window.Qout()->recordCount()));
    return true;
}

QString photoQuestion()
{
    return QStringLiteral(
        "导出当前单张照片还是所有人的照片？\n\r单张照片按“是(Y)”\n\r所有照片按“否(N)”\n\r不导出按“取消”");
}

QString overwriteAllQuestion(const QString& fileName)
{
    return fileName + QStringLiteral("文件已存在，") + u'\n' + u'\r' + QStringLiteral("要覆盖所有同名文件吗？") +
           u'\n' + u'\r' + QStringLiteral("全部覆盖请按“是(Y)”") + u'\n' + u'\r' + QStringLiteral("不覆盖请按“否(N)”") +
           u'\n' + u'\r' + QStringLiteral("全部忽略，不覆盖请按“取消");
}

// The blob whole and unchanged; a holder without photo gives an empty file.
bool writePhoto(TFreport& window, const QString& fileName)
{
    // Reads from PicQry's current row. A null value gives an empty byte array, so the file is
    // written empty.
    const QByteArray blob = window.PicQry()->value(QStringLiteral("Photo")).toByteArray();
    QFile file(fileName);
    // Succeeds only when every byte is written and flushed; a short write counts as a failure.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(blob) == blob.size() && file.flush())
        return true;
    exportFailed(fileName, file.errorString());
    return false;
}

}  // namespace

QStringList captions()
{
    return {QStringLiteral("公民身份号码"), QStringLiteral("姓名"),     QStringLiteral("英文姓名"),
            QStringLiteral("性别"),         QStringLiteral("民族"),     QStringLiteral("出生"),
            QStringLiteral("住址"),         QStringLiteral("最新住址"), QStringLiteral("签发机关"),
            QStringLiteral("有效期起"),     QStringLiteral("有效期止"), QStringLiteral("验证时间"),
            QStringLiteral("国籍")};
}

void ToolButton10Click(TFreport& window)
{
    QueryDataSet* holders = window.IDSet();
    // The list's filter is carried over only while the list is filtered; otherwise the export runs
    // unfiltered.
    const QString filter = holders->isFiltered() ? holders->filterText() : QString();
    QString type = ExcelType;
    const QString chosen =
        Dialogs::current().saveFile(QStringLiteral("导出文件"), QString(),
                                    QStringLiteral("ID") + Clock::current().today().toString(QStringLiteral("yyMMdd")),
                                    XmlType + QStringLiteral(";;") + ExcelType, &type);
    if (chosen.isEmpty())
        return;
    const QString name = ExportNames::asciiUpper(chosen);
    // type holds the filter the operator picked; anything other than XML goes to Excel.
    const bool done = type == XmlType ? exportXml(window, name, filter) : exportSheet(window, name, filter);
    if (done)
        Dialogs::current().messageBox(QStringLiteral("数据导出完成！"), QStringLiteral("提示"),
                                      Dialogs::Icon::Information);
}

void ToolButton14Click(TFreport& window)
{
    // The running flag stays set for the whole call, and the guard clears it on every return.
    window.setPhotoExportRunning(true);
    auto notRunning = qScopeGuard([&] { window.setPhotoExportRunning(false); });
    QueryDataSet* holders = window.IDSet();
    const QString chosen = Dialogs::current().saveFile(QStringLiteral("导出照片"), QString(),
                                                       holders->value(QStringLiteral("IDCardNum")).toString(),
                                                       QStringLiteral("图片文件(*.jpg)"));
    if (chosen.isEmpty())
        return;
    const int answer = Dialogs::current().messageBox(photoQuestion(), QStringLiteral("请确定"),
                                                     Dialogs::Icon::Information, Dialogs::Buttons::YesNoCancel);
    if (answer == Dialogs::Yes) {
        QString name = chosen;
        // Checked ignoring case and anywhere in the name; otherwise a lower-case ".jpg" is
        // appended. This name is not upper-cased, unlike the list exports.
        if (!name.toUpper().contains(QStringLiteral(".JPG")))
            name += QStringLiteral(".jpg");
        if (QFileInfo::exists(name) &&
            Dialogs::current().messageBox(QStringLiteral("文件已存在，要覆盖原有文件吗？"), Prompt,
                                          Dialogs::Icon::Warning, Dialogs::Buttons::YesNo) == Dialogs::No)
            return;
        // An already open PicQry is used as it stands; otherwise it is opened for the current
        // holder.
        if (!window.PicQry()->isOpen())
            window.OpenPicQry(holders->value(QStringLiteral("IDCardNum")).toString());
        if (writePhoto(window, name))
            AuditTrail::record(QStringLiteral("照片导出"), QStringLiteral("%1，1张").arg(name));
        return;
    }
    // Cancel ends the export with nothing written.
    if (answer != Dialogs::No)
        return;

    // Ask lasts until the first existing file. Yes switches to OverwriteAll, No skips that file
    // and keeps asking, and Cancel switches to SkipAll.
    enum class Mode { Ask, OverwriteAll, SkipAll } mode = Mode::Ask;
    // Every photo goes into the chosen file's folder; the chosen name itself serves only to name
    // that folder.
    const QDir folder = QFileInfo(chosen).absoluteDir();
    int written = 0;
    // Logged however the walk ends: the photos written so far have left the counter.
    auto logged = qScopeGuard([&] {
        AuditTrail::record(QStringLiteral("照片导出"),
                           QStringLiteral("%1，%2张").arg(folder.absolutePath()).arg(written));
    });
    for (int row = 0; row < holders->recordCount(); ++row) {
        // Moves the list's own current row, so a finished walk leaves the list on the last holder.
        holders->setCurrentRow(row);
        const QString number = holders->value(QStringLiteral("IDCardNum")).toString();
        // Each photo is named after the holder's card number.
        const QString fileName = FileNames::fromText(number) + QStringLiteral(".jpg");
        const QString path = folder.filePath(fileName);
        if (QFileInfo::exists(path)) {
            if (mode == Mode::SkipAll)
                continue;
            if (mode == Mode::Ask) {
                const int a = Dialogs::current().messageBox(overwriteAllQuestion(fileName), Prompt,
                                                            Dialogs::Icon::Warning, Dialogs::Buttons::YesNoCancel);
                if (a == Dialogs::Yes) {
                    mode = Mode::OverwriteAll;
                } else {
                    // Any answer other than No is taken as Cancel.
                    if (a != Dialogs::No)
                        mode = Mode::SkipAll;
                    continue;
                }
            }
        }
        // PicQry is reopened for each holder before its photo is written.
        window.OpenPicQry(number);
        // The first failed write ends the walk; photos already written stay on disk and are
        // counted in the record.
        if (!writePhoto(window, path))
            return;  // the failure was told; the walk ends there
        ++written;
    }
}

}  // namespace HolderExport
