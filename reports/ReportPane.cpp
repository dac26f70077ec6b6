/*
 * A pane that previews, saves, prints and exports reports for the host's current row. A 100 ms
 * timer, started at construction and by RequestReportRefresh, calls PrepareReport once the host
 * has not scrolled for 300 ms. Preparing m_report runs the OnBeginDoc hook, which fills either
 * statistics or the holder, and the result is kept in m_prepared, which the preview widget paints.
 * The holder behind those pages is kept next to them, so outputPages can mask them when the host
 * asks for masked output; saving and printing both go through that path. The chosen template is a
 * checkable menu entry that the host stores.
 */
#include "ReportPane.h"

#include "AuditTrail.h"
#include "Clock.h"
#include "PersonalMask.h"
#include "ProgramFolder.h"
#include "ReportFile.h"
#include "ReportFill.h"
#include "ReportRenderer.h"
#include "ReportStatistics.h"
#include "WriteFailure.h"
#include "ui/AdminGate.h"
#include "ui/Dialogs.h"
#include "ui/Pause.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString ForeignerWarning = QStringLiteral("外国人居留证暂不支持该功能");

struct TemplateItem {
    const char* item;
    const char16_t* caption;
    const char* file;
};
// The item names are what the host stores through writeMenu and readMenu; the files are looked up
// in the program folder.
const TemplateItem Templates[] = {{"N3", u"表格报表", "Printefr3.fr3"},
                                  {"N5", u"标准报表", "Printefr1.fr3"},
                                  {"N6", u"证件图片", "Printefr2.fr3"},
                                  {"N7", u"统计报表", "Printefr5.fr3"}};

struct ZoomItem {
    const char* item;
    const char* caption;
    double factor;  // 0: whole page, -1: page width
};
// Entries whose factor is 0 or -1 are not scales; ZoomEntry maps them to whole-page and page-width
// fitting.
const ZoomItem Zooms[] = {{"N201", "25%", 0.25},  {"N501", "50%", 0.5},   {"N751", "75%", 0.75}, {"N1001", "100%", 1.0},
                          {"N1501", "150%", 1.5}, {"N2001", "200%", 2.0}, {"N1", "整页", 0},     {"N2", "页宽", -1}};

const QString PreparedFilter = QStringLiteral("报表文件(*.fp3)");
const QString PdfFilter = QStringLiteral("PDF文件(*.pdf)");

}  // namespace

ReportPane::ReportPane(ReportHost host, QWidget* parent) : QWidget(parent), m_host(std::move(host))
{
    setObjectName(QStringLiteral("ReportPane"));
    // Until FormCreate or ChooseTemplate loads a template file, the report holds the built-in
    // statistics design.
    m_report.setDesign({ReportStatistics::builtInDesign()});
    // The fill runs inside m_report.PrepareReport through this hook, which is why PrepareReport
    // can read m_discardPreparation right afterwards.
    m_report.OnBeginDoc = [this] { frxReport1BeginDoc(); };
    // printPages and printerReady are members that can be replaced; by default they use the system
    // printers.
    printPages = [this](const QList<ReportPage>& pages, bool withDialog) {
        return printOnSystemPrinter(pages, withDialog);
    };
    // Straight printing needs a default printer; the print dialog lets the operator pick any.
    printerReady = [](bool withDialog) {
        return withDialog ? !QPrinterInfo::availablePrinterNames().isEmpty() : !QPrinterInfo::defaultPrinter().isNull();
    };

    // One printer object is shared by the preview widget and the page-setup dialog.
    m_printer = new QPrinter(QPrinter::HighResolution);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    // At the top also when the preview is hidden (an emptied report): not centred in the pane.
    layout->addWidget(m_toolBar, 0, Qt::AlignTop);
    m_preview = new QPrintPreviewWidget(m_printer, this);
    m_preview->setObjectName(QStringLiteral("frxPreview1"));
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { ReportRenderer::paintPages(*printer, m_prepared); });
    layout->addWidget(m_preview, 1);

    // Starts enabled: the first tick prepares once (and fills nothing while the window is hidden).
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &ReportPane::Timer1Timer);
    m_timer.start();
}

ReportPane::~ReportPane()
{
    // The preview is deleted before the printer it was built on, so it never holds a pointer to a
    // deleted printer.
    delete m_preview;
    delete m_printer;
}

