/*
 * The query window: a left panel with an eight-button toolbar, a holder grid, a check grid for the
 * current holder and a drawing of the current card; an empty preview host on the right for
 * reports; and a five-panel status bar below. Five data objects share one RecordSource and are
 * reattached and reopened on every programmatic show. A scroll of the holder set relinks the check
 * set to that holder's card number, then IDSetAfterScroll refreshes the counts, fills the
 * resident, foreigner or permit card face and photo, and asks for a report refresh by signal. The
 * grids and data sets follow each other's current row, and wheel turns over the grids become
 * Up/Down key presses.
 */
#include "TFreport.h"

#include "ui/TextFit.h"
#include "ui/WindowStacking.h"
#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Clock.h"
#include "Gbk.h"
#include "PhotoBackdrop.h"
#include "PhotoBlob.h"
#include "TFDlgSee.h"
#include "ui/TextFit.h"
#include "ui/WindowStacking.h"

namespace {

// These marks are appended to the sorted column's title; DBGrid1TitleClick reads them back to
// decide the next direction.
const QString AscendingMark = QStringLiteral("△");
const QString DescendingMark = QStringLiteral("▽");
// The card drawing's size in pixels, and the photo boxes of the resident and foreigner layouts,
// which showPhoto scales into.
const QSize CardSize(315, 197);
const QSize ResidentPhotoBox(92, 114);
const QSize ForeignerPhotoBox(102, 126);

// The holder grid paints every cell in its row colour, the current row included.
class RowColourDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Clearing the selected state makes the current row keep the colour the model gives it,
        // instead of the selection highlight.
        option->state &= ~QStyle::State_Selected;
    }
};

QString dotted(const QString& date)
{
    // Expects "yyyy-MM-dd" text and keeps characters 0–3, 5–6 and 8–9 joined by dots; a shorter
    // text leaves empty pieces around the dots.
    return date.mid(0, 4) + u'.' + date.mid(5, 2) + u'.' + date.mid(8, 2);
}

// Stands in for the card face's line splitting until the program sets it.
QStringList plainLines(const QString& address)
{
    // Cuts the address into pieces of 11 characters; a 25-character address gives pieces of 11, 11
    // and 3.
    QStringList lines;
    for (qsizetype at = 0; at < address.size(); at += 11)
        lines.append(address.mid(at, 11));
    return lines;
}

QPixmap blankCard(bool foreigner)
{
    // A transparent fill lets the rounded corners show the silver panel behind; the foreigner card
    // uses the purple gradient, and the resident card the blue one.
    QPixmap pm(CardSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, CardSize.width(), CardSize.height());
    g.setColorAt(0, foreigner ? QColor(236, 226, 240) : QColor(232, 240, 246));
    g.setColorAt(1, foreigner ? QColor(214, 200, 226) : QColor(206, 224, 236));
    p.setBrush(g);
    p.setPen(QColor(160, 160, 160));
    p.drawRoundedRect(QRectF(0.5, 0.5, CardSize.width() - 1, CardSize.height() - 1), 12, 12);
    if (foreigner) {
        // printed captions of the foreigner's card, above each value line
        QFont f(QStringLiteral("微软雅黑"));
        f.setPixelSize(7);
        p.setFont(f);
        p.setPen(QColor(90, 60, 110));
        const struct {
            int x, y;
            const char16_t* text;
        } captions[] = {
            {28, 11, u"姓名/Name"},         {120, 64, u"出生日期/Date of Birth"},      {28, 64, u"性别/Sex"},
            {28, 88, u"国籍/Nationality"},  {28, 116, u"有效期限/Period of Validity"}, {28, 143, u"签发机关/Authority"},
            {28, 171, u"证件号码/Card No."}};
        for (const auto& c : captions)
            p.drawText(c.x, c.y, QString::fromUtf16(c.text));
    }
    return pm;
}

QPixmap samplePortrait()
{
    // A grey figure at the resident photo size; it shows until showPhoto replaces it or hides the
    // label.
    QPixmap pm(ResidentPhotoBox);
    pm.fill(QColor(220, 220, 220));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(170, 170, 170));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(28, 18, 36, 44));
    p.drawEllipse(QRect(10, 70, 72, 70));
    return pm;
}

QLabel* placedLabel(QWidget* parent, const char* name, const QString& text, const QRect& where)
{
    auto* l = new QLabel(text, parent);
    // A null name leaves the label without an object name, so findChild cannot reach the caption
    // labels created that way.
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(where);
    return l;
}

QString gbkCall(const QString& number, const std::function<QByteArray(const QByteArray&)>& f)
{
    // The number goes to the byte-based function as GBK, and its GBK result comes back as Unicode.
    return Gbk::toUnicode(f(Gbk::fromUnicode(number)));
}

}  // namespace

