/*
 * Builds the main window's fixed layout in code. Every control is made a child of the window,
 * given an object name and placed by design coordinates in 96-dpi units through DpiScale, so other
 * code can find it by name. The constructor lays out the background, titles, the resident card
 * with its captions and read-only fields, the status line, the button row and the version labels.
 * It then adds the hidden foreigner card view, the target markers, the hidden card-number panel
 * and the permit fields, builds the popup menu and centres the window. label, edit and memo go
 * through place, which sets parent, name and scaled geometry. The groups that are later shown or
 * hidden are kept in residentView, foreignerLabels, markers and permitView.
 */
#include "MainWindowControls.h"

#include "Artwork.h"
#include "ProgramTitle.h"
#include "TargetMarker.h"
#include "ui/TextFit.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {
// setFamilies tries the names in order, so a machine without the first font falls back to the
// next.
const QStringList SongTi{QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")};
const QStringList Hei{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("SimHei")};
const QStringList Caiyun{QStringLiteral("华文彩云"), QStringLiteral("STCaiyun"), QStringLiteral("Noto Serif CJK SC")};
const QStringList OcrB{QStringLiteral("OCR B"), QStringLiteral("OCR-B"), QStringLiteral("Noto Sans Mono")};
// Flat buttons that sit on the desk like keys.
const QString ButtonStyle = QStringLiteral(

    "QPushButton[flat=\"true\"] { border: 1px solid rgba(20,60,80,110); border-radius: 4px;"
    " background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #fbfcfb, stop:1 #dfe7e5); color: #113344; }"
    "QPushButton[flat=\"true\"]:hover { background: #ffffff; border-color: #1f5f8b; }"
    "QPushButton[flat=\"true\"]:pressed { background: #cfdcd9; }"
    "QPushButton[flat=\"true\"]:disabled { color: #8a9898; border-color: rgba(20,60,80,50); }"
    "");
const QColor Teal(0x00, 0x80, 0x80);
const QColor Navy(0x00, 0x00, 0x80);
const QColor Ink(0x1a, 0x1a, 0x1a);

// A pixel size, not a point size, so text scales through DpiScale exactly as the geometry does.
QFont makeFont(const QStringList& families, int pixels, bool bold = false)
{
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void setColour(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    // Copies the palette and changes one role, so the widget's other colours stay as they were.
    QPalette pal = w->palette();
    pal.setColor(role, colour);
    w->setPalette(pal);
}
}  // namespace

MainWindowControls::MainWindowControls(QWidget& window, const DpiScale& scale) : m_window(window), m_scale(scale)
{
    m_window.setWindowTitle(ProgramTitle());
    m_window.setWindowIcon(QIcon(QPixmap::fromImage(Artwork::programIcon(32))));
    // 752 by 584 design units; at 144 pixels per inch this is 752*144/96 = 1128 by 584*144/96 =
    // 876 pixels.
    m_window.setFixedSize(m_scale(752), m_scale(584));
    m_window.setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The default font for every child that sets no font of its own.
    m_window.setFont(makeFont(SongTi, m_scale(12)));

    // Created first, so every sibling created after it is drawn above the background.
    auto* image3 = label("Image3", QString(), 0, 0, 752, 584);
    image3->setPixmap(QPixmap::fromImage(Artwork::background()));
    image3->setScaledContents(true);

    auto* image4 = label("Image4", QString(), 48, 8, 153, 166);
    image4->setPixmap(QPixmap::fromImage(Artwork::logo()));
    image4->setAlignment(Qt::AlignCenter);

    auto* title1 = label("Label15", QStringLiteral("中华人民共和国"), 320, 24, 420, 60);
    title1->setFont(makeFont(Hei, m_scale(48), true));
    auto* title2 = label("Label16", QStringLiteral("第二代居民身份证"), 232, 88, 520, 72);
    title2->setFont(makeFont(Hei, m_scale(64), true));
    // One character a line, as the word wrap of a narrow label gives it.
    auto* title3 =
        label("Label17", QStringLiteral("<p style=\"line-height:80%\">验<br>证<br>系<br>统</p>"), 100, 193, 60, 240);
    // Rich text makes the label read the line breaks and line-height style as markup instead of
    // showing them as literal text.
    title3->setTextFormat(Qt::RichText);
    title3->setFont(makeFont(Caiyun, m_scale(48)));
    title3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    for (QLabel* t : {title1, title2, title3}) {
        setColour(t, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    }

    // Created after the titles and before the fields, so the fields lie on top of the card
    // picture.
    auto* card = label("Image2", QString(), 289, 160, 415, 259);
    card->setPixmap(QPixmap::fromImage(Artwork::blankResidentCard()));
    card->setScaledContents(true);

    // Empty until a photo is set; scaled contents stretch the photo to the 102 by 126 box.
    auto* photo = label("Image1", QString(), 576, 208, 102, 126);
    photo->setScaledContents(true);

    const struct {
        const char* name;
        const char* text;
        int left, top;
        int width;
        int pixels;
    } captions[] = {
        {"Label1", "姓  名", 321, 194, 56, 15},   {"Label14", "性  别", 321, 226, 56, 15},
        {"Label8", "民  族", 421, 226, 52, 15},   {"Label10", "出  生", 321, 258, 56, 15},
        {"Label9", "住  址", 321, 292, 56, 15},   {"Label7", "公民身份号码", 321, 369, 120, 17},
        {"Label3", "签发机关", 289, 426, 52, 13}, {"Label5", "有效期起", 576, 426, 55, 13},
        {"Label2", "最新住址", 289, 447, 52, 13}, {"Label13", "有效期止", 576, 447, 55, 13},
    };
    for (const auto& c : captions) {
        // The label is 6 units taller than its font: a 15-pixel caption gets a 21-unit-high label.
        auto* l = label(c.name, QString::fromUtf8(c.text), c.left, c.top, c.width, c.pixels + 6);
        l->setFont(makeFont(Hei, m_scale(c.pixels), true));
        setColour(l, QPalette::WindowText, Teal);
    }

    auto* esName = edit("esName", 377, 188, 196, 24);
    esName->setFont(makeFont(SongTi, m_scale(19), true));
    edit("esSex", 377, 224, 40, 22);
    edit("esFolk", 473, 224, 100, 22);
    edit("esBirth", 378, 257, 195, 22);
    memo("esAddr", 377, 289, 198, 70);
    auto* esId = edit("esID", 441, 364, 250, 26);
    esId->setFont(makeFont(OcrB, m_scale(20)));
    for (const char* name : {"esIssue", "esBegin", "esEnd"}) {
        const bool issue = qstrcmp(name, "esIssue") == 0;
        // The name picks the place: esIssue goes to (341, 421) and is 230 wide; esBegin goes to
        // (631, 421) and esEnd to (631, 442), each 100 wide.
        auto* e = edit(name, issue ? 341 : 631, qstrcmp(name, "esEnd") == 0 ? 442 : 421, issue ? 230 : 100, 20);
        e->setFont(makeFont(SongTi, m_scale(14)));
        // Below the card: white boxes on the desk.
        setColour(e, QPalette::Base, Qt::white);
        e->setAutoFillBackground(true);
    }
    auto* newAddr = memo("esNewAddr", 341, 442, 230, 40);
    newAddr->setFont(makeFont(SongTi, m_scale(14)));
    {
        setColour(newAddr, QPalette::Base, Qt::white);
        // memo turned off the viewport's fill so the card shows through; here it is turned back
        // on, so this memo's white Base colour is painted.
        newAddr->viewport()->setAutoFillBackground(true);
    }

    auto* regionCaption = label("Label26", QStringLiteral("初次编号户口所在地行政区："), 321, 390, 160, 18);
    regionCaption->setFont(makeFont(Hei, m_scale(12), true));
    {
        setColour(regionCaption, QPalette::WindowText, Teal);
    }
    // Two lines of text, down to the card's lower edge (the boxes below it would cover more).
    auto* region = label("Label25", QString(), 479, 390, 201, 30);
    region->setWordWrap(true);
    region->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    region->setFont(makeFont(SongTi, m_scale(12)));

    // Centred on its own filled background, set apart from the card above it.
    auto* status = label("txtCard", QStringLiteral("请连接Quellry验证机具！"), 265, 491, 465, 16);
    status->setAlignment(Qt::AlignCenter);
    status->setAutoFillBackground(true);
    setColour(status, QPalette::Window, QColor(0xff, 0xfb, 0xf0));  // cream
    setColour(status, QPalette::WindowText, QColor(0x80, 0x20, 0x10));
    status->setFont(makeFont(Hei, m_scale(12), true));

    // Each button is 74 wide with its left edge 78 units after the last, which leaves 4-unit gaps;
    // the sixth button, at 655, ends at 729.
    auto* b1 = button("SpeedButton1", QStringLiteral("开始读卡"), 265);
    button("SpeedButton10", QStringLiteral("参数设置"), 343);
    button("SpeedButton3", QStringLiteral("设置目标"), 421);
    button("SpeedButton7", QStringLiteral("目标填充"), 499);
    button("SpeedButton6", QStringLiteral("数据查询"), 577);
    auto* b4 = button("SpeedButton4", QStringLiteral("退  出"), 655);
    // Only these two buttons are kept in members; the others are reached by object name.
    startButton = b1;
    exitButton = b4;
    // A borderless, transparent 3 by 3 unit square at (123, 46), inside the logo's area of 48..201
    // by 8..174.
    auto* b5 = new QPushButton(&m_window);
    b5->setObjectName(QStringLiteral("SpeedButton5"));
    b5->setFlat(true);
    b5->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    b5->setGeometry(m_scale.rect(123, 46, 3, 3));

    const struct {
        const char* name;
        const char* text;
        int left, top, width;
    } version[] = {{"Label23", "软件版本号：", 30, 436, 90},
                   {"Ver", "2017", 120, 436, 80},
                   {"Label24", "Build：", 30, 456, 90},
                   {"Build", "1.3.24.0", 120, 456, 80}};
    for (const auto& v : version) {
        auto* l = label(v.name, QString::fromUtf8(v.text), v.left, v.top, v.width, 18);
        l->setFont(makeFont(Hei, m_scale(12)));
        // The two captions are right-aligned, so they end where their values begin, at 120.
        if (qstrcmp(v.name, "Label23") == 0 || qstrcmp(v.name, "Label24") == 0)
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setColour(l, QPalette::WindowText, Navy);
    }
    auto* vendorPicture = label("Image5", QString(), 16, 518, 48, 48);
    vendorPicture->setPixmap(QPixmap::fromImage(Artwork::vendorPicture()));
    auto* vendorCn = label("Label18", QStringLiteral("奎睿信息技术有限公司"), 70, 522, 190, 20);
    vendorCn->setFont(makeFont(Hei, m_scale(14), true));
    auto* vendorEn = label("Label19", QStringLiteral("Quellry Information Technology Co., Ltd."), 70, 543, 190, 16);
    vendorEn->setFont(makeFont(Hei, m_scale(9)));
    for (QLabel* l : {vendorCn, vendorEn}) {
        setColour(l, QPalette::WindowText, QColor(0x33, 0x44, 0x55));
    }

    // The foreigner's card view, hidden until such a card is read.
    auto* image6 = label("Image6", QString(), 313, 192, 324, 204);
    // Scaled to 324 by 204 over the resident card's area.
    image6->setPixmap(QPixmap::fromImage(Artwork::blankForeignerCard()));
    image6->setScaledContents(true);
    const struct {
        const char* name;
        int left, top, width;
    } fLabels[] = {{"lblFenglishName", 341, 208, 290}, {"lblFchineseName", 341, 225, 180},
                   {"lblFSex", 341, 257, 60},          {"lblFBirth", 412, 257, 100},
                   {"lblFNational", 341, 281, 180},    {"lblFValidyDate", 341, 307, 180},
                   {"lblFissueOrg", 341, 334, 230},    {"lblFCardNo", 341, 360, 200}};
    for (const auto& f : fLabels) {
        // One line each: a second line of a long country name would run over the caption below it,
        // so such a name is shown smaller instead.
        auto* l = label(f.name, QString(), f.left, f.top, f.width, 16);
        // Top alignment keeps a shrunken font on the label's first line.
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const bool number = qstrcmp(f.name, "lblFCardNo") == 0;
        l->setFont(number ? makeFont(OcrB, m_scale(14)) : makeFont(SongTi, m_scale(12), true));
        foreignerLabels.append(l);
    }
    auto* fHead = label("ImgFhead", QString(), 524, 210, 102, 126);
    fHead->setScaledContents(true);
    for (QWidget* w : {static_cast<QWidget*>(image6), static_cast<QWidget*>(fHead)})
        w->hide();
    for (QLabel* l : foreignerLabels)
        l->hide();
    // raise puts the photo and then the labels above every sibling created so far, including the
    // resident fields that share their area.
    fHead->raise();
    for (QLabel* l : foreignerLabels)
        l->raise();

    // Markers of target setting, hidden until targets are set.
    const struct {
        int left, top;
    } markerPlaces[] = {{377, 188}, {377, 224}, {473, 224}, {377, 257}, {377, 289}, {441, 364}, {341, 423},
                        {631, 423}, {631, 444}, {341, 444}, {232, 298}, {232, 322}, {232, 346}};
    // Thirteen places, numbered 1 to 13. The first six sit at the top-left corners of the resident
    // fields from esName to esID. The last three sit at 232, just right of the hidden panel's
    // fields, which end at 90 + 140 = 230.
    for (int i = 0; i < 13; ++i) {
        auto* s = new TargetMarker(i + 1, &m_window);
        // Only moved, not resized; the marker keeps its own size.
        s->move(m_scale(markerPlaces[i].left), m_scale(markerPlaces[i].top));
        markers.append(s);
    }

    // The card-number panel and the read time, hidden until the hidden button shows them.
    label("Label4", QStringLiteral("SAM_DATE"), 16, 298, 70, 18)->hide();
    edit("esCardGL", 90, 298, 140, 20)->hide();
    label("Label6", QStringLiteral("SAM_ID"), 16, 322, 70, 18)->hide();
    edit("esCardSN", 90, 322, 140, 20)->hide();
    label("Label11", QStringLiteral("卡信息DN"), 16, 346, 70, 18)->hide();
    edit("esCardDN", 90, 346, 140, 20)->hide();
    label("Label12", QString(), 16, 370, 100, 18)->hide();

    // Gathers the card picture, its fields, the photo, the region caption and the four captions
    // below the card. The six captions on the card picture and the region text are not in this
    // list.
    residentView = {card,
                    m_window.findChild<QWidget*>(QStringLiteral("esName")),
                    m_window.findChild<QWidget*>(QStringLiteral("esSex")),
                    m_window.findChild<QWidget*>(QStringLiteral("esFolk")),
                    m_window.findChild<QWidget*>(QStringLiteral("esBirth")),
                    m_window.findChild<QWidget*>(QStringLiteral("esAddr")),
                    m_window.findChild<QWidget*>(QStringLiteral("esID")),
                    regionCaption,
                    m_window.findChild<QWidget*>(QStringLiteral("Label3")),
                    m_window.findChild<QWidget*>(QStringLiteral("Label5")),
                    m_window.findChild<QWidget*>(QStringLiteral("Label2")),
                    m_window.findChild<QWidget*>(QStringLiteral("Label13")),
                    m_window.findChild<QWidget*>(QStringLiteral("esIssue")),
                    m_window.findChild<QWidget*>(QStringLiteral("esBegin")),
                    m_window.findChild<QWidget*>(QStringLiteral("esEnd")),
                    newAddr,
                    photo};
    // Puts the photo above the card picture and the fields created after it.
    photo->raise();

    // The residence permit's pass number and issue count: under the photo, where the resident card
    // has nothing. Hidden until a permit is read.
    const struct {
        const char* caption;
        const char* text;
        const char* field;
        int top;
    } permitFields[] = {{"Label27", "通行证号码", "esPassNum", 335}, {"Label28", "签发次数", "esIssueCount", 349}};
    for (const auto& f : permitFields) {
        auto* caption = label(f.caption, QString::fromUtf8(f.text), 576, f.top, 62, 14);
        caption->setFont(makeFont(Hei, m_scale(11), true));
        setColour(caption, QPalette::WindowText, Teal);
        auto* value = edit(f.field, 638, f.top - 1, 66, 15);
        value->setFont(makeFont(SongTi, m_scale(12), true));
        // Stored as caption and value pairs, in row order.
        permitView << caption << value;
    }
    for (QWidget* w : permitView)
        w->hide();

    pop1 = new QMenu(&m_window);
    pop1->setObjectName(QStringLiteral("Pop1"));
    const struct {
        const char* name;
        const char* text;
    } items[] = {{"N2", "数据查询"}, {"N3", "简洁模式"}, {"N1", "关于"}, {"aaa1", "退出"}};
    for (const auto& it : items) {
        QAction* a = pop1->addAction(QString::fromUtf8(it.text));
        a->setObjectName(QLatin1String(it.name));
    }
    // The menu's exit item clicks the exit button, so both take the same path.
    QObject::connect(pop1->findChild<QAction*>(QStringLiteral("aaa1")), &QAction::triggered, b4, &QPushButton::click);

    // Shrinks only the large title's font so its own text fits inside its label.
    TextFit::fitShownText(title2, title2->text());  // whole inside the window with this machine's fonts

    // Centres the window on the primary screen: a 1920 by 1080 screen at 96 pixels per inch gives
    // left (1920 - 752) / 2 = 584 and top (1080 - 584) / 2 = 248. With no primary screen the
    // window stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        m_window.move(area.left() + (area.width() - m_window.width()) / 2,
                      area.top() + (area.height() - m_window.height()) / 2);
    }
}