void ReportPane::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    m_zoomButton = new QToolButton(m_toolBar);
    m_zoomButton->setObjectName(QStringLiteral("ToolButton1"));
    m_zoomButton->setText(QStringLiteral("ZOOM"));
    // Clicking the button part runs ToolButton1Click, while the arrow opens the menu of zoom and
    // template entries.
    m_zoomButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_zoomMenu = new QMenu(m_zoomButton);
    m_zoomMenu->setObjectName(QStringLiteral("DropZMenu"));
    for (const ZoomItem& z : Zooms) {
        QAction* a = m_zoomMenu->addAction(QString::fromUtf8(z.caption));
        a->setObjectName(QLatin1String(z.item));
        const QString item = QLatin1String(z.item);
        connect(a, &QAction::triggered, this, [this, item] { ZoomEntry(item); });
    }
    m_zoomMenu->addSeparator();
    // Template entries are checkable and collected in m_templateItems; checkedTemplate reads the
    // choice back from them.
    for (const TemplateItem& t : Templates) {
        QAction* a = m_zoomMenu->addAction(QString::fromUtf16(t.caption));
        a->setObjectName(QLatin1String(t.item));
        a->setCheckable(true);
        const QString item = QLatin1String(t.item);
        connect(a, &QAction::triggered, this, [this, item] { ChooseTemplate(item); });
        m_templateItems.append(a);
    }
    m_zoomButton->setMenu(m_zoomMenu);
    connect(m_zoomButton, &QToolButton::clicked, this, &ReportPane::ToolButton1Click);
    m_toolBar->addWidget(m_zoomButton);

    struct Button {
        const char* name;
        const char16_t* caption;
        void (ReportPane::*handler)();
    };
    const Button buttons[] = {{"ToolButton2", u"打 开", &ReportPane::ToolButton2Click},
                              {"ToolButton3", u"保 存", &ReportPane::ToolButton3Click},
                              {"ToolButton4", u"设 置", &ReportPane::ToolButton4Click},
                              {"ToolButton6", u"修 改", nullptr},
                              {"ToolButton5", u"打 印", &ReportPane::ToolButton5Click},
                              {"ToolButton15", u"导出图片", &ReportPane::ToolButton15Click}};
    for (const Button& b : buttons) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QLatin1String(b.name));
        button->setText(QString::fromUtf16(b.caption));
        // A button without a handler is shown disabled.
        if (b.handler)
            connect(button, &QToolButton::clicked, this, b.handler);
        else
            button->setEnabled(false);  // editing pages is not offered
        m_toolBar->addWidget(button);
    }
}

// Returns the name of the first checked entry, or an empty string when none is checked, in which
// case frxReport1BeginDoc fills the holder.
QString ReportPane::checkedTemplate() const
{
    for (QAction* a : m_templateItems) {
        if (a->isChecked())
            return a->objectName();
    }
    return QString();
}

void ReportPane::FormCreate()
{
    QString item = m_host.readMenu();
    // An unknown or empty stored value falls back to N3, so a path is always found in the table
    // below.
    if (item != u"N3" && item != u"N5" && item != u"N6" && item != u"N7")
        item = QStringLiteral("N3");
    for (const TemplateItem& t : Templates) {
        if (item == QLatin1String(t.item))
            m_reportTemplatePath = ProgramFolder::file(QLatin1String(t.file));
    }
    for (QAction* a : m_templateItems)
        a->setChecked(a->objectName() == item);
    m_report.LoadFromFile(m_reportTemplatePath);  // a missing file: an empty report, no message
    // The holder of a previous template no longer applies to the freshly loaded pages.
    m_reportHolder.reset();
}

void ReportPane::ChooseTemplate(const QString& item)
{
    for (const TemplateItem& t : Templates) {
        if (item == QLatin1String(t.item))
            m_reportTemplatePath = ProgramFolder::file(QLatin1String(t.file));
    }
    for (QAction* a : m_templateItems)
        a->setChecked(a->objectName() == item);
    m_host.writeMenu(item);
    m_report.LoadFromFile(m_reportTemplatePath);
    m_reportHolder.reset();
    // The statistics template does not depend on the row; for a holder template, a row in the
    // foreigner case gets the warning and an empty preview instead of a preparation.
    if (item == u"N7" || !foreignerRow()) {
        RequestReportRefresh();
        return;
    }
    warnForeigner();
    ClearPreview();
}

