#pragma once
#include "CardPictures.h"
#include "RecordSource.h"
#include "Report.h"
#include "ReportFill.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPrinter;
class QPrintPreviewWidget;
class QToolBar;
class QToolButton;

// What the report side needs of the query window. Every member has a harmless default.
struct ReportHost {
    std::function<bool()> isActiveWindow = [] { return false; };
    std::function<bool()> autoPrinting = [] { return false; };  // the main window's AutoPrinting
    std::function<bool()> photoExportRunning = [] { return false; };
    std::function<QString()> shownCardNumber = [] { return QString(); };     // the detail panel's sIDNumber
    std::function<QString()> currentEnglishName = [] { return QString(); };  // of the holder grid's row
    std::function<QDateTime()> lastScrollTime = [] { return QDateTime(); };
    std::function<RecordSource()> records = [] { return RecordSource(); };    // what the query window shows
    std::function<QString()> rareFont = [] { return QString(); };             // RarelyFont/Font
    std::function<QString()> readMenu = [] { return QStringLiteral("N6"); };  // repot/menu
    std::function<void(const QString&)> writeMenu = [](const QString&) {};
    // [Privacy] bMaskExport: what is printed, saved or exported shows the holder de-identified,
    // while the preview in the query window keeps the full data.
    std::function<bool()> maskOutput = [] { return false; };
};

// The right half of the query window: report toolbar, preview, the report and its filling, the
// delayed refresh, and the card pictures. All calls from the UI thread.
class ReportPane : public QWidget {
    Q_OBJECT
public:
    explicit ReportPane(ReportHost host, QWidget* parent = nullptr);
    ~ReportPane() override;

    // Template choice from repot/menu; call once when the query window is created.
    void FormCreate();
    void RequestReportRefresh();
    // One tick of Timer1 (100 ms): prepares once the rows have been still for 300 ms.
    void Timer1Timer();
    // Prepares the report into the preview; the begin-document handler runs first.
    void PrepareReport();
    void frxReport1BeginDoc();
    // Empties the preview (the loaded template stays loaded).
    void ClearPreview();

    // Menu items and toolbar buttons.
    void ChooseTemplate(const QString& item);  // N3, N5, N6, N7
    void ZoomEntry(const QString& item);       // N201 ... N2001, N1, N2
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void ToolButton4Click();
    void ToolButton5Click();
    void ToolButton15Click();

    // The print of the automatic-print handler: prepare (the gate passes through AutoPrinting),
    // pause, print, and once that printed switch the print dialog off for good. False when
    // nothing was printed (the operator was told in a message box).
    bool PrintAutomatically();

    int ReportDialogKind() const { return m_reportDialogKind; }
    QString ReportTemplatePath() const { return m_reportTemplatePath; }
    QString ReportCardNum() const { return m_reportCardNum; }
    QString checkedTemplate() const;
    Report& frxReport1() { return m_report; }
    CardPictures& cardPictures() { return m_pictures; }
    const QList<ReportPage>& preparedPages() const { return m_prepared; }
    // The prepared pages as they leave the counter: printed, saved, exported.
    QList<ReportPage> outputPages() const;
    QPrintPreviewWidget* frxPreview1() const { return m_preview; }
    QTimer& Timer1() { return m_timer; }
    int timerTag() const { return m_timerTag; }
    int preparations() const { return m_preparations; }

    // Where prepared pages go when printed. The default prints on the system's printer, with the
    // print dialog when asked; tests put a recorder here.
    std::function<bool(const QList<ReportPage>&, bool withDialog)> printPages;
    // Whether a printer is there to print on (straight away: a default printer); tests set it.
    std::function<bool(bool withDialog)> printerReady;

signals:
    void prepared();

private:
    void buildToolBar();
    void showPrepared();
    bool foreignerRow() const;
    void warnForeigner();
    void runDialog(int kind, const std::function<void()>& body);
    void fillStatistics();
    void fillHolder();
    bool printOnSystemPrinter(const QList<ReportPage>& pages, bool withDialog);
    bool print(bool withDialog);
    QString outputCardNum() const;

    ReportHost m_host;
    Report m_report;
    CardPictures m_pictures;
    QList<ReportPage> m_prepared;
    QString m_reportTemplatePath;
    QString m_reportCardNum;
    // Whose data the report's objects, the prepared pages and the card pictures hold, if anyone's:
    // the output masks exactly that holder.
    std::optional<HolderRecord> m_reportHolder;
    std::optional<HolderRecord> m_preparedHolder;
    std::optional<HolderRecord> m_picturesHolder;
    int m_reportDialogKind = 0;
    int m_timerTag = 0;
    int m_preparations = 0;
    bool m_discardPreparation = false;
    QTimer m_timer;

    QPrinter* m_printer = nullptr;
    QPrintPreviewWidget* m_preview = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolButton* m_zoomButton = nullptr;
    QMenu* m_zoomMenu = nullptr;
    QList<QAction*> m_templateItems;
};
