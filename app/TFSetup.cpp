/*
 * Builds the setup dialog "参数设置" and ties its controls to three places: the main form's settings
 * record, the main window's timing state, and keys written straight to the settings file. Boxes
 * backed by the record update it on each click. The continue-read, auto-print, raw-data and
 * service boxes write their key to the file at once. The number edits accept only typed digits and
 * take over their value when they lose focus. showEvent fills the controls through FormShow, and
 * done stores box states and times through FormClose before the dialog closes, whatever the
 * result.
 */
#include "TFSetup.h"

#include "AdminPasswordSetup.h"
#include "AuditTrail.h"
#include "CentralSetupGroup.h"
#include "DirectSettings.h"
#include "Gbk.h"
#include "GeneralError.h"
#include "IniFile.h"
#include "MainWindowLife.h"
#include "PasswordTries.h"
#include "ReaderDevice.h"
#include "ServiceTokenDialog.h"
#include "TFComSet.h"
#include "TForm1.h"
#include "ui/Dialogs.h"
#include "ui/Pause.h"
#include "ui/TextFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace {
const QString Notice = QStringLiteral("提示信息");
const QString Warning = QStringLiteral("警告信息");
// The value getComBaud and setComBaud return on success; the rate is taken over only when this
// value comes back.
constexpr int BaudSuccess = 144;
// These values replace an unreadable hide time, clear time or backup count, and they are written
// back into the edit as well.
constexpr int FallbackHideTime = 5;
constexpr int FallbackClearTime = 15;
constexpr int FallbackMaxRecord = 100000;

// Parses the text as a base-10 int. ok is false for empty text, non-digits or a value outside
// qint32, and then *value becomes 0. *value is written even on failure, so callers that pass a
// setting directly must replace it when this returns false.
bool wholeNumber(const QLineEdit* edit, qint32* value)
{
    bool ok = false;
    *value = edit->text().toInt(&ok, 10);
    return ok;
}

void showMessage(const QString& text, const QString& caption, Dialogs::Icon icon)
{
    Dialogs::current().messageBox(text, caption, icon);
}

// A key written at once; a refused write goes to the general error handling, the running
// program takes the new state all the same.
void writeNow(bool (*write)(bool, QString*), bool on)
{
    QString error;
    // error is expected to hold the reason only when write returns false.
    if (!write(on, &error))
        ShowGeneralError(error);
}
}  // namespace

