#pragma once
#include <QDateTime>
#include <QDialog>
#include <QPixmap>

#include "CardNumber.h"
#include "CountQuery.h"
#include "DataSetGridModel.h"
#include "QueryCriteria.h"
#include "QueryDataSet.h"

class QFrame;
class QLabel;
class QStatusBar;
class QTableView;
class QToolBar;
class QToolButton;
class TFDlgSee;

// The query window ("数据查询"): holder list, checks of the current holder, a card picture of the
// current holder and the counts, read from the store (or a backup). Created once,
// shown modal and maximised. All calls from the UI thread.
class TFreport : public QDialog {
    Q_OBJECT
public:
    // The holder list holds at most this many rows: a fixed property of the list, not a setting.
    static constexpr int HolderRowCap = 30;
    // The check grid's column of the counter's name, shown only over several counters' checks.
    static constexpr int StationColumn = 2;

    // main: the open store's records.
    explicit TFreport(const RecordSource& main, QWidget* parent = nullptr);

    // Data sets and dialog, for the other tasks of the window (export, backups, reports).
    QueryDataSet* IDSet() const { return m_idSet; }
    QueryDataSet* TimeSet() const { return m_timeSet; }
    CountQuery* ADOQuery1() const { return m_adoQuery1; }
    QueryDataSet* PicQry() const { return m_picQry; }
    QueryDataSet* Qout() const { return m_qout; }
    TFDlgSee* criteriaDialog() const { return m_dlgSee; }
    QWidget* previewArea() const { return m_preview; }
    RecordSource mainSource() const { return m_main; }

    RecordQuery BaseQuery() const { return m_baseQuery; }
    int SortColumn() const { return m_sortColumn; }
    QDateTime LastScrollTime() const { return m_lastScrollTime; }
    bool PhotoExportRunning() const { return m_photoExportRunning; }
    void setPhotoExportRunning(bool on) { m_photoExportRunning = on; }
    bool AutoPrinting() const { return m_autoPrinting; }
    void setAutoPrinting(bool on) { m_autoPrinting = on; }
    QString statusText(int panel) const;

    // The region table of the main window, for the status line's region of first registration.
    void setRegionLookup(CardNumber::RegionLookup lookup) { m_regionLookup = std::move(lookup); }
    // The card face's address line splitting (the reports room's SplitCardLines); until it is
    // set, a plain split into lines of eleven characters stands in.
    void setAddressSplitter(std::function<QStringList(const QString&)> split) { m_splitAddress = std::move(split); }
    // The rare-character font of the settings; used only when installed.
    void setRareFont(const QString& family);

    // Opens the photo data set on that holder's row; an error goes to the general error handling.
    void OpenPicQry(const QString& cardNumber);
    // Closes the five data sets and makes them read another database (a backup, or the main one).
    void attachAll(const RecordSource& source);

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormActivate();
    void IDSetAfterScroll();
    /// The holder and check counts of the file shown, into the status bar.
    void ShowCounts();
    void TimeSetAfterPost();
    void DBGrid1TitleClick(int column);
    void DBGrid1CellClick();
    void ToolButton7Click();
    void ToolButton8Click();
    void ToolButton9Click();
    void Panel7Resize();
    bool ApplicationEvents1Message(QObject* watched, QEvent* event);
    // The criteria of a confirmed dialog become the filters of both lists.
    void ApplyCriteria(const QueryCriteria& criteria);
    // After a stored read: reload the lists and move to that card number, when the window shows.
    void RefreshAfterStore(const QByteArray& cardNumberGbk);
    void RefreshAfterStore(const QString& cardNumber);
    // Asks the report preview for a new preparation after the scroll pause.
    void RequestReportRefresh();

    // Later tasks' toolbar commands.
    virtual void ToolButton10Click() {}  // export
    virtual void ToolButton11Click() {}  // backup
    virtual void ToolButton12Click() {}  // view a backup
    virtual void ToolButton13Click() {}  // back to the current database
    virtual void ToolButton14Click() {}  // photo export

signals:
    void reportRefreshRequested();
    // The data the report preview showed is gone (cleared, or a backup left): empty the preview.
    void reportPreviewClearRequested();
    // An error that the program's general error handling shows; the window stays open.
    void generalError(const QString& text);
    // The window showed and reads the current database again, unfiltered.
    void shownAnew();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar(QWidget* host);
    void buildCardPanel();
    QTableView* makeGrid(const char* name, DataSetGridModel* model);
    static int neededColumnWidth(const QTableView* grid, const DataSetGridModel::Column& column);
    void syncGridToDataSet(QTableView* grid, QueryDataSet* dataSet);
    void openOrReport(QueryDataSet* dataSet);
    void openOrReport(CountQuery* query);
    void showPhoto(QLabel* target, const QSize& box, bool keepAspect);
    void showResident();
    void showPermitTexts(bool permit);
    QString fieldText(const char* field) const;  // of the current holder row
    void setLabelText(const char* label, const QString& text);
    void showForeigner();
    void setForeignerVisible(bool visible);
    void setResidentVisible(bool visible);
    void linkTimeSet();

    RecordSource m_main;
    RecordQuery m_baseQuery;
    int m_sortColumn = 0;
    QDateTime m_lastScrollTime;
    bool m_photoExportRunning = false;
    bool m_autoPrinting = false;
    CardNumber::RegionLookup m_regionLookup;
    std::function<QStringList(const QString&)> m_splitAddress;

    QueryDataSet* m_idSet;
    QueryDataSet* m_timeSet;
    CountQuery* m_adoQuery1;
    QueryDataSet* m_picQry;
    QueryDataSet* m_qout;
    DataSetGridModel* m_holderModel;
    DataSetGridModel* m_checkModel;
    TFDlgSee* m_dlgSee;

    QToolBar* m_toolBar = nullptr;
    QTableView* m_dbGrid1 = nullptr;
    QTableView* m_dbGrid2 = nullptr;
    QWidget* m_panel7 = nullptr;
    QFrame* m_panel5 = nullptr;
    QWidget* m_preview = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QList<QLabel*> m_statusPanels;
    QList<QWidget*> m_residentControls;
    QList<QLabel*> m_foreignerTexts;
    QList<QLabel*> m_permitTexts;  // the residence permit's title, pass number and issue count
    QLabel* m_image1 = nullptr;
    QLabel* m_image2 = nullptr;
    QLabel* m_imgForeigner = nullptr;
    QLabel* m_imgFhead = nullptr;
};