// Shared by label, edit and memo. The window is the parent, so Qt deletes the control with the
// window.
template <class Control> Control* MainWindowControls::place(const char* name, int left, int top, int width, int height)
{
    auto* c = new Control(&m_window);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(m_scale.rect(left, top, width, height));
    return c;
}

QLabel* MainWindowControls::label(const char* name, const QString& text, int left, int top, int width, int height)
{
    auto* l = place<QLabel>(name, left, top, width, height);
    l->setText(text);
    return l;
}

QLineEdit* MainWindowControls::edit(const char* name, int left, int top, int width, int height)
{
    auto* e = place<QLineEdit>(name, left, top, width, height);
    // Fields only show what is put in them; the user cannot type into them.
    e->setReadOnly(true);
    e->setFrame(false);
    // A 16-pixel default; callers replace it where a field needs another size, such as esName at
    // 19 pixels bold.
    e->setFont(makeFont(SongTi, m_scale(16)));
    // Flat on the card: the card picture shows through.
    setColour(e, QPalette::Base, Qt::transparent);
    setColour(e, QPalette::Text, Ink);
    return e;
}

QPlainTextEdit* MainWindowControls::memo(const char* name, int left, int top, int width, int height)
{
    auto* m = place<QPlainTextEdit>(name, left, top, width, height);
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setFont(makeFont(SongTi, m_scale(16)));
    m->document()->setDocumentMargin(1);
    // A transparent Base and no viewport fill let the card picture show through the memo.
    setColour(m, QPalette::Base, Qt::transparent);
    setColour(m, QPalette::Text, Ink);
    m->viewport()->setAutoFillBackground(false);
    return m;
}

QPushButton* MainWindowControls::button(const char* name, const QString& text, int left)
{
    auto* b = new QPushButton(text, &m_window);
    b->setObjectName(QLatin1String(name));
    // Every button lies in one row at top 522 and is 74 by 30; only the left edge differs.
    b->setGeometry(m_scale.rect(left, 522, 74, 30));
    b->setFlat(true);
    b->setFont(makeFont(Hei, m_scale(13)));
    b->setCursor(Qt::PointingHandCursor);
    // The sheet's selectors match only buttons whose flat property is true, which setFlat has just
    // set.
    b->setStyleSheet(ButtonStyle);
    return b;
}