bool ReportPane::foreignerRow() const
{
    // A row whose English name is not blank is treated as the case the warning refers to.
    return !m_host.currentEnglishName().trimmed().isEmpty();
}

void ReportPane::warnForeigner()
{
    Dialogs::current().messageBox(ForeignerWarning, QStringLiteral("警告"), Dialogs::Icon::Warning);
}

void ReportPane::RequestReportRefresh()
{
    // Requests are merged: while the timer runs or a refresh is still pending (tag 1), a further
    // request does nothing.
    if (m_timer.isActive() || m_timerTag == 1)
        return;
    m_timerTag = 1;
    m_timer.start();
}

void ReportPane::Timer1Timer()
{
    const QDateTime last = m_host.lastScrollTime();
    // A scroll less than 300 ms ago skips this tick and leaves the timer running. With a scroll at
    // t, the tick at t+250 returns and the tick at t+350 prepares.
    if (last.isValid() && last.msecsTo(Clock::current().now()) < 300)
        return;
    // The timer is stopped before preparing, so one request gives one preparation.
    m_timer.stop();
    PrepareReport();  // failures inside the fill are swallowed there
    Pause::current().pause(100);
    // Until this line m_timerTag is still 1, so RequestReportRefresh ignores requests made during
    // the preparation and the pause.
    m_timerTag = 0;
}

void ReportPane::PrepareReport()
{
    // Reset before each preparation; only fillHolder sets it, when the row is refused.
    m_discardPreparation = false;
    m_prepared = m_report.PrepareReport();
    // m_reportHolder was just set or reset by the fill, so the holder stored here is the one these
    // pages were made with.
    m_preparedHolder = m_reportHolder;
    if (m_discardPreparation)
        m_prepared.clear();  // the fill refused this row: the preview stays empty
    ++m_preparations;
    showPrepared();
    emit prepared();
}

void ReportPane::showPrepared()
{
    // The preview widget always shows at least one sheet; an empty preview is no sheet at all.
    m_preview->setHidden(m_prepared.isEmpty());
    m_preview->updatePreview();
}

void ReportPane::ClearPreview()
{
    m_prepared.clear();
    showPrepared();
}

void ReportPane::frxReport1BeginDoc()
{
    // Fills only while the host window is active or printing automatically, and never during a
    // photo export; otherwise the report prepares with whatever its objects already hold.
    if (!(m_host.isActiveWindow() || m_host.autoPrinting()) || m_host.photoExportRunning())
        return;
    // Taken at preparation time; later used for default file names, image export and the audit
    // entries.
    m_reportCardNum = m_host.shownCardNumber();
    if (checkedTemplate() == u"N7")
        fillStatistics();
    else
        fillHolder();
}

void ReportPane::fillStatistics()
{
    StatisticsCounts counts;
    // A failed count leaves the objects as they were: swallowed, as every error of the fill.
    if (ReportStatistics::read(m_host.records(), &counts))
        ReportStatistics::fill(m_report, counts, Clock::current().now());
}

void ReportPane::fillHolder()
{
    ClearPreview();
    if (foreignerRow()) {
        warnForeigner();
        ClearPreview();
        m_discardPreparation = true;
        return;
    }
    HolderRecord record;
    if (!ReportFill::readLatestCheck(m_host.records(), m_reportCardNum, &record)) {
        // No check stored (or the statement failed, swallowed): the template as loaded.
        m_report.setPages(m_report.loadedPages());
        m_reportHolder.reset();
        return;
    }
    ReportFill::fillHolder(m_report, record, m_pictures, m_host.rareFont());
    m_reportHolder = record;
    // Marks whose faces m_pictures now holds, for image export; it is left unchanged when a later
    // read finds no check, just as m_pictures is.
    m_picturesHolder = record;
}

QList<ReportPage> ReportPane::outputPages() const
{
    // No holder (statistics, an opened file, no stored check) or masking turned off: the pages go
    // out as prepared.
    if (!m_preparedHolder || !m_host.maskOutput())
        return m_prepared;
    QList<ReportPage> pages = m_prepared;
    // Masks a copy, so m_prepared and the preview keep the full data.
    ReportFill::maskPreparedPages(pages, *m_preparedHolder);
    return pages;
}