TFSetup::TFSetup(TForm1& form, MainWindowLife& life, TFComSet* comSet, QWidget* parent)
    : QDialog(parent), m_form(form), m_life(life), m_comSet(comSet)
{
    setObjectName(QStringLiteral("TFSetup"));
    setWindowTitle(QStringLiteral("参数设置"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The central group sits at y = 236 with its own Height, so the dialog grows with it and
    // leaves 3 px below it.
    setFixedSize(298, 233 + CentralSetupGroup::Height + 6);
    QFont f;
    // The families are tried in order. The size is in pixels, not points, so the text does not
    // grow with screen DPI and stays inside the fixed geometries.
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    f.setPixelSize(12);
    setFont(f);

    m_readAdd = checkBox("ReadAdd", QStringLiteral("读最新住址"), 8, 8);
    m_readFp = checkBox("ifReadFP", QStringLiteral("读取指纹"), 112, 8, 80);
    m_baudButton = flatButton("SpeedButton8", QStringLiteral("波特率更改"), 200, 6, 90, 20);
    m_autoFill = checkBox("AutoFillCheckBox", QStringLiteral("自动填充"), 8, 32);
    auto* beepLabel = new QLabel(QStringLiteral("响 铃"), this);
    beepLabel->setObjectName(QStringLiteral("Label1"));
    beepLabel->setGeometry(112, 33, 36, 18);
    m_beep = new QComboBox(this);
    m_beep->setObjectName(QStringLiteral("ComboBoxBeep"));
    m_beep->addItems({QStringLiteral("静音"), QStringLiteral("PC喇叭(Win7仍用声卡)"), QStringLiteral("声卡响铃")});
    m_beep->setGeometry(150, 30, 140, 22);
    TextFit::shrinkToFit(m_beep, {m_beep->itemText(1)});  // the longest item whole in its place
    m_autoPush = checkBox("AutoPushDatabaseCheckBox", QStringLiteral("信息保存"), 8, 56);
    m_continueRead = checkBox("IfContinueRead", QStringLiteral("连续读卡"), 112, 56);
    // The administrator password, in the free place right of 连续读卡.
    auto* privacy = flatButton("PrivacyButton", QString::fromUtf16(AdminPasswordSetup::Title), 214, 54, 76, 20);
    connect(privacy, &QPushButton::clicked, this, [this] {
        // Each outcome of the password dialog goes to the audit trail. A passwordSet with changed
        // true records 修改密码; with changed false it records 设置密码.
        AdminPasswordSetup setup(PasswordTries::program(), this);
        connect(&setup, &AdminPasswordSetup::passwordSet, this, [](bool changed) {
            AuditTrail::record(changed ? QStringLiteral("修改密码") : QStringLiteral("设置密码"));
        });
        connect(&setup, &AdminPasswordSetup::passwordCleared, this,
                [] { AuditTrail::record(QStringLiteral("清除密码")); });
        connect(&setup, &AdminPasswordSetup::wrongPassword, this,
                [] { AuditTrail::record(QStringLiteral("密码错误"), QStringLiteral("隐私与权限")); });
        // exec blocks until the password dialog closes. Since setup lives on the stack, its
        // connections end with it.
        setup.exec();
    });
    // The hide and clear boxes have no text: the number edit and the label to their right serve as
    // their caption.
    m_autoHide = checkBox("AutoHideCheckBox", QString(), 8, 80, 18);
    m_hideTime = numberEdit("esHideTime", 3, 28, 78, 32);
    auto* hideLabel = new QLabel(QStringLiteral("秒后自动隐藏"), this);
    hideLabel->setGeometry(64, 81, 90, 18);
    m_autoPrint = checkBox("IfAutoPrint", QStringLiteral("读卡后直接打印"), 160, 80, 130);
    m_autoClear = checkBox("AutoClearCheckBox", QString(), 8, 104, 18);
    m_clear = numberEdit("esClear", 3, 28, 102, 32);
    auto* clearLabel = new QLabel(QStringLiteral("秒后清除显示"), this);
    clearLabel->setGeometry(64, 105, 90, 18);
    m_saveSrv = checkBox("CheckBox1", QStringLiteral("保存原始数据"), 160, 104, 110);
    // The raw-data box starts hidden. The tiny borderless button at 278,114 toggles it, and
    // FormShow hides it again each time the dialog opens.
    m_saveSrv->hide();
    auto* reveal = flatButton("SpeedButton5", QString(), 278, 114, 4, 7);
    reveal->setStyleSheet(QStringLiteral("border: none; background: transparent;"));

    const struct {
        const char* caption;
        const char* edit;
        const char* choose;
        const char* clear;
        int top;
    } pictures[] = {{"背景图片", "bkPic", "SpeedButton1", "SpeedButton3", 132},
                    {"Logo图片", "LogoPic", "SpeedButton2", "SpeedButton4", 158}};
    // Each row gets a caption, a path edit, a "..." button and a clear button. The "..." button
    // puts the chosen picture into the edit, and an empty path from a cancelled choice leaves the
    // edit as it was. The edit is stored in m_bkPic or m_logoPic according to its object name.
    for (const auto& p : pictures) {
        auto* caption = new QLabel(QString::fromUtf8(p.caption), this);
        caption->setGeometry(8, p.top + 3, 56, 18);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(p.edit));
        edit->setGeometry(64, p.top, 150, 22);
        auto* choose = flatButton(p.choose, QStringLiteral("..."), 216, p.top, 24, 22);
        auto* clear = flatButton(p.clear, QStringLiteral("清  除"), 244, p.top, 46, 22);
        connect(choose, &QPushButton::clicked, this, [edit] {
            const QString path = Dialogs::current().openPicture(QStringLiteral("打开"), QString());
            if (!path.isEmpty())
                edit->setText(path);
        });
        connect(clear, &QPushButton::clicked, edit, &QLineEdit::clear);
        (qstrcmp(p.edit, "bkPic") == 0 ? m_bkPic : m_logoPic) = edit;
    }
    auto* maxLabel = new QLabel(QStringLiteral("提示备份数据的身份证数量"), this);
    maxLabel->setGeometry(8, 189, 150, 18);
    m_maxRecord = numberEdit("MaxRecord", 8, 160, 186, 80);
    auto* ok = new QPushButton(QStringLiteral("确 定"), this);
    ok->setObjectName(QStringLiteral("OKbtn"));
    ok->setGeometry(112, 210, 75, 21);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The local card service for browser counter software. It is started with the program only, so
    // the switch takes effect at the next start; the tooltip says so. In the free corner left of
    // OK, so that the dialog keeps its size and the other controls their places.
    m_service = checkBox("ServiceCheckBox", QStringLiteral("本地卡片服务"), 8, 211);
    m_service->setToolTip(QStringLiteral("浏览器中的柜台系统从本机接收每次读卡的信息。\n更改在下次启动程序时生效。"));
    // Its token, right of OK: shown and renewed in a dialog of its own.
    auto* token = new QPushButton(QStringLiteral("服务令牌…"), this);
    token->setObjectName(QStringLiteral("ServiceTokenButton"));
    token->setGeometry(193, 210, 97, 21);
    // A new token dialog is made on each click and run modally over this one.
    connect(token, &QPushButton::clicked, this, [this] { ServiceTokenDialog(this).exec(); });
    // The central database, under everything else.
    auto* central = new CentralSetupGroup(this);
    central->setGeometry(4, 236, 290, CentralSetupGroup::Height);

    // Binds a box to a bool member of the record through a pointer-to-member, so one lambda serves
    // all four boxes. Each click copies the box's state into m_form.settings at once.
    auto toRecord = [this](QCheckBox* box, bool FillComponent::*setting) {
        connect(box, &QCheckBox::clicked, this, [this, box, setting] { m_form.settings.*setting = box->isChecked(); });
    };
    toRecord(m_autoFill, &FillComponent::AutoFill);
    toRecord(m_autoPush, &FillComponent::AutoPushDatabase);
    toRecord(m_readAdd, &FillComponent::bReadNewAddr);
    toRecord(m_readFp, &FillComponent::bReadFP);
    connect(m_autoHide, &QCheckBox::clicked, this, &TFSetup::AutoHideCheckBoxClick);
    connect(m_autoClear, &QCheckBox::clicked, this, &TFSetup::AutoClearCheckBoxClick);
    connect(m_continueRead, &QCheckBox::clicked, this, &TFSetup::IfContinueReadClick);
    connect(m_autoPrint, &QCheckBox::clicked, this, &TFSetup::IfAutoPrintClick);
    connect(m_saveSrv, &QCheckBox::clicked, this, &TFSetup::CheckBox1Click);
    connect(m_service, &QCheckBox::clicked, this, &TFSetup::ServiceCheckBoxClick);
    // activated fires only on the user's choice, not on setCurrentIndex in FormShow, so loading
    // the dialog never writes BEEP.
    connect(m_beep, &QComboBox::activated, this, [this](int index) { m_form.settings.BEEP = index; });
    connect(reveal, &QPushButton::clicked, this, [this] { m_saveSrv->setVisible(!m_saveSrv->isVisible()); });
    connect(m_baudButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { SpeedButton8Click(); }); });
}

