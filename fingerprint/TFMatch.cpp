/*
 * Runs one two-finger comparison as a modal dialog driven by a single timer. setCheck stores the
 * card's two records and picks the fingers, StartCapture opens the scanner and starts the timer,
 * and each tick of Timer_MatchTimer advances MatchStep: 0 compares the first finger with record 2,
 * 1 waits until the sensor reports no finger, 2 compares the second finger with record 1, 3 counts
 * down and 5 copies the kept percentages into Fp1 and Fp2 and closes. The result captions keep
 * each percentage in their "tag" property, which is where Fp1 and Fp2 come from. The exit button,
 * Escape, the close box, the last step and the destructor all reach FormClose, which releases the
 * scanner only if StartCapture opened it.
 */
#include "TFMatch.h"

#include "FileIo.h"
#include "FingerArtwork.h"
#include "FingerTable.h"
#include "FingerprintScanner.h"
#include "Gbk.h"
#include "ProgramFolder.h"
#include "VoicePrompts.h"
#include "ui/Pause.h"

#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <vector>

namespace {
// Scanner channel for the brightness, contrast, capture, image and end-of-capture calls.
constexpr int Channel = 0;
// Left edge of the arrow, just right of the captions, which end at 12 + 192 = 204.
constexpr int ArrowLeft = 208;
constexpr int CaptionLeft = 12;
constexpr int CaptionWidth = 192;
constexpr int FingerTop = 50;
// FingerTop and FingerPressedTop are the two heights the finger picture alternates between to show
// pressing.
constexpr int FingerPressedTop = 100;
// Voice prompt numbers: 3 asks for the change of finger, 6 and 7 announce whether both fingers
// passed; the per-finger verdicts are chosen in setVerdict.
constexpr int PromptChangeFinger = 3;
constexpr int PromptBothPassed = 6;
constexpr int PromptNotBothPassed = 7;
// Dynamic property on the result captions holding the last percentage, read back by resultTag.
const char* const TagProperty = "tag";

// Only the WindowText role changes, so the text colour changes and the background stays.
void colour(QLabel* label, const QColor& c)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, c);
    label->setPalette(palette);
}
}  // namespace

TFMatch::TFMatch(FingerprintScanner* scanner, QWidget* parent) : QDialog(parent), m_scanner(scanner)
{
    setObjectName(QStringLiteral("FMatch"));
    setWindowTitle(QStringLiteral("指纹比对窗口"));
    setFixedSize(711, 374);
    // The timer is a child of the dialog, so it still exists while the destructor's FormClose
    // stops it.
    Timer_Match = new QTimer(this);
    Timer_Match->setObjectName(QStringLiteral("Timer_Match"));
    connect(Timer_Match, &QTimer::timeout, this, &TFMatch::Timer_MatchTimer);
    buildControls();
}

TFMatch::~TFMatch()
{
    // Runs before Qt deletes the child widgets and the timer, so FormClose can still stop the
    // timer and release a scanner the window left open.
    FormClose();
}

QLabel* TFMatch::caption(const char* name, const QString& text, int top)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(CaptionLeft, top, CaptionWidth, 28);
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(true);
    label->setFont(font);
    return label;
}

