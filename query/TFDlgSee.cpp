/*
 * Builds the criteria dialog for the query window: seven check boxes, each paired with a value
 * editor for name, sex, ethnic group, birth date, address, card number and a check-time range,
 * laid out in a three-column grid at a fixed size. Every show runs FormShow first, which resets
 * the dates, times, texts and ticks; the sex and ethnic group combos keep their previous choice.
 * After the dialog is accepted, the caller reads criteria(), which copies each tick and its value
 * into a QueryCriteria and joins each check date with its time.
 */
#include "TFDlgSee.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include "Clock.h"
#include "Gbk.h"

namespace {

// Sets the object name and returns the same pointer with its own type, so a widget can be created,
// named and stored in one expression.
template <typename T> T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

QStringList TFDlgSee::folkNames()
{
    // The order here is the order SeeFolk lists; the constructor selects the first entry by its
    // text, not by index.
    QStringList names = {
        QStringLiteral("汉族"),     QStringLiteral("蒙古族"),     QStringLiteral("回族"),
        QStringLiteral("藏族"),     QStringLiteral("维吾尔族"),   QStringLiteral("苗族"),
        QStringLiteral("彝族"),     QStringLiteral("壮族"),       QStringLiteral("满族"),
        QStringLiteral("侗族"),     QStringLiteral("瑶族"),       QStringLiteral("白族"),
        QStringLiteral("土家族"),   QStringLiteral("哈尼族"),     QStringLiteral("哈萨克族"),
        QStringLiteral("傣族"),     QStringLiteral("佤族"),       QStringLiteral("畲族"),
        QStringLiteral("高山族"),   QStringLiteral("拉祜族"),     QStringLiteral("水族"),
        QStringLiteral("东乡族"),   QStringLiteral("纳西族"),     QStringLiteral("景颇族"),
        QStringLiteral("达斡尔族"), QStringLiteral("仫佬族"),     QStringLiteral("羌族"),
        QStringLiteral("布朗族"),   QStringLiteral("撒拉族"),     QStringLiteral("毛南族"),
        QStringLiteral("仡佬族"),   QStringLiteral("锡伯族"),     QStringLiteral("塔吉克族"),
        QStringLiteral("怒族"),     QStringLiteral("乌孜别克族"), QStringLiteral("俄罗斯族"),
        QStringLiteral("鄂温克族"), QStringLiteral("德昂族"),     QStringLiteral("保安族"),
        QStringLiteral("裕固族"),   QStringLiteral("独龙族"),     QStringLiteral("鄂伦春族"),
        QStringLiteral("赫哲族"),   QStringLiteral("门巴族"),     QStringLiteral("珞巴族"),
        QStringLiteral("基诺族"),   QStringLiteral("朝鲜族"),     QStringLiteral("傈僳族"),
        QStringLiteral("普米族"),   QStringLiteral("塔塔尔族"),   QStringLiteral("布依族"),
        QStringLiteral("黎族"),     QStringLiteral("柯尔克孜族"), QStringLiteral("阿昌族"),
        QStringLiteral("京族"),     QStringLiteral("土族"),       QStringLiteral("穿青人"),
    };
    // A name whose first character lies in GBK's user-defined area; the rare-character font draws it.
    names.append(Gbk::toUnicode(QByteArray("\xF8\xDC", 2)) + QStringLiteral("家人"));
    // These two general entries come last, after the name taken from GBK's user-defined area.
    names.append(QStringLiteral("其他"));
    names.append(QStringLiteral("外国血统"));
    return names;
}

TFDlgSee::TFDlgSee(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FDlgSee"));
    setWindowTitle(QStringLiteral("数据查询"));

    m_bName = named(new QCheckBox(QStringLiteral("姓  名"), this), "bName");
    m_bSex = named(new QCheckBox(QStringLiteral("性  别"), this), "bSex");
    m_bFolk = named(new QCheckBox(QStringLiteral("民  族"), this), "bFolk");
    m_bBirthday = named(new QCheckBox(QStringLiteral("出  生"), this), "bBirthday");
    m_bAddress = named(new QCheckBox(QStringLiteral("住  址"), this), "bAddress");
    m_bID = named(new QCheckBox(QStringLiteral("公民身份号码"), this), "bID");
    m_bYZ = named(new QCheckBox(QStringLiteral("验证时间"), this), "bYZ");

    m_seeName = named(new QLineEdit(this), "SeeName");
    m_seeSex = named(new QComboBox(this), "SeeSex");
    // The sex combo is not editable, so its text is always one of these two items.
    m_seeSex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    m_seeSex->setCurrentIndex(0);
    m_seeFolk = named(new QComboBox(this), "SeeFolk");
    // Editable, so the user may type a name that is not in the list; criteria() then returns the
    // typed text as it stands.
    m_seeFolk->setEditable(true);
    m_seeFolk->addItems(folkNames());
    m_seeFolk->setCurrentText(QStringLiteral("汉族"));
    // If this family is not installed, Qt substitutes another font, and characters in the
    // user-defined area may then not render.
    QFont folkFont(QStringLiteral("方正宋体-人口信息"));
    folkFont.setPixelSize(13);
    m_seeFolk->setFont(folkFont);
    const QString dateForm = QStringLiteral("yyyy-MM-dd");
    const QString timeForm = QStringLiteral("HH:mm:ss");
    m_seeBirthday = named(new QDateEdit(this), "SeeBirthday");
    m_seeBirthday->setDisplayFormat(dateForm);
    m_seeBirthday->setCalendarPopup(true);
    m_seeAddress = named(new QLineEdit(this), "SeeAddress");
    m_seeID = named(new QLineEdit(this), "SeeID");
    m_seeYZDate1 = named(new QDateEdit(this), "SeeYZDate1");
    m_seeYZTime1 = named(new QTimeEdit(this), "SeeYZTime1");
    m_seeYZDate2 = named(new QDateEdit(this), "SeeYZDate2");
    m_seeYZTime2 = named(new QTimeEdit(this), "SeeYZTime2");
    // Both ends of the check-time range share the same date format and calendar popup as the birth
    // date.
    for (QDateEdit* d : {m_seeYZDate1, m_seeYZDate2}) {
        d->setDisplayFormat(dateForm);
        d->setCalendarPopup(true);
    }
    m_seeYZTime1->setDisplayFormat(timeForm);
    m_seeYZTime2->setDisplayFormat(timeForm);

    auto* ok = named(new QPushButton(QStringLiteral("确 认"), this), "BitBtn1");
    auto* cancel = named(new QPushButton(QStringLiteral("取 消"), this), "BitBtn2");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Column 0 holds the check boxes, and columns 1 and 2 hold the editors. Free-text editors span
    // both columns. The check-time rows put the date in column 1 and the time in column 2, with
    // the "from" row first and the "to" row second. The buttons span all three columns on the last
    // row.
    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(m_bName, row, 0);
    grid->addWidget(m_seeName, row++, 1, 1, 2);
    grid->addWidget(m_bSex, row, 0);
    grid->addWidget(m_seeSex, row++, 1);
    grid->addWidget(m_bFolk, row, 0);
    grid->addWidget(m_seeFolk, row++, 1, 1, 2);
    grid->addWidget(m_bBirthday, row, 0);
    grid->addWidget(m_seeBirthday, row++, 1);
    grid->addWidget(m_bAddress, row, 0);
    grid->addWidget(m_seeAddress, row++, 1, 1, 2);
    grid->addWidget(m_bID, row, 0);
    grid->addWidget(m_seeID, row++, 1, 1, 2);
    grid->addWidget(m_bYZ, row, 0);
    grid->addWidget(m_seeYZDate1, row, 1);
    grid->addWidget(m_seeYZTime1, row++, 2);
    grid->addWidget(m_seeYZDate2, row, 1);
    grid->addWidget(m_seeYZTime2, row++, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, row, 0, 1, 3);
    // A fixed size is set after the layout is built, so the layout cannot grow or shrink the
    // dialog.
    setFixedSize(341, 249);
}

void TFDlgSee::showEvent(QShowEvent* event)
{
    // FormShow runs before the base class handles the event, so the reset values are already in
    // place when the dialog appears. It runs on every show, spontaneous ones included.
    FormShow();
    QDialog::showEvent(event);
}

void TFDlgSee::FormShow()
{
    // Together with the times below, the default range covers all of today, from 00:00:00 to
    // 23:59:59, and the birth date also starts at today.
    const QDate today = Clock::current().today();
    m_seeBirthday->setDate(today);
    m_seeYZDate1->setDate(today);
    m_seeYZDate2->setDate(today);
    m_seeYZTime1->setTime(QTime(0, 0, 0));
    m_seeYZTime2->setTime(QTime(23, 59, 59));
    m_seeName->clear();
    m_seeAddress->clear();
    m_seeID->clear();
    // Every tick is cleared, so no criterion applies until the user ticks one, whatever values the
    // editors hold.
    for (QCheckBox* b : {m_bName, m_bSex, m_bFolk, m_bBirthday, m_bAddress, m_bID, m_bYZ})
        b->setChecked(false);
}

// Values are copied even for unticked criteria; the by* flags decide which of them the caller
// applies.
QueryCriteria TFDlgSee::criteria() const
{
    QueryCriteria c;
    c.byName = m_bName->isChecked();
    c.name = m_seeName->text();
    c.bySex = m_bSex->isChecked();
    c.sex = m_seeSex->currentText();
    c.byFolk = m_bFolk->isChecked();
    c.folk = m_seeFolk->currentText();
    c.byBirthday = m_bBirthday->isChecked();
    c.birthday = m_seeBirthday->date();
    c.byAddress = m_bAddress->isChecked();
    c.address = m_seeAddress->text();
    c.byID = m_bID->isChecked();
    c.id = m_seeID->text();
    c.byCheckTime = m_bYZ->isChecked();
    // Each end joins its date with its time; a "from" time of 00:00:00 makes the range start at
    // the beginning of that day.
    c.checkFrom = QDateTime(m_seeYZDate1->date(), m_seeYZTime1->time());
    c.checkTo = QDateTime(m_seeYZDate2->date(), m_seeYZTime2->time());
    return c;
}
