/*
 * The main window builds its controls through MainWindowControls, runs start-up and exit, and
 * carries out the CounterDisplay calls with which the counter session shows a card. Controls are
 * reached by object name through findChild, so every name used here has to exist among the built
 * children. The session gets the settings record and this window as its display, and its cardRead
 * and followUpDone signals are passed on as the window's own. FormCreate has to run before reading
 * starts; SpeedButton4Click saves the settings, stops the session and quits. m_card mirrors the
 * fields, so updateCard rewrites only texts that changed.
 */
#include "TForm1.h"

#include "Artwork.h"
#include "DirectSettings.h"
#include "Gbk.h"
#include "GeneralError.h"
#include "IniFile.h"
#include "MainWindowControls.h"
#include "PhotoBackdrop.h"
#include "ProgramTitle.h"
#include "ReaderDevice.h"
#include "SettingsFile.h"
#include "TargetMarker.h"
#include "ui/Dialogs.h"
#include "ui/TextFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {
int pixelsPerInch()
{
    // Without a primary screen the scale falls back to 96 pixels per inch; otherwise the logical
    // DPI is rounded to a whole number for DpiScale.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

void setColour(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    // palette() returns a copy, so the changed role takes effect only when the copy is set back on
    // the widget.
    QPalette pal = w->palette();
    pal.setColor(role, colour);
    w->setPalette(pal);
}

QString gbk(const QByteArray& bytes)
{
    // Picture paths read from the settings file are GBK bytes and are turned into QString before
    // use.
    return Gbk::toUnicode(bytes);
}
}  // namespace

TForm1::TForm1(ReaderDevice* reader, PhotoDecoder* decoder, QWidget* parent)
    : QWidget(parent), m_scale(pixelsPerInch()), m_session(reader, decoder, settings, *this)
{
    setObjectName(QStringLiteral("TForm1"));
    buildControls();
    connect(&m_session, &CounterSession::cardRead, this, &TForm1::cardRead);
    connect(&m_session, &CounterSession::followUpDone, this, &TForm1::followUpDone);
}

TForm1::~TForm1() = default;