QString ReportPane::outputCardNum() const
{
    return m_host.maskOutput() ? PersonalMask::cardNumber(m_reportCardNum) : m_reportCardNum;
}

void ReportPane::ZoomEntry(const QString& item)
{
    for (const ZoomItem& z : Zooms) {
        if (item != QLatin1String(z.item))
            continue;
        if (z.factor == 0) {
            m_preview->fitInView();
        } else if (z.factor < 0) {
            m_preview->fitToWidth();
        } else {
            m_preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
            m_preview->setZoomFactor(z.factor);
        }
        // The caption records the current mode, which ToolButton1Click reads to pick the next one.
        m_zoomButton->setText(QString::fromUtf8(z.caption));
    }
}

void ReportPane::ToolButton1Click()
{
    // Repeated clicks cycle whole page, page width, 100%.
    const QString caption = m_zoomButton->text();
    // From whole page it goes to page width, from page width to 100%, and from any other caption
    // (a percentage or the initial ZOOM) to whole page.
    if (caption == u"整页")
        ZoomEntry(QStringLiteral("N2"));
    else if (caption == u"页宽")
        ZoomEntry(QStringLiteral("N1001"));
    else
        ZoomEntry(QStringLiteral("N1"));
}

void ReportPane::runDialog(int kind, const std::function<void()>& body)
{
    // The kind is set only while the body runs: 1 open, 2 save, 3 page setup, 5 print.
    m_reportDialogKind = kind;
    body();
    m_reportDialogKind = 0;
}

void ReportPane::ToolButton2Click()
{
    if (!AdminGate::pass(QStringLiteral("打开报表")))
        return;
    runDialog(1, [this] {
        const QString path = Dialogs::current().openFile(QStringLiteral("打开"), ProgramFolder::path(), PreparedFilter);
        if (path.isEmpty())
            return;
        // Any file may be chosen here: what is wrong with it is said in words the operator reads,
        // the reader's own detail after them.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Dialogs::current().messageBox(QStringLiteral("报表文件打不开：") + file.errorString(),
                                          QStringLiteral("提示"), Dialogs::Icon::Warning);
            return;
        }
        QList<ReportPage> pages;
        QString error;
        if (!ReportFile::parse(file.readAll(), &pages, &error)) {
            Dialogs::current().messageBox(QStringLiteral("报表文件格式不正确：") + error, QStringLiteral("提示"),
                                          Dialogs::Icon::Warning);
            return;
        }
        // m_report is not touched, so the next preparation replaces these pages.
        m_prepared = pages;
        m_preparedHolder.reset();  // a file's pages go out as they were saved
        showPrepared();
    });
}