QCheckBox* TFSetup::checkBox(const char* name, const QString& text, int left, int top, int width)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(left, top, width, 18);
    return box;
}

QLineEdit* TFSetup::numberEdit(const char* name, int maxLength, int left, int top, int width)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    // maxLength caps typed digits: 3 for the times (at most 999) and 8 for the backup count (at
    // most 99999999). Both fit in qint32, so typed digits cannot overflow the parse.
    edit->setMaxLength(maxLength);
    edit->setGeometry(left, top, width, 22);
    // This dialog's eventFilter sees every key press and focus loss of the edit.
    edit->installEventFilter(this);
    return edit;
}

QPushButton* TFSetup::flatButton(const char* name, const QString& text, int left, int top, int width, int height)
{
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setGeometry(left, top, width, height);
    return b;
}

bool TFSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Digits only: other typed characters are dropped; Tab, Enter, Escape, Delete, Backspace and
        // the arrows (no printable text) do their usual work.
        const QString text = static_cast<QKeyEvent*>(event)->text();
        const bool printable = !text.isEmpty() && text.at(0).isPrint();
        // Returning true swallows the key. For example, "a" or "-" is dropped and "7" passes; text
        // of more than one character is dropped too.
        if (printable && !(text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9'))
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving an edit checks and takes over its value straight away, before OK is pressed.
        if (watched == m_hideTime)
            RunGuarded([this] { esHideTimeExit(); });
        else if (watched == m_clear)
            RunGuarded([this] { esClearExit(); });
        else if (watched == m_maxRecord)
            RunGuarded([this] { MaxRecordExit(); });
    }
    // Events that were not swallowed above, focus-outs included, still reach the edit.
    return QDialog::eventFilter(watched, event);
}