void TFMatch::buildControls()
{
    m_step1 = caption("lb_step1", QStringLiteral("第一步：请按左手拇指"), 24);
    m_result1 = caption("lb_Result1", QStringLiteral("比对结果"), 64);
    m_step2 = caption("lb_step2", QStringLiteral("第二步：请更换手指"), 118);
    m_step3 = caption("lb_step3", QStringLiteral("第三步：请按左手拇指"), 172);
    m_result2 = caption("lb_Result2", QStringLiteral("比对结果"), 212);
    m_smatch = caption("lb_smatch", QString(), 262);
    // The closing notice needs more room than a step caption, so it is widened to 420 after
    // creation.
    m_smatch->setGeometry(CaptionLeft, 262, 420, 28);
    // Tags start at 0, so a result never compared reads as 0 percent in resultTag.
    m_result1->setProperty(TagProperty, 0);
    m_result2->setProperty(TagProperty, 0);

    m_msg = new QLabel(this);
    m_msg->setObjectName(QStringLiteral("sMsg"));
    m_msg->setGeometry(CaptionLeft, 300, 230, 24);

    m_scannerPicture = new QLabel(this);
    m_scannerPicture->setObjectName(QStringLiteral("Image2"));
    m_scannerPicture->setPixmap(FingerArtwork::scanner());
    m_scannerPicture->setGeometry(262, 190, 170, 110);

    m_finger = new QLabel(this);
    m_finger->setObjectName(QStringLiteral("Image3"));
    // Starts in the first table entry's column; ShowFingerHint moves it to the shown finger's
    // column.
    m_finger->setGeometry(FingerTable::of(0).pictureLeft, FingerTop, 110, 150);
    m_finger->setAttribute(Qt::WA_TranslucentBackground);

    m_arrow = new QLabel(this);
    m_arrow->setObjectName(QStringLiteral("Image1"));
    m_arrow->setPixmap(FingerArtwork::arrow());
    m_arrow->setGeometry(ArrowLeft, 26, 32, 24);

    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("imgFP"));
    // Sized exactly to the scanner picture, so FingerImage's output fills it unscaled.
    m_image->setGeometry(445, 7, FingerprintScanner::ImageWidth, FingerprintScanner::ImageHeight);
    m_image->setFrameShape(QFrame::Box);

    m_pause = new QPushButton(QStringLiteral("等 待"), this);
    m_pause->setObjectName(QStringLiteral("BitBtn1"));
    m_pause->setGeometry(253, 332, 84, 30);
    connect(m_pause, &QPushButton::clicked, this, &TFMatch::BitBtn1Click);
    m_exit = new QPushButton(QStringLiteral("退 出"), this);
    m_exit->setObjectName(QStringLiteral("BitBtn2"));
    m_exit->setGeometry(347, 332, 84, 30);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::close);
    // The closing notice is read over the scanner picture and the arrow, never under them.
    m_smatch->raise();
}

void TFMatch::setCheck(const QString& number, const unsigned char* data, int passThreshold)
{
    MatchStep = 0;
    PassThreshold = passThreshold;
    cardNumber = number;
    // The records are copied, so the caller's buffer must hold 2 * RecordBytes bytes only during
    // this call.
    fingerprints = QByteArray(reinterpret_cast<const char*>(data), 2 * FingerTable::RecordBytes);
    // The fingers are asked for in reverse record order: record 2 first, record 1 second, as
    // matchFinger compares them.
    FirstFinger = record(2)[FingerTable::CodeByte];
    SecondFinger = record(1)[FingerTable::CodeByte];
}

const unsigned char* TFMatch::record(int which) const
{
    // which is 1 or 2; record 1 starts at byte 0, record 2 at RecordBytes.
    return reinterpret_cast<const unsigned char*>(fingerprints.constData()) + (which - 1) * FingerTable::RecordBytes;
}

int TFMatch::resultTag(int which) const
{
    // Any value other than 1 reads lb_Result2.
    return (which == 1 ? m_result1 : m_result2)->property(TagProperty).toInt();
}

QString TFMatch::errorText(int32_t code)
{
    std::vector<char> text(FingerprintScanner::ErrorTextBytes + 1, '\0');
    m_scanner->getErrorInfo(code, text.data());
    text[FingerprintScanner::ErrorTextBytes - 1] = '\0';  // the library's text may fill the buffer
    return Gbk::toUnicode(QByteArray(text.data()));
}

void TFMatch::pointArrowAt(QLabel* label, int left)
{
    // Centres the arrow vertically on the label: for lb_step2 at top 118, height 28 and the
    // 24-pixel arrow, the arrow top is 118 + (28 - 24) / 2 = 120.
    m_arrow->move(left, label->y() + (label->height() - m_arrow->height()) / 2);
}