void ReportPane::ToolButton3Click()
{
    if (!AdminGate::pass(QStringLiteral("保存报表")))
        return;
    runDialog(2, [this] {
        QString filter;
        QString path =
            Dialogs::current().saveFile(QStringLiteral("保存"), ProgramFolder::path(),
                                        m_reportCardNum.isEmpty() ? QStringLiteral("report") : outputCardNum(),
                                        PreparedFilter + QStringLiteral(";;") + PdfFilter, &filter);
        if (path.isEmpty())
            return;
        // PDF is chosen by the filter or by the extension, so "a.pdf" becomes a PDF under either
        // filter, while "123" under the report filter becomes "123.fp3".
        const bool pdf = filter == PdfFilter || path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
        if (!pdf && !path.endsWith(QStringLiteral(".fp3"), Qt::CaseInsensitive))
            path += QStringLiteral(".fp3");
        if (pdf && !path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
        QString error;
        // Both formats get the output pages, masked when the host asks for it.
        const QList<ReportPage> pages = outputPages();
        const bool ok = pdf ? ReportRenderer::writePdf(path, pages, &error)
                            : ReportFile::save(path, pages, ReportFile::PreparedHeader, &error);
        if (!ok)
            Dialogs::current().messageBox(QStringLiteral("保存失败：") + WriteFailure::reason(path, error),
                                          QStringLiteral("提示"), Dialogs::Icon::Warning);
        else
            AuditTrail::record(QStringLiteral("报表导出"), QStringLiteral("%1，%2页").arg(path).arg(m_prepared.size()));
    });
}

void ReportPane::ToolButton4Click()
{
    runDialog(3, [this] {
        if (m_prepared.isEmpty())
            return;
        // The page on screen; its paper, orientation and margins also go into the template.
        const int index = qBound(0, m_preview->currentPage() - 1, int(m_prepared.size()) - 1);
        ReportPage& page = m_prepared[index];
        m_printer->setPageLayout(page.pageLayout());
        QPageSetupDialog dialog(m_printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QPageLayout layout = m_printer->pageLayout();
        auto apply = [&](ReportPage& p) {
            p.paperMm = layout.pageSize().size(QPageSize::Millimeter);
            p.orientation = layout.orientation();
            p.marginsMm = layout.margins(QPageLayout::Millimeter);
        };
        apply(page);
        // The template page with the same index gets the same setup, so later preparations keep
        // it; a prepared page beyond the template's count changes only in m_prepared.
        QList<ReportPage> pages = m_report.pages();
        if (index < pages.size()) {
            apply(pages[index]);
            m_report.setPages(pages);
        }
        showPrepared();
    });
}

void ReportPane::ToolButton5Click()
{
    runDialog(5, [this] {
        if (!m_prepared.isEmpty())
            print(m_report.PrintOptions.ShowDialog);
    });
}

bool ReportPane::print(bool withDialog)
{
    QString failure;
    // Readiness is checked first, so with no printer printPages is never called and the first
    // message is shown.
    if (!printerReady(withDialog))
        failure = QStringLiteral("没有可用的打印机，请安装打印机并设为默认打印机后再打印！");
    else if (!printPages(outputPages(), withDialog))
        failure = QStringLiteral("打印机不能打印，请检查打印机后再打印！");
    if (failure.isEmpty()) {
        AuditTrail::record(QStringLiteral("打印"),
                           QStringLiteral("%1，%2页").arg(m_reportCardNum).arg(m_prepared.size()));
        return true;
    }
    Dialogs::current().messageBox(QStringLiteral("打印失败：") + failure, QStringLiteral("警告信息"),
                                  Dialogs::Icon::Warning);
    return false;
}

bool ReportPane::printOnSystemPrinter(const QList<ReportPage>& pages, bool withDialog)
{
    // With no pages there is nothing to print, which counts as a failure.
    if (pages.isEmpty())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    if (withDialog) {
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return true;  // the operator's choice, nothing failed
    }
    return ReportRenderer::paintPages(printer, pages);
}

bool ReportPane::PrintAutomatically()
{
    // Prepares at once instead of waiting for the timer, then pauses 300 ms before printing.
    PrepareReport();
    Pause::current().pause(300);
    if (!print(false))
        return false;                          // 打 印 keeps offering the print dialog
    m_report.PrintOptions.ShowDialog = false;  // from now on 打 印 prints straight away too
    return true;
}

void ReportPane::ToolButton15Click()
{
    // The foreigner case is checked before the admin gate, so such a row never asks for the
    // password.
    if (foreignerRow()) {
        warnForeigner();
        ClearPreview();
        return;
    }
    if (!AdminGate::pass(QStringLiteral("导出图片")))
        return;
    const QString folder = Dialogs::current().chooseFolder(QStringLiteral("请指定文件夹"), QString());
    if (folder.isEmpty())
        return;
    // A failed export (folder not writable, disk full) leaves no file and says nothing.
    bool exported = false;
    // With masking on, the faces are drawn anew from a masked copy of the holder on a local
    // CardPictures, so m_pictures keeps the full faces for the preview.
    if (m_picturesHolder && m_host.maskOutput()) {
        const HolderRecord masked = ReportFill::maskedRecord(*m_picturesHolder);
        CardPictures pictures;
        pictures.draw(ReportFill::photoFromBlob(masked.photo), ReportFill::cardFaceTexts(masked));
        // The file names come from outputCardNum, which is masked under the same setting.
        exported = pictures.exportBmp(folder, outputCardNum());
    } else {
        exported = m_pictures.exportBmp(folder, outputCardNum());
    }
    if (exported)
        AuditTrail::record(QStringLiteral("证件图片导出"), QStringLiteral("%1，%2").arg(folder, m_reportCardNum));
}