TFreport::TFreport(const RecordSource& main, QWidget* parent) : QDialog(parent), m_main(main)
{
    setObjectName(QStringLiteral("TFreport"));
    setWindowTitle(QStringLiteral("数据查询"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    // The holder set is capped at HolderRowCap rows.
    m_idSet = new QueryDataSet(QStringLiteral("IDSet"), this);
    m_idSet->setMaxRows(HolderRowCap);
    m_timeSet = new QueryDataSet(QStringLiteral("TimeSet"), this);
    // These queries are built for an empty card number; linkTimeSet and OpenPicQry set the real
    // number before each open.
    m_timeSet->setQuery(RecordQuery::checksOf(QString()));
    m_adoQuery1 = new CountQuery(QStringLiteral("ADOQuery1"), this);
    m_adoQuery1->setCount(RecordCount::Checks);
    m_picQry = new QueryDataSet(QStringLiteral("PicQry"), this);
    m_picQry->setQuery(RecordQuery::photoOf(QString()));
    m_qout = new QueryDataSet(QStringLiteral("Qout"), this);
    // Every set is attached to the main source here; FormShow reattaches them on each show,
    // replacing any other source.
    attachAll(m_main);

    auto col = [](const char* field, const char16_t* title, int width) {
        return DataSetGridModel::Column{QString::fromLatin1(field), QString::fromUtf16(title), width};
    };
    m_holderModel = new DataSetGridModel(
        m_idSet,
        {col("Name", u"姓名", 121), col("englishName", u"英文姓名", 120), col("IDCardNum", u"公民身份号码", 114),
         col("sex", u"性别", 26), col("Folk", u"民族", 54), col("BirthDay", u"出生", 61), col("Address", u"住址", 144),
         col("NewAddress", u"新住址", 134), col("IssueOrgan", u"签发机关", 111),
         col("AvailabilityBegin", u"有效期始", 63), col("AvailabilityEnd", u"有效期止", 63),
         col("ControlNum", u"控制数据", 66), col("nation", u"国籍", 66)},
        this);
    // Row colours are on for the holder grid only; RowColourDelegate keeps them visible on the
    // current row.
    m_holderModel->setRowColours(true);
    m_checkModel = new DataSetGridModel(
        m_timeSet,
        {col("IDCardNum", u"公民身份号码", 160), col("CardTime", u"验证时间", 160), col("Station", u"站名", 100)},
        this);

    // Layout: left panel (toolbar, holder grid, check grid, card picture) | report preview; status bar.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    outer->addWidget(split, 1);

    auto* left = new QWidget(split);
    left->setObjectName(QStringLiteral("Panel1"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    buildToolBar(left);
    leftLayout->addWidget(m_toolBar);
    // All eight buttons show: the panel is never narrower than the toolbar needs, so no button
    // goes behind the toolbar's extension arrow.
    left->setMinimumWidth(m_toolBar->sizeHint().width());
    auto* leftSplit = new QSplitter(Qt::Vertical, left);
    leftLayout->addWidget(leftSplit, 1);

    m_dbGrid1 = makeGrid("DBGrid1", m_holderModel);
    // The delegate is parented to the grid, so it is deleted along with the grid.
    m_dbGrid1->setItemDelegate(new RowColourDelegate(m_dbGrid1));
    QPalette cream = m_dbGrid1->palette();
    cream.setColor(QPalette::Base, QColor(255, 251, 240));
    m_dbGrid1->setPalette(cream);
    QFont titleFont(QStringLiteral("宋体"));
    titleFont.setPixelSize(12);
    m_dbGrid1->horizontalHeader()->setFont(titleFont);
    m_dbGrid1->horizontalHeader()->setSectionsClickable(true);
    connect(m_dbGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { DBGrid1TitleClick(section); });
    // A click only asks for a report refresh; the move to a new row reaches the data set through
    // syncGridToDataSet.
    connect(m_dbGrid1, &QTableView::clicked, this, [this] { DBGrid1CellClick(); });
    m_dbGrid2 = makeGrid("DBGrid2", m_checkModel);
    // The counter's name only says something where several counters' checks show (the central view).
    m_dbGrid2->setColumnHidden(StationColumn, true);
    leftSplit->addWidget(m_dbGrid1);
    leftSplit->addWidget(m_dbGrid2);

    m_panel7 = new QWidget(leftSplit);
    m_panel7->setObjectName(QStringLiteral("Panel7"));
    // Panel7 is never shorter than the card, so the card is not cut off vertically. Its event
    // filter recentres the card on every resize.
    m_panel7->setMinimumHeight(CardSize.height());
    m_panel7->installEventFilter(this);
    leftSplit->addWidget(m_panel7);
    leftSplit->setStretchFactor(0, 1);
    // Initial heights for the holder grid, the check grid and the card panel; stretch factor 1
    // gives extra height to the holder grid.
    leftSplit->setSizes({400, 99, 197});
    buildCardPanel();

    // The reports room puts its toolbar and preview here.
    m_preview = new QWidget(split);
    m_preview->setObjectName(QStringLiteral("frxPreview1"));
    split->addWidget(left);
    split->addWidget(m_preview);
    split->setStretchFactor(1, 1);
    split->setSizes({327, 700});

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setToolTip(QStringLiteral("初次编号户口所在地行政区号代码"));
    m_statusBar->setSizeGripEnabled(false);
    // Panel widths from left to right: panel 0 gets the region text, 1 the holder count, 2 the
    // current holder's check count, 3 the total check count.
    const int widths[] = {410, 130, 130, 130, 50};
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(m_statusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(widths[i]);
        m_statusBar->addWidget(panel);
        m_statusPanels.append(panel);
    }
    outer->addWidget(m_statusBar);

    // The criteria dialog is parented to this window's parent when there is one, and to this
    // window otherwise.
    m_dlgSee = new TFDlgSee(parent ? parent : this);

    // The check list follows the holder list like a detail of its master, before the row handler runs.
    connect(m_idSet, &QueryDataSet::afterScroll, this, [this] {
        linkTimeSet();
        IDSetAfterScroll();
    });
    // Each time the check set reports a scroll, status panels 2 and 3 refresh.
    connect(m_timeSet, &QueryDataSet::afterScroll, this, [this] { TimeSetAfterPost(); });
    // Two-way link: a grid's current row moves its set, and a set's scroll moves its grid.
    syncGridToDataSet(m_dbGrid1, m_idSet);
    syncGridToDataSet(m_dbGrid2, m_timeSet);

    // FormCreate only sets the base query; the sets open on the first programmatic show.
    FormCreate();
}

void TFreport::buildToolBar(QWidget* host)
{
    m_toolBar = new QToolBar(host);
    m_toolBar->setObjectName(QStringLiteral("ToolBar2"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(24, 24));
    const struct {
        const char* name;
        const char16_t* caption;
        const char16_t* hint;
        QStyle::StandardPixmap icon;
        // Each entry names its handler as a member pointer; the lambda below captures a copy of it
        // for each button.
        void (TFreport::*handler)();
    } buttons[] = {
        {"ToolButton7", u"查询", u"输入查询条件，进行数据查询", QStyle::SP_FileDialogContentsView,
         &TFreport::ToolButton7Click},
        {"ToolButton8", u"全部", u"显示所有数据", QStyle::SP_BrowserReload, &TFreport::ToolButton8Click},
        {"ToolButton9", u"报表", u"刷新报表", QStyle::SP_FileDialogDetailedView, &TFreport::ToolButton9Click},
        {"ToolButton10", u"导出", u"数据导出，XML或者Excel文本CSV格式", QStyle::SP_DialogSaveButton,
         &TFreport::ToolButton10Click},
        {"ToolButton11", u"备份", u"将整个数据库备份", QStyle::SP_DriveHDIcon, &TFreport::ToolButton11Click},
        {"ToolButton12", u"查看", u"查看以前备份的数据", QStyle::SP_DirOpenIcon, &TFreport::ToolButton12Click},
        {"ToolButton13", u"缺省", u"恢复到当前数据库", QStyle::SP_DialogResetButton, &TFreport::ToolButton13Click},
        {"ToolButton14", u"照片", u"将人员jpg照片信息导出", QStyle::SP_FileIcon, &TFreport::ToolButton14Click},
    };
    for (const auto& b : buttons) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setText(QString::fromUtf16(b.caption));
        button->setToolTip(QString::fromUtf16(b.hint));
        // The icons come from the current style's standard pixmaps, so they follow the platform
        // style.
        button->setIcon(style()->standardIcon(b.icon));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(24, 24));
        const auto handler = b.handler;
        connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        m_toolBar->addWidget(button);
    }
}

void TFreport::buildCardPanel()
{
    m_panel5 = new QFrame(m_panel7);
    m_panel5->setObjectName(QStringLiteral("Panel5"));
    m_panel5->setFixedSize(CardSize);
    // The silver fill shows around the card pictures and behind the card number label.
    m_panel5->setAutoFillBackground(true);
    QPalette silver = m_panel5->palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    m_panel5->setPalette(silver);
    const QRect whole(QPoint(0, 0), CardSize);

    // Image1 is the whole-card background; Image2 is the photo box at (201, 30), which holds the
    // sample portrait until a holder is shown.
    m_image1 = placedLabel(m_panel5, "Image1", {}, whole);
    m_image1->setPixmap(blankCard(false));
    m_image1->setScaledContents(true);
    m_image2 = placedLabel(m_panel5, "Image2", {}, QRect(QPoint(201, 30), ResidentPhotoBox));
    m_image2->setAlignment(Qt::AlignCenter);
    m_image2->setPixmap(samplePortrait());
    // Everything in m_residentControls is hidden for the foreigner layout; setResidentVisible
    // toggles it all at once.
    m_residentControls = {m_image1, m_image2};

    const QString teal = QStringLiteral("color: rgb(0,128,128);");
    const struct {
        const char16_t* text;
        int x, y;
    } captions[] = {{u"姓名", 22, 29}, {u"性别", 22, 55}, {u"民族", 96, 55}, {u"出生", 22, 80}, {u"住址", 22, 104}};
    for (const auto& c : captions) {
        QLabel* l = placedLabel(m_panel5, nullptr, QString::fromUtf16(c.text), QRect(c.x, c.y, 30, 16));
        l->setStyleSheet(teal);
        m_residentControls.append(l);
    }
    QLabel* numberCaption = placedLabel(m_panel5, nullptr, QStringLiteral("公民身份号码"), QRect(32, 160, 92, 16));
    QFont small = numberCaption->font();
    small.setPixelSize(14);
    numberCaption->setFont(small);
    numberCaption->setStyleSheet(teal);
    m_residentControls.append(numberCaption);

    const struct {
        const char* name;
        QRect where;
    } values[] = {{"sName", {53, 29, 140, 16}},     {"sSex", {53, 55, 40, 16}},
                  {"sFolk", {128, 55, 70, 16}},     {"sBirthday", {53, 80, 140, 16}},
                  {"sAddress", {53, 104, 148, 54}}, {"sIDNumber", {128, 160, 180, 18}}};
    for (const auto& v : values)
        m_residentControls.append(placedLabel(m_panel5, v.name, {}, v.where));
    // findChild looks labels up by the object names given just above, so the names must match.
    auto* address = m_panel5->findChild<QLabel*>(QStringLiteral("sAddress"));
    address->setWordWrap(true);
    address->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont numberFont(QStringLiteral("华文细黑"));
    numberFont.setPixelSize(14);
    m_panel5->findChild<QLabel*>(QStringLiteral("sIDNumber"))->setFont(numberFont);
    // The photo is raised above the value labels created after it, so none of them covers it.
    m_image2->raise();

    // The foreigner widgets are created after the resident ones, so they lie on top when shown.
    m_imgForeigner = placedLabel(m_panel5, "imgForeigner", {}, whole);
    m_imgForeigner->setPixmap(blankCard(true));
    m_imgForeigner->setScaledContents(true);
    m_imgFhead = placedLabel(m_panel5, "ImgFhead", {}, QRect(QPoint(205, 15), ForeignerPhotoBox));
    m_imgFhead->setScaledContents(true);
    QFont bold(QStringLiteral("微软雅黑"));
    bold.setPixelSize(11);
    bold.setBold(true);
    const struct {
        const char* name;
        int x, y;
    } texts[] = {{"lblFenglishName", 28, 13}, {"lblFchineseName", 28, 30}, {"lblFSex", 28, 66},
                 {"lblFBirth", 97, 64},       {"lblFNational", 28, 90},    {"lblFValidyDate", 28, 118},
                 {"lblFissueOrg", 28, 145},   {"lblFCardNo", 28, 173}};
    for (const auto& t : texts) {
        // The English name runs over the photo's top edge, as on the card itself.
        const int width = qstrcmp(t.name, "lblFenglishName") == 0 ? CardSize.width() - t.x - 8 : 175;
        // A long country name goes on over a second line, down to the next text.
        const bool nationality = qstrcmp(t.name, "lblFNational") == 0;
        // A height of 27 fits two lines of 11-pixel bold text for the nationality; the others get
        // one 15-pixel line.
        QLabel* l = placedLabel(m_panel5, t.name, {}, QRect(t.x, t.y, width, nationality ? 27 : 15));
        l->setWordWrap(nationality);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setFont(bold);
        m_foreignerTexts.append(l);
    }
    // The residence permit: the resident layout, and along its top edge the permit's title, pass
    // number and issue count.
    QFont permitFont(QStringLiteral("微软雅黑"));
    permitFont.setPixelSize(11);
    permitFont.setBold(true);
    const struct {
        const char* name;
        QRect where;
    } permitTexts[] = {
        {"sPermitTitle", {22, 8, 100, 16}}, {"sPassNum", {124, 8, 112, 16}}, {"sIssueCount", {238, 8, 72, 16}}};
    for (const auto& t : permitTexts) {
        QLabel* l = placedLabel(m_panel5, t.name, {}, t.where);
        l->setFont(permitFont);
        l->setStyleSheet(teal);
        // The permit texts stay hidden until showPermitTexts(true) is called for a row whose
        // CardType is "J".
        l->hide();
        m_permitTexts.append(l);
    }
    QLabel* cardNo = m_panel5->findChild<QLabel*>(QStringLiteral("lblFCardNo"));
    // Autofill with the silver palette gives the card number an opaque silver background over the
    // card picture.
    cardNo->setAutoFillBackground(true);
    cardNo->setPalette(silver);
    // The panel starts in the resident layout.
    setForeignerVisible(false);
}

// The width is the larger of the longest sample value in the grid font and the title in the header
// font, plus 12. A field missing from the sample table looks up an empty string of width 0, so its
// title decides the width.
int TFreport::neededColumnWidth(const QTableView* grid, const DataSetGridModel::Column& column)
{
    // The longest realistic value of each field, as the grid shows it.
    static const QHash<QString, QString> longest{
        {QStringLiteral("Name"), QStringLiteral("买买提江·阿不都热合曼·艾合买提")},
        {QStringLiteral("englishName"), QStringLiteral("WOLFESCHLEGELSTEINHAUSEN, MAXIMILIANO WW")},
        {QStringLiteral("IDCardNum"), QStringLiteral("440883200008080808")},
        {QStringLiteral("sex"), QStringLiteral("女")},
        {QStringLiteral("Folk"), QStringLiteral("柯尔克孜")},
        {QStringLiteral("BirthDay"), QStringLiteral("2008-08-08")},
        {QStringLiteral("Address"),
         QStringLiteral("新疆维吾尔自治区伊犁哈萨克自治州察布查尔锡伯自治县孙扎齐牛录镇团结路一二三号")},
        {QStringLiteral("NewAddress"), QStringLiteral("广西壮族自治区防城港市东兴市东兴镇北仑大道一百二十八号")},
        {QStringLiteral("IssueOrgan"), QStringLiteral("新疆维吾尔自治区伊犁哈萨克自治州公安局")},
        {QStringLiteral("AvailabilityBegin"), QStringLiteral("2008-08-08")},
        {QStringLiteral("AvailabilityEnd"), QStringLiteral("2028-08-08")},
        {QStringLiteral("ControlNum"), QStringLiteral("0808080808")},
        {QStringLiteral("nation"), QStringLiteral("圣赫勒拿、阿森松和特里斯坦-达库尼亚群岛/SHN")},
        {QStringLiteral("CardTime"), QStringLiteral("2008-08-08 08:08:08")},
    };
    // The cell's own margins and the grid line; the title's sort arrow room.
    constexpr int CellPadding = 12;
    const int value = QFontMetrics(grid->font()).horizontalAdvance(longest.value(column.field));
    const int title = QFontMetrics(grid->horizontalHeader()->font()).horizontalAdvance(column.title);
    return std::max(value, title) + CellPadding;
}

QTableView* TFreport::makeGrid(const char* name, DataSetGridModel* model)
{
    auto* grid = new QTableView(this);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSortingEnabled(false);
    grid->verticalHeader()->setDefaultSectionSize(18);
    for (int i = 0; i < model->columns().size(); ++i) {
        const DataSetGridModel::Column& c = model->columns().at(i);
        // The designed width is a floor: for sex, 26 pixels is kept only if neither "女" nor "性别"
        // plus padding needs more.
        grid->setColumnWidth(i, std::max(c.width, neededColumnWidth(grid, c)));
    }
    // The viewport gets the filter too, because wheel events arrive at the viewport, and
    // ApplicationEvents1Message checks both.
    grid->viewport()->installEventFilter(this);
    return grid;
}

void TFreport::syncGridToDataSet(QTableView* grid, QueryDataSet* dataSet)
{
    // Only a valid current index moves the data set; clearing the grid's current index leaves the
    // set where it is.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, dataSet,
            [dataSet](const QModelIndex& current) {
                if (current.isValid())
                    dataSet->setCurrentRow(current.row());
            });
    connect(dataSet, &QueryDataSet::afterScroll, grid, [grid, dataSet] {
        const int row = dataSet->currentRow();
        // The inequality check stops the two connections from feeding each other. The grid keeps
        // its current column, or uses 0 when it has none.
        if (row >= 0 && grid->currentIndex().row() != row)
            grid->setCurrentIndex(grid->model()->index(row, std::max(grid->currentIndex().column(), 0)));
    });
}

QString TFreport::statusText(int panel) const
{
    // A panel number outside 0–4 gives an empty string.
    return panel >= 0 && panel < m_statusPanels.size() ? m_statusPanels.at(panel)->text() : QString();
}

void TFreport::setRareFont(const QString& family)
{
    // An empty or uninstalled family leaves every font alone. Otherwise only the holder grid and
    // the name, ethnic group and address labels change.
    if (family.isEmpty() || !QFontDatabase::families().contains(family))
        return;
    QFont cells = m_dbGrid1->font();
    cells.setFamily(family);
    m_dbGrid1->setFont(cells);
    for (const char* name : {"sName", "sFolk", "sAddress"}) {
        QLabel* l = m_panel5->findChild<QLabel*>(QString::fromLatin1(name));
        QFont f = l->font();
        f.setFamily(family);
        l->setFont(f);
    }
}

void TFreport::attachAll(const RecordSource& source)
{
    m_idSet->attach(source);
    m_timeSet->attach(source);
    m_adoQuery1->attach(source);
    m_qout->attach(source);
    m_picQry->attach(source);
}

void TFreport::openOrReport(QueryDataSet* dataSet)
{
    QString error;
    // The error surfaces through generalError; callers get no return value and carry on either
    // way.
    if (!dataSet->open(&error))
        emit generalError(error);
}

void TFreport::openOrReport(CountQuery* query)
{
    QString error;
    if (!query->open(&error))
        emit generalError(error);
}

void TFreport::FormCreate()
{
    // The card-face artwork and the report template are the reports room's part of creation.
    m_baseQuery = RecordQuery::holders();
    // The set is closed before its query is replaced; the sort column goes back to 0.
    m_idSet->close();
    m_idSet->setQuery(m_baseQuery);
    m_sortColumn = 0;
}

void TFreport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // As in the criteria dialog's opener, only programmatic shows reload; restoring a minimised
    // window does not.
    if (!event->spontaneous())
        FormShow();
}

void TFreport::FormShow()
{
    // Every set is closed and reattached to m_main, so whatever source they held before is
    // dropped. PicQry and Qout stay closed here; PicQry reopens for each photo.
    m_idSet->close();
    m_timeSet->close();
    m_adoQuery1->close();
    m_qout->close();
    m_picQry->close();
    attachAll(m_main);

    // Filters are cleared before opening, so the full holder and check lists show.
    m_idSet->setFilterText(QString());
    m_idSet->setFiltered(false);
    openOrReport(m_idSet);
    m_timeSet->setFilterText(QString());
    m_timeSet->setFiltered(false);
    openOrReport(m_timeSet);
    openOrReport(m_adoQuery1);

    // Enables the backup button and disables the "缺省" button, the state for the main database.
    findChild<QToolButton*>(QStringLiteral("ToolButton11"))->setEnabled(true);
    findChild<QToolButton*>(QStringLiteral("ToolButton13"))->setEnabled(false);

    // The foreigner texts are emptied and the resident layout shows until a row scroll fills the
    // card.
    for (QLabel* l : m_foreignerTexts)
        l->clear();
    setForeignerVisible(false);
    RequestReportRefresh();
    emit shownAnew();
}

void TFreport::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Each activation reruns the row handler, which does nothing while the window is inactive
    // unless printing is automatic.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TFreport::FormActivate()
{
    IDSetAfterScroll();
}

void TFreport::setForeignerVisible(bool visible)
{
    for (QLabel* l : m_foreignerTexts)
        l->setVisible(visible);
    m_imgForeigner->setVisible(visible);
    m_imgFhead->setVisible(visible);
}

void TFreport::setResidentVisible(bool visible)
{
    for (QWidget* w : m_residentControls)
        w->setVisible(visible);
}

void TFreport::linkTimeSet()
{
    // The current holder's card number drives the check set. It is reopened only if already open,
    // so before FormShow opens it nothing opens here.
    m_timeSet->setCardNum(m_idSet->value(QStringLiteral("IDCardNum")).toString());
    if (m_timeSet->isOpen())
        openOrReport(m_timeSet);
}

void TFreport::ShowCounts()
{
    // The counter is switched to holders for panel 1, then switched back to checks and reopened,
    // so TimeSetAfterPost's read of tNum gets the check total.
    m_adoQuery1->setCount(RecordCount::Holders);
    openOrReport(m_adoQuery1);
    m_statusPanels[1]->setText(QStringLiteral("身份证数：") + QString::number(m_adoQuery1->tNum()));
    m_adoQuery1->setCount(RecordCount::Checks);
    openOrReport(m_adoQuery1);
}

void TFreport::IDSetAfterScroll()
{
    // Goes on only while active with no photo export running, or while inactive with automatic
    // printing on.
    if (isActiveWindow()) {
        if (m_photoExportRunning)
            return;
    } else if (!m_autoPrinting) {
        return;
    }

    ShowCounts();

    // An empty list clears the resident values and hides the permit texts and photo; no report
    // refresh is requested and m_lastScrollTime stays as it was.
    if (m_idSet->recordCount() == 0) {
        for (const char* name : {"sName", "sSex", "sFolk", "sBirthday", "sAddress", "sIDNumber"})
            m_panel5->findChild<QLabel*>(QString::fromLatin1(name))->clear();
        showPermitTexts(false);
        m_image2->hide();
        return;
    }
    // The data set is read-only, so it is always simply browsing.
    if (!m_idSet->value(QStringLiteral("englishName")).toString().trimmed().isEmpty())
        showForeigner();
    else
        showResident();
    // CardType "J" adds the permit texts along the top of whichever layout was just shown.
    showPermitTexts(fieldText("CardType") == QStringLiteral("J"));
    RequestReportRefresh();
    // Records when a row was last fully shown.
    m_lastScrollTime = Clock::current().now();
}

QString TFreport::fieldText(const char* field) const
{
    return m_idSet->value(QString::fromLatin1(field)).toString();
}

void TFreport::setLabelText(const char* label, const QString& text)
{
    QLabel* l = m_panel5->findChild<QLabel*>(QString::fromLatin1(label));
    l->setText(text);
    TextFit::fitShownText(l, text);  // whole with this machine's fonts: a long text shown smaller
}

void TFreport::showForeigner()
{
    setForeignerVisible(true);
    setResidentVisible(false);
    setLabelText("lblFchineseName", fieldText("Name"));
    setLabelText("lblFenglishName", fieldText("englishName"));
    setLabelText("lblFSex", fieldText("sex"));
    setLabelText("lblFNational", fieldText("nation"));
    setLabelText("lblFCardNo", fieldText("IDCardNum"));
    setLabelText("lblFissueOrg", fieldText("IssueOrgan"));
    setLabelText("lblFBirth", dotted(fieldText("BirthDay")));
    // An end of "长期" is kept as written, otherwise both ends are dotted: "yyyy-MM-dd" begin and
    // end give "yyyy.MM.dd-yyyy.MM.dd".
    const QString end = fieldText("AvailabilityEnd");
    setLabelText("lblFValidyDate",
                 dotted(fieldText("AvailabilityBegin")) + u'-' + (end == QStringLiteral("长期") ? end : dotted(end)));
    // Panel 0 is cleared, so a foreigner's number gets no region text.
    m_statusPanels[0]->clear();
    showPhoto(m_imgFhead, ForeignerPhotoBox, false);
}

void TFreport::showResident()
{
    setResidentVisible(true);
    setForeignerVisible(false);
    setLabelText("sName", fieldText("Name"));
    setLabelText("sSex", fieldText("sex"));
    setLabelText("sFolk", fieldText("Folk"));
    // Characters 0–3, 5–6 and 8–9 of the stored birth date are taken by position and joined with
    // 年, 月 and 日.
    const QString birth = fieldText("BirthDay");
    setLabelText("sBirthday", birth.mid(0, 4) + QStringLiteral("年") + birth.mid(5, 2) + QStringLiteral("月") +
                                  birth.mid(8, 2) + QStringLiteral("日"));
    const QString address = fieldText("Address");
    // m_splitAddress decides the line breaks when set; otherwise the address is cut into
    // 11-character pieces. The lines are joined with newlines for the word-wrapped label.
    setLabelText("sAddress", (m_splitAddress ? m_splitAddress(address) : plainLines(address)).join(u'\n'));
    const QString number = fieldText("IDCardNum");
    setLabelText("sIDNumber", number);
    // The resident photo keeps its aspect ratio inside its box; the foreigner photo is stretched
    // to fill its box.
    showPhoto(m_image2, ResidentPhotoBox, true);
    if (!number.isEmpty()) {
        // Without a region table, a lookup that always returns nullopt is passed in.
        const CardNumber::RegionLookup lookup =
            m_regionLookup ? m_regionLookup : [](const QByteArray&) { return std::optional<QByteArray>(); };
        // Panel 0 gets the caption, then the region text, then the check text, both computed on
        // the GBK bytes of the number.
        m_statusPanels[0]->setText(
            QStringLiteral("初次编号户口所在地：") +
            gbkCall(number, [&](const QByteArray& n) { return CardNumber::RegionOfFirstRegistration(n, lookup); }) +
            gbkCall(number, [](const QByteArray& n) { return CardNumber::CardNumberCheckText(n); }));
    }
}

void TFreport::showPermitTexts(bool permit)
{
    for (QLabel* l : m_permitTexts)
        l->setVisible(permit);
    if (!permit)
        return;
    // The title is fixed; the pass number and issue count come from the current holder row.
    setLabelText("sPermitTitle", QStringLiteral("港澳台居民居住证"));
    setLabelText("sPassNum", QStringLiteral("通行证号码 ") + fieldText("PassNum"));
    setLabelText("sIssueCount", QStringLiteral("签发次数 ") + fieldText("IssueCount"));
}

void TFreport::showPhoto(QLabel* target, const QSize& box, bool keepAspect)
{
    const QString number = m_idSet->value(QStringLiteral("IDCardNum")).toString();
    // PicQry is reopened on every call for the current holder's number.
    OpenPicQry(number);
    // No row (a number stored as bytes that are no UTF-8 is not found by its text, or the holder
    // is gone): the control hides rather than keep the previous holder's photo beside this one.
    if (m_picQry->recordCount() == 0) {
        target->hide();
        return;
    }
    PhotoBlob::Kind kind = PhotoBlob::Kind::None;
    const QImage image = PhotoBlob::decode(m_picQry->value(QStringLiteral("Photo")).toByteArray(), &kind);
    const bool bitmap = kind == PhotoBlob::Kind::Bitmap;
    if (image.isNull()) {
        // no picture, or one that does not decode: the photo control hides
        target->hide();
        return;
    }
    // a bitmap's backdrop is see-through, as on the main window; a JPEG shows as it is
    const QPixmap pm = QPixmap::fromImage(bitmap ? PhotoBackdrop::cleared(image) : image);
    // With keepAspect the photo fits inside the box; without it, the photo fills the box exactly.
    target->setPixmap(
        pm.scaled(box, keepAspect ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    target->show();
}

void TFreport::OpenPicQry(const QString& cardNumber)
{
    // The set is closed before the number changes, so the next open queries the new number.
    m_picQry->close();
    m_picQry->setCardNum(cardNumber);
    openOrReport(m_picQry);
}

void TFreport::TimeSetAfterPost()
{
    // Panel 2 shows the current holder's check rows; panel 3 shows the total, read after reopening
    // the counter.
    m_statusPanels[2]->setText(QStringLiteral("当前验证次数：") + QString::number(m_timeSet->recordCount()));
    m_adoQuery1->close();
    openOrReport(m_adoQuery1);
    m_statusPanels[3]->setText(QStringLiteral("验证总次数：") + QString::number(m_adoQuery1->tNum()));
}

void TFreport::DBGrid1TitleClick(int column)
{
    // Clicks outside the model's columns are ignored.
    if (column < 0 || column >= m_holderModel->columns().size())
        return;
    // Only the title of m_sortColumn carries a mark, and the direction flips whichever column is
    // clicked. Example: column 2 is marked △ and column 4 is clicked, so column 2 loses its mark
    // and column 4 sorts descending with ▽.
    const QString marked = m_holderModel->title(m_sortColumn);
    const QString field = m_holderModel->columns().at(column).field;
    bool descending = false;
    QString mark;
    if (marked.contains(AscendingMark)) {
        m_holderModel->setTitle(m_sortColumn, marked.left(marked.indexOf(AscendingMark)));
        descending = true;
        mark = DescendingMark;
    } else {
        if (marked.contains(DescendingMark))
            m_holderModel->setTitle(m_sortColumn, marked.left(marked.indexOf(DescendingMark)));
        mark = AscendingMark;
    }
    m_sortColumn = column;
    // The old mark was removed first, so a repeat click on the same column appends to an unmarked
    // title.
    m_holderModel->setTitle(column, m_holderModel->title(column) + mark);

    m_idSet->close();
    m_idSet->setQuery(RecordQuery::holdersSorted(field, descending));
    // These two attempts open without reporting errors; only the final fallback reports one.
    bool opened = m_idSet->open();
    if (!opened) {
        // a file without the name keys (a backup of an older version) sorts by the field itself
        m_idSet->close();
        m_idSet->setQuery(RecordQuery::holdersSorted(field, descending, false));
        opened = m_idSet->open();
    }
    if (!opened) {
        // a failing sort falls back to the unsorted list
        m_idSet->close();
        m_idSet->setQuery(m_baseQuery);
        openOrReport(m_idSet);
    }
}

void TFreport::DBGrid1CellClick()
{
    RequestReportRefresh();
}

void TFreport::ToolButton7Click()
{
    WindowStacking::setTopmost(this, false);  // in place: the window keeps its native window and place
    // A rejected dialog leaves the current filters and list untouched.
    if (m_dlgSee->exec() != QDialog::Accepted)
        return;
    ApplyCriteria(m_dlgSee->criteria());
}

void TFreport::ApplyCriteria(const QueryCriteria& criteria)
{
    // Both filters are cleared first, so new criteria replace an earlier query instead of
    // narrowing it.
    m_idSet->setFilterText(QString());
    m_idSet->setFiltered(false);
    m_timeSet->setFilterText(QString());
    m_timeSet->setFiltered(false);

    QString error;
    if (criteria.byCheckTime) {
        // The check-time filter applies only when ticked; the holder filter applies only when its
        // text is non-empty. A failure is reported but does not stop the other filter.
        m_timeSet->setFilterText(criteria.checkTimeFilter());
        if (!m_timeSet->setFiltered(true, &error))
            emit generalError(error);
    }
    m_idSet->setFilterText(criteria.holderFilter());
    if (!m_idSet->filterText().isEmpty() && !m_idSet->setFiltered(true, &error))
        emit generalError(error);
}

void TFreport::ToolButton8Click()
{
    m_idSet->close();
    // The base query is rebuilt, which drops any sort; filters are turned off and both sets
    // reopen.
    m_baseQuery = RecordQuery::holders();
    m_idSet->setQuery(m_baseQuery);
    m_idSet->setFiltered(false);
    m_idSet->setFilterText(QString());
    openOrReport(m_idSet);

    m_timeSet->close();
    m_timeSet->setFiltered(false);
    m_timeSet->setFilterText(QString());
    openOrReport(m_timeSet);

    // The sort mark is stripped from the title but m_sortColumn is kept, so the next title click
    // sorts ascending.
    QString title = m_holderModel->title(m_sortColumn);
    if (title.contains(DescendingMark))
        title = title.left(title.indexOf(DescendingMark));
    if (title.contains(AscendingMark))
        title = title.left(title.indexOf(AscendingMark));
    m_holderModel->setTitle(m_sortColumn, title);
}

void TFreport::ToolButton9Click()
{
    RequestReportRefresh();
}

void TFreport::RequestReportRefresh()
{
    // The report work is done by whatever is connected to this signal.
    emit reportRefreshRequested();
}

void TFreport::Panel7Resize()
{
    // Centres the card in Panel7; a Panel7 narrower than the card gives a negative x, and the card
    // overhangs both sides equally.
    m_panel5->move((m_panel7->width() - m_panel5->width()) / 2, (m_panel7->height() - m_panel5->height()) / 2);
}

void TFreport::RefreshAfterStore(const QByteArray& cardNumberGbk)
{
    // Converts the GBK number to Unicode and forwards it to the QString overload.
    RefreshAfterStore(Gbk::toUnicode(cardNumberGbk));
}

void TFreport::RefreshAfterStore(const QString& cardNumber)
{
    // A hidden window skips the reload; FormShow reloads everything on the next show.
    if (!isVisible())
        return;
    m_idSet->close();
    openOrReport(m_idSet);
    if (!m_timeSet->isOpen())
        openOrReport(m_timeSet);
    // After the reopen, the set is asked to locate the stored card number, so the holder just
    // stored can become current.
    m_idSet->locate(QStringLiteral("IDCardNum"), cardNumber);
}

bool TFreport::ApplicationEvents1Message(QObject* watched, QEvent* event)
{
    // Only wheel events are handled; every other event goes on to the base filter.
    if (event->type() != QEvent::Wheel)
        return false;
    QTableView* grid = nullptr;
    for (QTableView* g : {m_dbGrid1, m_dbGrid2}) {
        if (watched == g || watched == g->viewport())
            grid = g;
    }
    if (!grid)
        return false;
    // Example: a downward turn (negative y) posts a Key_Down press and release, so the grid moves
    // one row per wheel event instead of scrolling by pixels; the wheel event is consumed.
    const int key = static_cast<QWheelEvent*>(event)->angleDelta().y() < 0 ? Qt::Key_Down : Qt::Key_Up;
    QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    return true;
}

bool TFreport::eventFilter(QObject* watched, QEvent* event)
{
    // A Panel7 resize recentres the card; the event is not consumed and still reaches the wheel
    // check and the base filter.
    if (watched == m_panel7 && event->type() == QEvent::Resize)
        Panel7Resize();
    if (ApplicationEvents1Message(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}