void TFMatch::ShowFingerSteps()
{
    // Steps 1 and 3 name their finger from the table; step 2's text stays fixed.
    m_step1->setText(QStringLiteral("第一步：请按") + FingerTable::of(FirstFinger).name);
    m_step3->setText(QStringLiteral("第三步：请按") + FingerTable::of(SecondFinger).name);
}

void TFMatch::ShowFingerHint(int step, bool settle)
{
    // Only steps 0 and 2 ask for a finger; any other step leaves the picture as it is.
    int finger;
    if (step == 0)
        finger = FirstFinger;
    else if (step == 2)
        finger = SecondFinger;
    else
        return;
    if (m_shownFinger == finger) {
        // The pressing motion: down and up, one move per tick.
        m_fingerTop = m_fingerTop == FingerTop ? FingerPressedTop : FingerTop;
    } else {
        // A new finger resets the motion and plays that finger's voice prompt once, when its
        // picture first appears.
        m_shownFinger = finger;
        VoicePrompts::play(finger);
        const FingerTable::Entry entry = FingerTable::of(finger);
        m_finger->setPixmap(FingerArtwork::finger(QLatin1String(entry.picture)));
        m_finger->setProperty("picture", QLatin1String(entry.picture));
        m_fingerTop = FingerTop;
        m_finger->move(entry.pictureLeft, FingerTop);
    }
    // settle puts the picture back up, so after a comparison or a finished step the finger is not
    // left pressed.
    if (settle)
        m_fingerTop = FingerTop;
    m_finger->move(m_finger->x(), m_fingerTop);
}

bool TFMatch::StartCapture()
{
    // -1 matches no finger code taken from a byte, so the first hint below always loads the
    // picture and plays its prompt.
    m_shownFinger = -1;
    m_msg->clear();
    ShowFingerSteps();
    m_smatch->clear();
    pointArrowAt(m_step1, ArrowLeft);
    m_arrow->show();

    const int32_t opened = m_scanner ? m_scanner->init() : 0;
    // On failure m_captureStarted stays false and the caller gets false; the message is the
    // library's error text, or empty with no scanner.
    if (opened != FingerprintScanner::Ok) {
        Timer_Match->stop();
        m_msg->setText(m_scanner ? errorText(opened) : QString());
        return false;
    }
    m_captureStarted = true;
    int32_t unused = 0;
    // Brightness and contrast are read and their values discarded.
    m_scanner->getBright(Channel, &unused);
    m_scanner->getContrast(Channel, &unused);
    const QString message = QStringLiteral("初始化成功");
    m_scanner->beginCapture(Channel);
    // -2 stays in Fp1 and Fp2 unless step 5 is reached, so a window closed early reports the check
    // as broken off.
    Fp1 = -2;
    Fp2 = -2;
    MatchStep = 0;
    ShowFingerHint(0, false);
    VoicePrompts::play(FirstFinger);
    colour(m_step1, Qt::red);
    Timer_Match->start(300);
    m_msg->setText(message);
    return true;
}

void TFMatch::setVerdict(QLabel* result, int finger, int percent)
{
    const bool left = FingerTable::isLeftHand(finger);
    // Strictly greater: with the default threshold 40, a score of 40 fails and 41 passes.
    const bool passed = percent > PassThreshold;
    colour(result, passed ? Qt::blue : Qt::red);
    // Verdict prompts: 2 left passed, 1 left failed, 5 right passed, 4 right failed.
    VoicePrompts::play(passed ? (left ? 2 : 5) : (left ? 1 : 4));
    result->setText((left ? QStringLiteral("左手比对结果：") : QStringLiteral("右手比对结果：")) +
                    QString::number(percent) + QLatin1Char('%'));
    // Kept for the final scores and for the both-passed prompt in step 3.
    result->setProperty(TagProperty, percent);
}