void TFSetup::showEvent(QShowEvent* event)
{
    // The controls are filled before the base showEvent. Then the dialog is centred over its
    // parent's frame: for example, a parent 800 wide at x = 100 and a dialog 300 wide put the
    // dialog at x = 100 + 250 = 350.
    FormShow();
    QDialog::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        const QRect o = owner->frameGeometry();
        move(o.left() + (o.width() - frameGeometry().width()) / 2,
             o.top() + (o.height() - frameGeometry().height()) / 2);
    }
}

void TFSetup::FormShow()
{
    FillComponent& s = m_form.settings;
    // The raw-data box is hidden again on every opening, whatever the toggle left.
    m_saveSrv->hide();
    // Pictures, raw data, auto-print and service come from the file; the rest come from the
    // record. Picture paths are converted from GBK for display.
    const IniFile ini = IniFile::programSettings();
    m_bkPic->setText(Gbk::toUnicode(DirectSettings::bkPic(ini)));
    m_logoPic->setText(Gbk::toUnicode(DirectSettings::LogoPic(ini)));
    m_saveSrv->setChecked(DirectSettings::bSaveSrv(ini));
    m_autoPrint->setChecked(DirectSettings::bAutoPrint(ini));
    m_service->setChecked(DirectSettings::serviceEnabled(ini));
    // A BEEP outside the list shows no selection (index -1) instead of a wrong item; the record
    // keeps its value.
    m_beep->setCurrentIndex(s.BEEP >= 0 && s.BEEP < m_beep->count() ? s.BEEP : -1);
    // A box whose setting is off keeps the state it had.
    for (auto [box, on] : {std::pair{m_autoFill, s.AutoFill}, std::pair{m_autoPush, s.AutoPushDatabase},
                           std::pair{m_readAdd, s.bReadNewAddr}, std::pair{m_readFp, s.bReadFP}})
        if (on)
            box->setChecked(true);
    // Continue-read is set both on and off, unlike the four boxes above.
    m_continueRead->setChecked(s.bContinueRead);
    m_hideTime->setText(QString::number(s.nAutoHideTime));
    if (s.bAutoHide) {
        // An enabled hide or clear also resets the main window's limit to the stored time. The
        // edit shows the time even when its box is off.
        m_life.HideLimit = s.nAutoHideTime;
        m_autoHide->setChecked(true);
    }
    m_clear->setText(QString::number(s.nAutoClearTime));
    if (s.bAutoClear) {
        m_life.ClearLimit = s.nAutoClearTime;
        m_autoClear->setChecked(true);
    }
    // Only a serial reader has a rate to change.
    m_baudButton->setVisible(m_form.session().readerPort() >= 1 && m_form.session().readerPort() <= 16);
    m_maxRecord->setText(QString::number(s.MaxRecord));
}

void TFSetup::done(int result)
{
    // FormClose runs for accept and reject alike, so closing with Escape or the window's close
    // button keeps the changes too.
    FormClose();
    QDialog::done(result);
}