void TForm1::buildControls()
{
    // Only the lists and a few pointers are copied out of the temporary builder; the widgets stay
    // children of the window and are found later by name.
    const MainWindowControls controls(*this, m_scale);
    m_markers = controls.markers;
    m_residentView = controls.residentView;
    m_permitView = controls.permitView;
    m_foreignerLabels = controls.foreignerLabels;
    m_pop1 = controls.pop1;
    // Both buttons go through RunGuarded, as do closeEvent and the calls made from main.
    connect(controls.startButton, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { m_session.toggleReading(); }); });
    connect(controls.exitButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { SpeedButton4Click(); }); });
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TForm1::FormCreate()
{
    // 1. The scale was taken when the controls were built.
    rareFontName = QByteArrayLiteral("\xcb\xce\xcc\xe5");  // 宋体
    // 2. The program's own parsing and printing use yyyy-MM-dd and HH:mm:ss; the system's
    //    formats are left alone.
    // 3, 4. Working files named by now, nothing pending.
    m_session.prepare();
    // Set explicitly here and not left to the member initialiser, so a repeated FormCreate starts
    // from the same state.
    CardNumberPanelShown = false;
    // 5.
    clearCard(true);
    // The foreigner view starts hidden; showCard and setResidentViewVisible show it only for a
    // foreigner card.
    for (const char* name : {"Image6", "ImgFhead"})
        findChild<QWidget*>(QLatin1String(name))->hide();
    for (QLabel* l : m_foreignerLabels)
        l->hide();
    // 6. Keys outside the record.
    const IniFile ini = IniFile::programSettings();
    // These keys are read straight from the file and not through the settings record that
    // LoadSettings fills later.
    const QString bkPic = gbk(DirectSettings::bkPic(ini));
    const QString logoPic = gbk(DirectSettings::LogoPic(ini));
    // The value from the file replaces the one set at step 1.
    rareFontName = DirectSettings::RarelyFont(ini);
    m_session.saveRawData = DirectSettings::bSaveSrv(ini);
    m_session.autoPrint = DirectSettings::bAutoPrint(ini);
    // 7.
    const QString rareFont = gbk(rareFontName);
    // The font is applied only when it is installed; otherwise the five fields listed keep their
    // built font.
    if (QFontDatabase::families().contains(rareFont)) {
        for (const char* name : {"esName", "esFolk", "esAddr", "esIssue", "esNewAddr"}) {
            QWidget* w = findChild<QWidget*>(QLatin1String(name));
            QFont f = w->font();
            f.setFamilies({rareFont});
            w->setFont(f);
        }
    }
    // 8. A picture that fails to load is skipped silently.
    if (!bkPic.isEmpty() && QFile::exists(bkPic)) {
        QPixmap pic(bkPic);
        if (!pic.isNull())
            findChild<QLabel*>(QStringLiteral("Image3"))->setPixmap(pic);
    }
    if (!logoPic.isEmpty() && QFile::exists(logoPic)) {
        QPixmap pic(logoPic);
        if (!pic.isNull()) {
            auto* logo = findChild<QLabel*>(QStringLiteral("Image4"));
            // The logo is fitted to its label while keeping its aspect ratio; the background
            // picture is set at its own size.
            logo->setPixmap(pic.scaled(logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    // 9. Without its database the program does not start: the engine's error is the only message.
    if (m_openStore) {
        QString error;
        if (!m_openStore(&error)) {
            ShowGeneralError(error);
            // main checks startFailed and returns 1, so neither settings nor reader are touched
            // after this.
            m_startFailed = true;
            return;
        }
    }
    // 10.
    emit startingUp();
    // 11. The nation table is built once by the card room on first use.
    // 12.
    QString error;
    // A failed load is reported but start-up goes on, and settingsLoaded is emitted all the same.
    if (!LoadSettings(settings, &error))
        ShowGeneralError(error);
    emit settingsLoaded();
    // 13, 14. Fingerprint comparison as the scanner allows it, then the reader.
    m_session.connectReader();
}

// ---------------------------------------------------------------------------------------------
// Exit

void TForm1::SpeedButton4Click()
{
    // Listeners write their state into the settings record here, before it is saved.
    emit aboutToSaveSettings();
    QString error;
    const bool saved = SaveSettings(settings, &error);
    // Reading stops only after the save has been attempted, whatever its result.
    m_session.stopForExit();
    emit exiting();
    // A refused save is told before the program ends: stopping the exit for it would leave an
    // operator with a read-only settings file no way out but killing the program.
    if (!saved)
        ShowGeneralError(error);
    // Set before close() so that closeEvent accepts the close instead of running this exit a
    // second time.
    m_exiting = true;
    close();
    // Ends the event loop in main, which then removes the run's working files.
    QCoreApplication::quit();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Only the close started by SpeedButton4Click gets here with m_exiting set.
    if (m_exiting) {
        event->accept();
        return;
    }
    // Reached only at exit once the tray life is attached (it puts the window away first);
    // without it the close box is the orderly exit.
    event->ignore();
    // The full exit sets m_exiting and calls close() again; that second close is the one accepted.
    RunGuarded([this] { SpeedButton4Click(); });
}

// ---------------------------------------------------------------------------------------------
// The card display

QString TForm1::statusText() const
{
    return findChild<QLabel*>(QStringLiteral("txtCard"))->text();
}

// Tries a line edit, then a plain text edit, then a label; any other kind or an unknown name gives
// an empty string.
QString TForm1::shownText(const char* objectName) const
{
    const QObject* o = findChild<QObject*>(QLatin1String(objectName));
    if (const auto* e = qobject_cast<const QLineEdit*>(o))
        return e->text();
    if (const auto* m = qobject_cast<const QPlainTextEdit*>(o))
        return m->toPlainText();
    if (const auto* l = qobject_cast<const QLabel*>(o))
        return l->text();
    return {};
}

// The fitting below runs for whatever widget carries the name, even one that matched none of the
// three text kinds.
void TForm1::setShownText(const char* objectName, const QString& text)
{
    QObject* o = findChild<QObject*>(QLatin1String(objectName));
    if (auto* e = qobject_cast<QLineEdit*>(o))
        e->setText(text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(o))
        m->setPlainText(text);
    else if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(text);
    // Whole with this machine's fonts: a long text is shown smaller, in the same place.
    if (auto* w = qobject_cast<QWidget*>(o))
        TextFit::fitShownText(w, text);
}

void TForm1::setStatus(const QString& text)
{
    // The plain text is kept apart so setStatusNotice can rebuild the label later without doubling
    // the notice.
    m_statusBase = text;
    auto* status = findChild<QLabel*>(QStringLiteral("txtCard"));
    // The notice first: a long status text is cut off at the label's end, the notice never.
    status->setText(m_statusNotice.isEmpty() ? text : m_statusNotice + QStringLiteral("  ") + text);
    // repaint draws at once, so the status shows even while the caller still holds the event loop
    // during a read.
    status->repaint();
}

void TForm1::setStatusNotice(const QString& notice)
{
    // A null base means setStatus was never called; the label's present text is taken once as the
    // base, while an empty but set base is kept.
    if (m_statusBase.isNull())
        m_statusBase = statusText();
    m_statusNotice = notice;
    setStatus(m_statusBase);
}

void TForm1::setPhoto(QLabel* place, const QPixmap& pixmap)
{
    place->setPixmap(pixmap);
}

void TForm1::clearCard(bool foreignerToo)
{
    // A white pixmap stands in for the photo until a card's photo is shown.
    QPixmap blank(102, 126);
    blank.fill(Qt::white);
    setPhoto(findChild<QLabel*>(QStringLiteral("Image1")), blank);
    if (foreignerToo)
        setPhoto(findChild<QLabel*>(QStringLiteral("ImgFhead")), blank);
    // A cleared copy goes through updateCard so only fields that change are rewritten and m_card
    // stays in step with them.
    ShownCard card = m_card;
    card.clear(foreignerToo);
    updateCard(card);
    emit cardCleared();
}

void TForm1::showReadTime(const QString& text)
{
    findChild<QLabel*>(QStringLiteral("Label12"))->setText(text);
}

void TForm1::setResidentViewVisible(bool resident)
{
    for (QWidget* w : m_residentView)
        w->setVisible(resident);
    findChild<QWidget*>(QStringLiteral("Image6"))->setVisible(!resident);
    findChild<QWidget*>(QStringLiteral("ImgFhead"))->setVisible(!resident);
    for (QLabel* l : m_foreignerLabels)
        l->setVisible(!resident);
    auto* title = findChild<QLabel*>(QStringLiteral("Label16"));
    QFont f = title->font();
    // At 96 pixels per inch, 48 points is 48 × 96 / 72 = 64 pixels and 36 points is 48 pixels,
    // before the window's scale is applied.
    f.setPixelSize(m_scale(resident ? 64 : 48));  // sizes 48 and 36 points
    title->setFont(f);
    title->setText(resident ? QStringLiteral("第二代居民身份证") : QStringLiteral("外国人永久居留身份证"));
    TextFit::shrinkToFit(title, {title->text()});  // whole inside the window with this machine's fonts
    // setReaderButtonsEnabled(true) enables this button again whatever view is shown.
    findChild<QPushButton*>(QStringLiteral("SpeedButton3"))->setEnabled(resident);
}

void TForm1::showCard(const ShownCard& card)
{
    // The foreigner fields are moved to their places only outside simple mode; the coordinates are
    // design values scaled by m_scale.
    if (card.foreigner() && !SimpleMode) {
        const struct {
            const char* name;
            int left, top;
        } places[] = {{"Image6", 313, 192},         {"lblFenglishName", 341, 208}, {"lblFchineseName", 341, 225},
                      {"lblFSex", 341, 257},        {"lblFBirth", 412, 257},       {"lblFNational", 341, 281},
                      {"lblFValidyDate", 341, 307}, {"lblFissueOrg", 341, 334},    {"lblFCardNo", 341, 360},
                      {"ImgFhead", 524, 210}};
        for (const auto& p : places)
            findChild<QWidget*>(QLatin1String(p.name))->move(m_scale(p.left), m_scale(p.top));
    }
    // Runs before the permit title is set, because setResidentViewVisible writes the resident
    // title that a permit then replaces.
    setResidentViewVisible(!card.foreigner());
    for (QWidget* w : m_permitView)
        w->setVisible(card.permit());
    if (card.permit()) {
        auto* title = findChild<QLabel*>(QStringLiteral("Label16"));
        title->setText(QStringLiteral("港澳台居民居住证"));
        TextFit::shrinkToFit(title, {title->text()});
    }
    updateCard(card);
}

void TForm1::updateCard(const ShownCard& card)
{
    // Pairs each widget name with the ShownCard member it shows, so one loop covers every text
    // field.
    static const struct {
        const char* name;
        QString ShownCard::*text;
    } fields[] = {
        {"esName", &ShownCard::name},
        {"esSex", &ShownCard::sex},
        {"esFolk", &ShownCard::nation},
        {"esBirth", &ShownCard::birth},
        {"esAddr", &ShownCard::address},
        {"esNewAddr", &ShownCard::newAddress},
        {"esID", &ShownCard::number},
        {"esIssue", &ShownCard::issuer},
        {"esBegin", &ShownCard::begin},
        {"esEnd", &ShownCard::end},
        {"esCardGL", &ShownCard::cardIIN},
        {"esCardSN", &ShownCard::cardSN},
        {"esCardDN", &ShownCard::cardDN},
        {"Label25", &ShownCard::region},
        {"esPassNum", &ShownCard::passNumber},
        {"esIssueCount", &ShownCard::issueCount},
        {"lblFenglishName", &ShownCard::englishName},
        {"lblFchineseName", &ShownCard::chineseName},
        {"lblFSex", &ShownCard::foreignerSex},
        {"lblFBirth", &ShownCard::foreignerBirth},
        {"lblFNational", &ShownCard::nationality},
        {"lblFValidyDate", &ShownCard::validity},
        {"lblFissueOrg", &ShownCard::foreignerIssuer},
        {"lblFCardNo", &ShownCard::foreignerNumber},
    };
    // Only what changed: each text set is fitted to its field anew.
    for (const auto& f : fields)
        if (card.*f.text != m_card.*f.text)
            setShownText(f.name, card.*f.text);
    // Assigned after the loop, so each comparison above is made against what the fields showed
    // before.
    m_card = card;
}

bool TForm1::showPhoto(const QString& bmpFile, bool foreignerCard)
{
    // A missing or unreadable file gives a null image; the photo then stays as it was and false is
    // returned.
    const QImage image(bmpFile);
    if (image.isNull())
        return false;
    // the card shows through the photo's backdrop
    setPhoto(findChild<QLabel*>(foreignerCard ? QStringLiteral("ImgFhead") : QStringLiteral("Image1")),
             QPixmap::fromImage(PhotoBackdrop::cleared(image)));
    return true;
}

void TForm1::setReaderButtonsEnabled(bool enabled)
{
    for (const char* name : {"SpeedButton10", "SpeedButton3", "SpeedButton7"})
        findChild<QPushButton*>(QLatin1String(name))->setEnabled(enabled);
}

void TForm1::showConnection(Connection state)
{
    // The caption is picked by int(state), so state must convert to 0, 1 or 2 to index these three
    // texts.
    static const char* const captions[] = {"停止读卡", "开始读卡", "建立连接"};
    findChild<QPushButton*>(QStringLiteral("SpeedButton1"))->setText(QString::fromUtf8(captions[int(state)]));
}

void TForm1::markEndDate(bool expired)
{
    // An expired card's end date is shown on red; otherwise the field's base goes back to white.
    const QColor colour = expired ? QColor(Qt::red) : QColor(Qt::white);
    setColour(findChild<QLineEdit*>(QStringLiteral("esEnd")), QPalette::Base, colour);
}

void TForm1::closeWindow()
{
    close();
}