void TFMatch::saveResultPicture(const QByteArray& bmp, const char* suffix)
{
    // The number comes from the card; one that would lead out of Data/ names no picture.
    if (cardNumber.contains(QLatin1Char('/')) || cardNumber.contains(QLatin1Char('\\')))
        return;
    // For card number 123 and the first finger this names Data/123_L.bmp in the program folder.
    const QString file = ProgramFolder::file(QStringLiteral("Data/") + cardNumber + QLatin1String(suffix));
    // Swallowed: a missing Data folder or an unwritable file leaves no picture, the check goes on.
    (void)WriteBytesToFile(file, bmp.constData(), bmp.size());
}

void TFMatch::matchFinger(int step)
{
    // Step 0 compares against record 2 and fills lb_Result1; step 2 against record 1 and fills
    // lb_Result2.
    const bool first = step == 0;
    QLabel* stepLabel = first ? m_step1 : m_step3;
    int32_t raw = 0;
    const int32_t result = m_scanner->matchCharFromSensor(record(first ? 2 : 1), &raw);
    const int percent = ScoreToPercent(raw);
    QString message;
    if (result == FingerprintScanner::Ok) {
        ShowFingerHint(step, true);
        colour(stepLabel, Qt::darkGreen);
        message = QStringLiteral("特征采集完毕,结果：") + QString::number(percent);
        QByteArray bmp(FingerprintScanner::ImageBytes, '\0');
        if (m_scanner->getFpBmpData(Channel, reinterpret_cast<unsigned char*>(bmp.data())) == FingerprintScanner::Ok) {
            // Marks a prompt due on the next step's tick: the change of finger after the first
            // finger, the overall verdict after the second.
            PendingVoice = 1;
            if (first) {
                MatchStep = 1;
                pointArrowAt(m_step2, ArrowLeft);
                DrawFingerImage(reinterpret_cast<const unsigned char*>(bmp.constData()));
                saveResultPicture(bmp, "_L.bmp");
                setVerdict(m_result1, FirstFinger, percent);
            } else {
                MatchStep = 3;
                // m_pause sits at x 253, so the arrow goes to 208, beside the closing notice.
                pointArrowAt(m_smatch, m_pause->x() - 45);
                CloseCountdown = 5;
                // The 100 ms interval brings step 3's first tick soon; that tick sets one second.
                Timer_Match->setInterval(100);
                DrawFingerImage(reinterpret_cast<const unsigned char*>(bmp.constData()));
                saveResultPicture(bmp, "_R.bmp");
                setVerdict(m_result2, SecondFinger, percent);
                // While this pause runs, timer ticks are dropped by the m_inTick guard.
                Pause::current().pause(1000);
            }
        }
        // A failed image request keeps the step: the finger is compared again at the next tick.
    } else if (result == FingerprintScanner::NoFinger) {
        // No finger keeps the step, so the next tick tries again and the hint picture moves one
        // position.
        ShowFingerHint(step, false);
        colour(stepLabel, Qt::red);
        message = QStringLiteral("请按手指比对");
    } else {
        // Any other library result shows its error text and keeps the step.
        ShowFingerHint(step, false);
        message = errorText(result);
    }
    m_msg->setText(message);
}