void TFSetup::FormClose()
{
    FillComponent& s = m_form.settings;
    // Box states reach the record here as well, which covers boxes that FormShow checked without a
    // click.
    s.AutoFill = m_autoFill->isChecked();
    s.AutoPushDatabase = m_autoPush->isChecked();
    s.bReadNewAddr = m_readAdd->isChecked();
    s.bReadFP = m_readFp->isChecked();
    // Times are read again without messages, falling back to 5 and 15. The limits then follow the
    // times whether or not hiding and clearing are on.
    takeOverTimesAtExit();
    m_life.HideLimit = s.nAutoHideTime;
    m_life.ClearLimit = s.nAutoClearTime;
}

void TFSetup::takeOverTimesAtExit()
{
    FillComponent& s = m_form.settings;
    // wholeNumber writes the setting directly, so a failed parse leaves 0 there until the fallback
    // replaces it.
    if (!wholeNumber(m_hideTime, &s.nAutoHideTime)) {
        s.nAutoHideTime = FallbackHideTime;
        m_hideTime->setText(QString::number(FallbackHideTime));
    }
    if (!wholeNumber(m_clear, &s.nAutoClearTime)) {
        s.nAutoClearTime = FallbackClearTime;
        m_clear->setText(QString::number(FallbackClearTime));
    }
}

void TFSetup::AutoHideCheckBoxClick()
{
    m_form.settings.bAutoHide = m_autoHide->isChecked();
    // Turning the box on drops any pending hide and restarts from the stored time. Turning it off
    // only clears bAutoHide and leaves the timing state as it is.
    if (m_autoHide->isChecked()) {
        m_life.HidePending = false;
        m_life.HideLimit = m_form.settings.nAutoHideTime;
    }
}

void TFSetup::AutoClearCheckBoxClick()
{
    m_form.settings.bAutoClear = m_autoClear->isChecked();
    if (m_autoClear->isChecked()) {
        m_life.ClearPending = false;
        m_life.ClearLimit = m_form.settings.nAutoClearTime;
    }
}

void TFSetup::IfContinueReadClick()
{
    writeNow(DirectSettings::setContinueRead, m_continueRead->isChecked());
    m_form.settings.bContinueRead = m_continueRead->isChecked();
}

void TFSetup::IfAutoPrintClick()
{
    writeNow(DirectSettings::setAutoPrint, m_autoPrint->isChecked());
    // Auto-print and raw data go to the session, not the settings record.
    m_form.session().autoPrint = m_autoPrint->isChecked();
}

void TFSetup::CheckBox1Click()
{
    writeNow(DirectSettings::setSaveSrv, m_saveSrv->isChecked());
    m_form.session().saveRawData = m_saveSrv->isChecked();
}

void TFSetup::ServiceCheckBoxClick()
{
    // Only the file changes; the running program keeps its service as it started.
    QString error;
    // On success the box already shows what was written, so nothing else is needed.
    if (DirectSettings::setServiceEnabled(m_service->isChecked(), &error))
        return;
    ShowGeneralError(error);
    // The box shows what the next start will find, not what could not be written.
    m_service->setChecked(DirectSettings::serviceEnabled());
}

void TFSetup::esHideTimeExit()
{
    qint32 v = 0;
    // Any parsed number, zero included, is taken over and becomes the live hide limit at once.
    if (wholeNumber(m_hideTime, &v)) {
        m_form.settings.nAutoHideTime = v;
        m_life.HideLimit = v;
        return;
    }
    // On a bad entry the live limit keeps its previous value; only the setting and the edit fall
    // back to 5.
    showMessage(QStringLiteral("自动隐藏时间设置不正确，请重新设置或者使用默认值！"), Notice, Dialogs::Icon::Warning);
    m_form.settings.nAutoHideTime = FallbackHideTime;
    m_hideTime->setText(QString::number(FallbackHideTime));
}

void TFSetup::esClearExit()
{
    qint32 v = 0;
    if (!wholeNumber(m_clear, &v)) {
        showMessage(QStringLiteral("自动清除时间设置不正确，请重新设置或者使用默认值！"), Notice,
                    Dialogs::Icon::Warning);
        m_form.settings.nAutoClearTime = FallbackClearTime;
        m_clear->setText(QString::number(FallbackClearTime));
        return;
    }
    m_form.settings.nAutoClearTime = v;
    m_life.ClearLimit = v;
    // A parsed value below 1, for example "0", is first stored as setting and limit, then replaced
    // by 15 in the setting, the limit and the edit.
    if (v < 1) {
        showMessage(QStringLiteral("自动清除时间不能为零，请重新设置或者使用默认值！"), Notice, Dialogs::Icon::None);
        m_form.settings.nAutoClearTime = FallbackClearTime;
        m_life.ClearLimit = FallbackClearTime;
        m_clear->setText(QString::number(FallbackClearTime));
    }
}