void TFMatch::Timer_MatchTimer()
{
    // The pauses below keep timers running; a tick that arrives meanwhile is dropped, as if the
    // thread were blocked.
    if (m_inTick || !m_scanner)
        return;
    // Cleared on every path out of the tick, including the early returns of steps 0, 2 and 5.
    m_inTick = true;
    QString message;
    switch (MatchStep) {
    case 0:
    case 2:
        matchFinger(MatchStep);
        m_inTick = false;
        return;
    case 1: {
        int32_t raw = 0;
        // Only whether a finger is on the sensor matters here; a match or an error both count as
        // the finger still down, and the score is unused.
        if (m_scanner->matchCharFromSensor(record(2), &raw) == FingerprintScanner::NoFinger) {
            colour(m_step2, Qt::darkGreen);
            MatchStep = 2;
            pointArrowAt(m_step3, ArrowLeft);
            ShowFingerHint(2, true);
        } else {
            // The change-of-finger prompt plays once, on the first tick the finger is still down,
            // after a one-second pause.
            if (PendingVoice == 1) {
                Pause::current().pause(1000);
                VoicePrompts::play(PromptChangeFinger);
                PendingVoice = 0;
            }
            message = QStringLiteral("请更换手指");
            colour(m_step2, Qt::red);
        }
        break;
    }
    case 3:
        // From CloseCountdown 5 the notice shows 5, 4, 3, 2, 1 on one-second ticks; the tick that
        // finds 0 replaces it with the plain notice and moves to step 5, which closes 100 ms
        // later.
        Timer_Match->setInterval(1000);
        m_smatch->setText(QStringLiteral("比对结束，请确认。窗口将") + QString::number(CloseCountdown) +
                          QStringLiteral("秒后关闭"));
        if (CloseCountdown > 0) {
            --CloseCountdown;
            if (PendingVoice == 1) {
                Pause::current().pause(1000);
                // Both percentages must be strictly above the threshold for prompt 6.
                const bool bothPassed = resultTag(1) > PassThreshold && resultTag(2) > PassThreshold;
                VoicePrompts::play(bothPassed ? PromptBothPassed : PromptNotBothPassed);
                PendingVoice = 0;
            }
        } else {
            MatchStep = 5;
            Timer_Match->setInterval(100);
            m_smatch->setText(QStringLiteral("比对结束，请确认。"));
        }
        break;
    case 5:
        // Only here are the percentages copied; every other way out keeps -2 from StartCapture.
        Fp1 = resultTag(1);
        Fp2 = resultTag(2);
        m_arrow->hide();
        Timer_Match->stop();
        m_inTick = false;
        close();
        return;
    default:
        break;
    }
    m_msg->setText(message);
    m_inTick = false;
}

void TFMatch::BitBtn1Click()
{
    // Pausing stops only the timer, not the scanner or the step; start() resumes with the interval
    // the current step last set.
    if (Timer_Match->isActive()) {
        Timer_Match->stop();
        m_arrow->hide();
        m_pause->setText(QStringLiteral("开始"));
    } else {
        Timer_Match->start();
        m_arrow->show();
        m_pause->setText(QStringLiteral("等待"));
    }
}

QImage TFMatch::FingerImage(const unsigned char* bmp)
{
    constexpr int W = FingerprintScanner::ImageWidth;
    constexpr int H = FingerprintScanner::ImageHeight;
    QImage image(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y) {
        // Rows are W bytes with no padding after ImageHeaderBytes and stored bottom-up, so output
        // row 0 reads stored row H - 1 and the last output row reads stored row 0.
        const unsigned char* row = bmp + FingerprintScanner::ImageHeaderBytes + W * (H - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < W; ++x)
            out[x] = qRgb(row[x], row[x], row[x]);
    }
    return image;
}

void TFMatch::DrawFingerImage(const unsigned char* bmp)
{
    m_image->setPixmap(QPixmap::fromImage(FingerImage(bmp)));
}

void TFMatch::FormClose()
{
    // Stopped first so no tick reaches the scanner after it is closed.
    Timer_Match->stop();
    if (!m_captureStarted)
        return;  // the scanner was never opened by this window
    // Cleared before the calls, so FormClose running again from closeEvent, reject or the
    // destructor does nothing more.
    m_captureStarted = false;
    // Swallowed: closing errors would only become text that nobody reads.
    m_scanner->endCapture(Channel);
    m_scanner->close();
}

void TFMatch::closeEvent(QCloseEvent* event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TFMatch::reject()
{
    // Escape closes like the close box.
    FormClose();
    QDialog::reject();
}