void TFSetup::MaxRecordExit()
{
    qint32 v = 0;
    // Any parsed number is taken, zero included; only unparsable text falls back to 100000.
    if (wholeNumber(m_maxRecord, &v)) {
        m_form.settings.MaxRecord = v;
        return;
    }
    showMessage(QStringLiteral("身份证数提示设置不正确，请重新设置或者使用默认值！"), Notice, Dialogs::Icon::Warning);
    m_form.settings.MaxRecord = FallbackMaxRecord;
    m_maxRecord->setText(QString::number(FallbackMaxRecord));
}

void TFSetup::SpeedButton8Click()
{
    // Returns before the timer is touched, so an early refusal leaves the form's timer running.
    if (!m_form.session().readingActive()) {
        showMessage(QStringLiteral("请先连接验证机具机具"), Notice, Dialogs::Icon::Warning);
        return;
    }
    // The form's timer is stopped so that its timed work does not run while the reader is being
    // asked. It is started again at the end of every path past the check above.
    m_form.timer()->stop();
    Pause::current().pause(300);
    ReaderDevice* device = m_form.reader().device();
    const qint32 port = m_form.session().readerPort();
    uint32_t current = 0;
    // A missing device counts as result 1 and shows the port message.
    const int got = device ? device->getComBaud(port, &current) : 1;
    bool changed = false;
    uint32_t wanted = 0;
    if (got == BaudSuccess) {
        // The rate dialog opens only after the current rate was read. Cancel changes nothing, and
        // the shared dialog keeps the rate that was last chosen.
        if (m_comSet->exec() == QDialog::Accepted) {
            bool ok = false;
            // For example, " 57600 " trims to 57600 and is sent on; "abc" or "0" is refused with a
            // message.
            wanted = m_comSet->ComboBox1->currentText().trimmed().toUInt(&ok, 10);
            if (!ok || wanted == 0) {
                // A typed rate that is no number never reaches the reader.
                showMessage(
                    QStringLiteral("波特率“%1”不是有效的数值，请重新选择！").arg(m_comSet->ComboBox1->currentText()),
                    Warning, Dialogs::Icon::Warning);
            } else {
                // The reader gets both the current rate read above and the wanted one. Results not
                // listed below show no message.
                const int set = device->setComBaud(port, current, wanted);
                if (set == BaudSuccess)
                    changed = true;
                else if (set == 1)
                    showMessage(QStringLiteral("端口打开失败/端口号不合法"), Warning, Dialogs::Icon::Warning);
                else if (set == 2)
                    showMessage(QStringLiteral("超时，设置不成功。"), Warning, Dialogs::Icon::Warning);
                else if (set == 33)
                    showMessage(QStringLiteral("输入参数数值错误。"), Warning, Dialogs::Icon::Warning);
            }
        }
    } else if (got == 1) {
        showMessage(QStringLiteral("端口打开失败/端口号不合法"), Warning, Dialogs::Icon::Warning);
    } else if (got == 5) {
        showMessage(QStringLiteral("无法获得该SAM_V的波特率，该SAM_V串口不可用。"), Warning, Dialogs::Icon::Warning);
    }
    if (changed) {
        // CurBAUD changes only after a successful set; on any failure it keeps the previous rate.
        m_form.settings.CurBAUD = qint32(wanted);
        showMessage(QStringLiteral("设置成功。"), Notice, Dialogs::Icon::None);
    }
    m_form.timer()->start();
}

QString TFSetup::backgroundPath() const
{
    // Returns the path as the edit shows it now, after any choose or clear, not what the file
    // holds.
    return m_bkPic->text();
}

QString TFSetup::logoPath() const
{
    return m_logoPic->text();
}
