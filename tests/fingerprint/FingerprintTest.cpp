// The fingerprint room: score conversion, the card's finger summary, the scanner version and the
// step machine of the fingerprint window driven tick by tick against a scripted scanner.
#include "FakeDialogs.h"
#include "FingerArtwork.h"
#include "FingerTable.h"
#include "FingerprintCheck.h"
#include "ProgramFolder.h"
#include "RecordingAudio.h"
#include "ScriptedScanner.h"
#include "TFMatch.h"
#include "VoicePrompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <array>

namespace {
using Sensor = ScriptedScanner::Sensor;
// The scripted sensor takes these result codes; in a Sensor{Ok, n} entry n is the raw score that
// ScoreToPercent turns into the shown percent, so 23 gives 54, 25 gives 89 and 22 gives 40.
constexpr int Ok = FingerprintScanner::Ok;
constexpr int NoFinger = FingerprintScanner::NoFinger;

// The card's 1024 bytes with a finger code and a quality in each record.
std::array<unsigned char, 1024> card(int code1, int quality1, int code2, int quality2)
{
    // Zero-filled, so every byte but the four set reads as 0. Record 1 starts at offset 0 and
    // record 2 at 512, and each keeps its finger code at byte 5 and its quality at byte 6.
    std::array<unsigned char, 1024> data{};
    data[5] = static_cast<unsigned char>(code1);
    data[6] = static_cast<unsigned char>(quality1);
    data[512 + 5] = static_cast<unsigned char>(code2);
    data[512 + 6] = static_cast<unsigned char>(quality2);
    return data;
}

// Returns the label's text colour from its palette, which is how the window marks a step or a
// result red, blue or dark green.
QColor colourOf(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// with the expected image.
QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Drives the window by calling its timer slot directly, so each step runs at once and in a known
// order against the scanner's queued sensor answers.
class FingerprintTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and rebuilds every fixture from scratch, so no queued sensor
    // entry, recorded wave or saved image carries over.
    void init();
    // Tears the fixtures down in reverse order and clears the program folder before the temporary
    // directory it names is removed.
    void cleanup();

    void fingerPicturesAreWhole_data();
    void fingerPicturesAreWhole();
    void closingNoticeIsOnTop();
    void scoreToPercent_data();
    void scoreToPercent();
    void summary_data();
    void summary();
    void scannerVersion_data();
    void scannerVersion();
    void promptsAreEightBitMonoWaves();

    void startAsksForRecordTwoFirst();
    void wholeCheckWalksBothFingers();
    void thresholdEdge_data();
    void thresholdEdge();
    void unknownFingerCodeGetsGenericPicture();
    void fingerKeptOnSensorHearsChangePromptOnce();
    void sensorErrorShownAndStepRetried();
    void failedImageRequestComparesAgain();
    void missingDataFolderOrStrayCardNumberSavesNothing();
    void pauseButtonFreezesTheStep();
    void imageIsDrawnBottomUp();

    void noComparisonWithoutScannerOrVersionTwo_data();
    void noComparisonWithoutScannerOrVersionTwo();
    void scannerFailingToOpenForCapture();
    void exitAfterFirstFingerStoresBrokenOff();
    void finishedCheckHandsBackScores();

private:
    // findChild returns null for an unknown name, so a misspelt object name crashes at the
    // caller's dereference.
    QLabel* label(TFMatch& w, const char* name) { return w.findChild<QLabel*>(QLatin1String(name)); }
    // The default threshold of 40 is the one the percent table's edge cases are built around.
    void start(TFMatch& w, int code1, int code2, int threshold = 40);
    // Calls the timer slot directly instead of waiting out its 300, 100 or 1000 ms interval.
    void tick(TFMatch& w, int times = 1);

    // Held by pointer so init and cleanup can create and destroy them per test function in a fixed
    // order.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<RecordingAudio> m_audio;
    std::unique_ptr<FakePause> m_pause;
    std::unique_ptr<ScriptedScanner> m_scanner;
};

void FingerprintTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_home->path()).mkdir(QStringLiteral("Data")));
    // Points the code under test at the temporary home, so saved finger images land in its Data
    // folder as <card number>_L.bmp and _R.bmp.
    ProgramFolder::setPath(m_home->path());
    m_audio = std::make_unique<RecordingAudio>();
    m_pause = std::make_unique<FakePause>();
    m_scanner = std::make_unique<ScriptedScanner>();
}

void FingerprintTest::cleanup()
{
    m_scanner.reset();
    m_pause.reset();
    m_audio.reset();
    // Cleared before m_home goes, so nothing is left pointing at a deleted directory.
    ProgramFolder::setPath(QString());
    m_home.reset();
}

void FingerprintTest::start(TFMatch& w, int code1, int code2, int threshold)
{
    // Qualities 80 and 90 are fixed; only the two finger codes vary between callers.
    const auto data = card(code1, 80, code2, 90);
    w.setCheck(QStringLiteral("110101199001011234"), data.data(), threshold);
    // QVERIFY in a helper only returns from the helper, so a caller keeps running after a failed
    // start and fails on its own later checks.
    QVERIFY(w.StartCapture());
}

void FingerprintTest::tick(TFMatch& w, int times)
{
    for (int i = 0; i < times; ++i)
        w.Timer_MatchTimer();
}

void FingerprintTest::scoreToPercent_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("percent");
    // Indexed by raw score, so table[raw] is the expected percent: raw 22 gives 40, raw 23 gives
    // 54 and raw 26 and above give 100.
    const int table[] = {0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,   1,   1,   1,   2,  3,
                         4, 6, 9, 13, 20, 28, 40, 54, 72, 89, 100, 100, 100, 100, 100};
    for (int raw = 0; raw <= 30; ++raw)
        QTest::addRow("raw %d", raw) << raw << table[raw];
    // Out-of-range input clamps: any negative score gives 0 and anything past the table gives 100.
    QTest::newRow("negative") << -40 << 0;
    QTest::newRow("far above the scale") << 100000 << 100;
}

void FingerprintTest::scoreToPercent()
{
    QFETCH(int, raw);
    QFETCH(int, percent);
    QCOMPARE(ScoreToPercent(raw), percent);
}

// Codes 11 to 15 are the right-hand fingers and 16 to 20 the left. The text lists record 1 and
// then record 2, and a code outside the table, such as 0 or 97, drops that record's part.
void FingerprintTest::summary_data()
{
    QTest::addColumn<int>("code1");
    QTest::addColumn<int>("quality1");
    QTest::addColumn<int>("code2");
    QTest::addColumn<int>("quality2");
    QTest::addColumn<QString>("text");
    QTest::newRow("right thumb, left thumb") << 11 << 85 << 16 << 90 << QStringLiteral("右手拇指质量85,左手拇指质量90");
    QTest::newRow("index fingers") << 12 << 50 << 17 << 61 << QStringLiteral("右手食指质量50,左手食指质量61");
    QTest::newRow("little fingers") << 15 << 3 << 20 << 255 << QStringLiteral("右手小指质量3,左手小指质量255");
    // Record 1 must hold a right-hand code and record 2 a left-hand code; swapped hands give an
    // empty summary even though both codes are known.
    QTest::newRow("hands swapped") << 16 << 85 << 11 << 90 << QString();
    QTest::newRow("record 1 only") << 14 << 70 << 97 << 90 << QStringLiteral("右手环指质量70");
    QTest::newRow("record 2 only") << 0 << 0 << 18 << 66 << QStringLiteral("左手中指质量66");
    QTest::newRow("no records") << 0 << 0 << 0 << 0 << QString();
}

void FingerprintTest::summary()
{
    QFETCH(int, code1);
    QFETCH(int, quality1);
    QFETCH(int, code2);
    QFETCH(int, quality2);
    QFETCH(QString, text);
    QCOMPARE(FingerprintSummary(card(code1, quality1, code2, quality2).data()), text);
}

// Only the first seven characters are kept: "Ver2.01.07 build 9" becomes "Ver2.01", while the
// shorter "Ver2" stays whole. Text without the "Ver" prefix reads as "Ver1.00", a failed version
// query gives an empty string, and a failed Init gives the scanner's error text for that code
// after calling Init alone.
void FingerprintTest::scannerVersion_data()
{
    QTest::addColumn<int>("initResult");
    QTest::addColumn<int>("versionResult");
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("calls");
    const QStringList opened{QStringLiteral("Init"), QStringLiteral("GetFirmWareVersion"), QStringLiteral("Close")};
    QTest::newRow("version 2") << Ok << Ok << QByteArray("Ver2.01.07 build 9") << QStringLiteral("Ver2.01") << opened;
    QTest::newRow("short text") << Ok << Ok << QByteArray("Ver2") << QStringLiteral("Ver2") << opened;
    QTest::newRow("no Ver prefix") << Ok << Ok << QByteArray("V2.00") << QStringLiteral("Ver1.00") << opened;
    QTest::newRow("version fails") << Ok << -3 << QByteArray() << QString() << opened;
    QTest::newRow("does not open") << -5 << Ok << QByteArray() << QStringLiteral("设备未连接")
                                   << QStringList{QStringLiteral("Init")};
}

void FingerprintTest::scannerVersion()
{
    QFETCH(int, initResult);
    QFETCH(int, versionResult);
    QFETCH(QByteArray, firmware);
    QFETCH(QString, version);
    QFETCH(QStringList, calls);
    m_scanner->initResult = initResult;
    m_scanner->versionResult = versionResult;
    m_scanner->version = firmware;
    // The error text comes from the scanner as GBK bytes, and the expected result shows it decoded
    // to Unicode.
    m_scanner->errorTexts[-5] = QByteArray("\xc9\xe8\xb1\xb8\xce\xb4\xc1\xac\xbd\xd3"); // GBK 设备未连接
    QCOMPARE(GetScannerVersion(m_scanner.get()), version);
    QCOMPARE(m_scanner->calls, calls);
    // Zero open handles means every successful Init was matched by a Close.
    QCOMPARE(m_scanner->opened, 0);
    // A null scanner yields an empty string without any call.
    QCOMPARE(GetScannerVersion(nullptr), QString());
}

void FingerprintTest::promptsAreEightBitMonoWaves()
{
    // Prompts 1 to 7 are the result and status voices, and 11 to 20 are the finger prompts,
    // numbered by finger code.
    for (int number : {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) {
        const QByteArray wave = VoicePrompts::wave(number);
        QVERIFY2(wave.startsWith("RIFF") && wave.mid(8, 4) == "WAVE", qPrintable(QString::number(number)));
        // The quint8 casts stop a negative char from sign-extending before the little-endian
        // halves are joined.
        const auto u16 = [&wave](int at) { return quint8(wave[at]) | quint8(wave[at + 1]) << 8; };
        const auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
        QCOMPARE(u16(22), 1);      // mono
        QCOMPARE(u32(24), 32000u); // samples per second
        QCOMPARE(u16(34), 8);      // bits per sample
        // Assumes the canonical 44-byte header. At 8-bit mono one byte is one sample, so a
        // 48044-byte wave lasts (48044 − 44) / 32000 = 1.5 s.
        const double seconds = (wave.size() - 44) / 32000.0;
        QVERIFY2(seconds >= 1.2 && seconds <= 3.0, qPrintable(QString::number(seconds)));
    }
    // Numbers with no recording give an empty array, which the window then leaves silent.
    QVERIFY(VoicePrompts::wave(8).isEmpty());
    QVERIFY(VoicePrompts::wave(97).isEmpty());
}

void FingerprintTest::startAsksForRecordTwoFirst()
{
    TFMatch w(m_scanner.get());
    QCOMPARE(w.windowTitle(), QStringLiteral("指纹比对窗口"));
    QCOMPARE(w.size(), QSize(711, 374));
    start(w, 11, 16);
    // Record 2 (code 16) is asked first and record 1 (code 11) second.
    QCOMPARE(w.FirstFinger, 16);
    QCOMPARE(w.SecondFinger, 11);
    // Opening for capture calls Init, then reads brightness and contrast before BeginCapture.
    QCOMPARE(m_scanner->calls, (QStringList{QStringLiteral("Init"), QStringLiteral("GetBright:0"),
                                            QStringLiteral("GetContrast:0"), QStringLiteral("BeginCapture:0")}));
    QCOMPARE(label(w, "lb_step1")->text(), QStringLiteral("第一步：请按左手拇指"));
    QCOMPARE(label(w, "lb_step3")->text(), QStringLiteral("第三步：请按右手拇指"));
    QCOMPARE(label(w, "sMsg")->text(), QStringLiteral("初始化成功"));
    QCOMPARE(colourOf(label(w, "lb_step1")), QColor(Qt::red));
    // Both scores stay at −2 until the step machine finishes.
    QCOMPARE(w.Fp1, -2);
    QCOMPARE(w.Fp2, -2);
    QVERIFY(w.Timer_Match->isActive());
    QCOMPARE(w.Timer_Match->interval(), 300);
    // The picture of the left thumb, and its prompt.
    QLabel* finger = label(w, "Image3");
    // The picture property names the finger artwork, and its place on the form depends on the
    // finger: the left thumb sits at (246, 50).
    QCOMPARE(finger->property("picture").toString(), QStringLiteral("lk_muzhiL"));
    QCOMPARE(finger->pos(), QPoint(246, 50));
    QVERIFY(!m_audio->waves.isEmpty());
    // The first finger's prompt is the wave whose number is that finger's code.
    QCOMPARE(m_audio->waves.last(), VoicePrompts::wave(16));
    QCOMPARE(label(w, "Image1")->x(), 208);
    w.close();
    // Closing the window ends the capture and closes the scanner.
    QCOMPARE(m_scanner->opened, 0);
}

// Walks one full check: two idle ticks, the first finger, the lift, the second finger, the
// six-tick countdown and the final tick that publishes the scores.
void FingerprintTest::wholeCheckWalksBothFingers()
{
    TFMatch w(m_scanner.get());
    start(w, 11, 16);
    m_audio->clear();
    m_scanner->sensor << Sensor{NoFinger} << Sensor{NoFinger} << Sensor{Ok, 23};
    QLabel* finger = label(w, "Image3");

    // No finger yet: the picture presses up and down.
    tick(w);
    QCOMPARE(label(w, "sMsg")->text(), QStringLiteral("请按手指比对"));
    // While no finger is on the sensor, each tick moves the picture between y = 100 and y = 50 to
    // suggest pressing.
    QCOMPARE(finger->y(), 100);
    tick(w);
    QCOMPARE(finger->y(), 50);
    QCOMPARE(w.MatchStep, 0);

    // The left thumb against record 2.
    tick(w);
    QCOMPARE(w.MatchStep, 1);
    QStringList matched = m_scanner->calls.filter(QStringLiteral("Match:"));
    // Duplicates are removed because one tick may ask Match more than once; only record 2's code
    // 16 may appear.
    matched.removeDuplicates();
    QCOMPARE(matched, QStringList{QStringLiteral("Match:16")});
    // Raw 23 gives 54, which is above the threshold of 40, so the result is blue and the left-pass
    // prompt 2 plays.
    QCOMPARE(label(w, "sMsg")->text(), QStringLiteral("特征采集完毕,结果：54"));
    QCOMPARE(label(w, "lb_Result1")->text(), QStringLiteral("左手比对结果：54%"));
    QCOMPARE(colourOf(label(w, "lb_Result1")), QColor(Qt::blue));
    QCOMPARE(w.resultTag(1), 54);
    QCOMPARE(m_audio->waves.last(), VoicePrompts::wave(2));
    const QString left = m_home->filePath(QStringLiteral("Data/110101199001011234_L.bmp"));
    QCOMPARE(readAll(left), ScriptedScanner::testImage());
    // Only the finger that has been compared is saved; the right image does not exist yet.
    QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("Data/110101199001011234_R.bmp"))));
    QCOMPARE(label(w, "Image1")->y(), label(w, "lb_step2")->y() + 2);

    // Lifted: the right thumb is asked for.
    m_audio->clear();
    m_scanner->calls.clear();
    // Three entries serve the lift tick and the two ticks of step 2. After the reset the call log
    // shows one more query with code 16 and then two with code 11.
    m_scanner->sensor << Sensor{NoFinger} << Sensor{NoFinger} << Sensor{Ok, 26};
    tick(w);
    QCOMPARE(w.MatchStep, 2);
    QCOMPARE(m_audio->waves, QList<QByteArray>{VoicePrompts::wave(11)});
    QCOMPARE(finger->property("picture").toString(), QStringLiteral("lk_muzhiR"));
    QCOMPARE(finger->pos(), QPoint(314, 50));
    tick(w, 2);
    QCOMPARE(w.MatchStep, 3);
    QCOMPARE(m_scanner->calls.filter(QStringLiteral("Match:")),
             (QStringList{QStringLiteral("Match:16"), QStringLiteral("Match:11"), QStringLiteral("Match:11")}));
    // Raw 26 is off the top of the table, so the result is capped at 100.
    QCOMPARE(label(w, "lb_Result2")->text(), QStringLiteral("右手比对结果：100%"));
    QCOMPARE(m_audio->waves.last(), VoicePrompts::wave(5));
    QCOMPARE(readAll(m_home->filePath(QStringLiteral("Data/110101199001011234_R.bmp"))), ScriptedScanner::testImage());
    // After the second finger the interval drops to 100 ms, and a 1000 ms pause is recorded rather
    // than waited.
    QCOMPARE(w.Timer_Match->interval(), 100);
    QCOMPARE(m_pause->pauses, QList<int>{1000});
    QCOMPARE(label(w, "Image1")->x(), w.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->x() - 45);

    // Countdown 5 .. 0 at one-second ticks; the first one voices the final verdict.
    m_audio->clear();
    // Six ticks show 5 down to 0. Only the first voices the final prompt 6, given here because
    // both fingers passed; finishedCheckHandsBackScores expects 7 when one fails.
    for (int shown = 5; shown >= 0; --shown) {
        tick(w);
        if (shown > 0) {
            QCOMPARE(w.Timer_Match->interval(), 1000);
            QCOMPARE(label(w, "lb_smatch")->text(), QStringLiteral("比对结束，请确认。窗口将%1秒后关闭").arg(shown));
        }
    }
    QCOMPARE(m_audio->waves, QList<QByteArray>{VoicePrompts::wave(6)});
    QCOMPARE(m_pause->pauses, (QList<int>{1000, 1000}));
    QCOMPARE(label(w, "lb_smatch")->text(), QStringLiteral("比对结束，请确认。"));
    QCOMPARE(w.MatchStep, 5);
    QCOMPARE(w.Timer_Match->interval(), 100);
    // Fp1 is still −2 at step 5 and is set only on the next tick.
    QCOMPARE(w.Fp1, -2);

    tick(w);
    // Fp1 holds the finger asked first (record 2, raw 23 → 54) and Fp2 the second (raw 26 → 100).
    QCOMPARE(w.Fp1, 54);
    QCOMPARE(w.Fp2, 100);
    QVERIFY(!w.Timer_Match->isActive());
    // The last tick stops the timer, ends the capture and closes the scanner, leaving no handle
    // open.
    QVERIFY(m_scanner->calls.endsWith(QStringLiteral("Close")));
    QVERIFY(m_scanner->calls.contains(QStringLiteral("EndCapture:0")));
    QCOMPARE(m_scanner->opened, 0);
}

// At threshold 40, raw 22 gives exactly 40 and counts as failed (red), while raw 23 gives 54 and
// passes (blue). The hand follows the code: 16 and 17 are left, 11 and 12 right. Prompts are 2 and
// 1 for a left pass and fail, 5 and 4 for a right one.
void FingerprintTest::thresholdEdge_data()
{
    QTest::addColumn<bool>("secondStep");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<int>("prompt");
    QTest::newRow("first, left, 22") << false << 16 << 22 << QStringLiteral("左手比对结果：40%") << false << 1;
    QTest::newRow("first, left, 23") << false << 16 << 23 << QStringLiteral("左手比对结果：54%") << true << 2;
    QTest::newRow("first, right, 22") << false << 12 << 22 << QStringLiteral("右手比对结果：40%") << false << 4;
    QTest::newRow("first, right, 23") << false << 12 << 23 << QStringLiteral("右手比对结果：54%") << true << 5;
    QTest::newRow("second, left, 22") << true << 17 << 22 << QStringLiteral("左手比对结果：40%") << false << 1;
    QTest::newRow("second, left, 23") << true << 17 << 23 << QStringLiteral("左手比对结果：54%") << true << 2;
    QTest::newRow("second, right, 22") << true << 11 << 22 << QStringLiteral("右手比对结果：40%") << false << 4;
    QTest::newRow("second, right, 23") << true << 11 << 23 << QStringLiteral("右手比对结果：54%") << true << 5;
}

void FingerprintTest::thresholdEdge()
{
    QFETCH(bool, secondStep);
    QFETCH(int, code);
    QFETCH(int, raw);
    QFETCH(QString, caption);
    QFETCH(bool, passes);
    QFETCH(int, prompt);
    TFMatch w(m_scanner.get());
    // The finger under test is asked first (record 2) or second (record 1); the other one is a
    // finger of the other hand.
    if (secondStep) {
        // Record 2 is code 20. Raw 30 passes it, and the NoFinger entry is the lift that moves on
        // to step 2, where the finger under test in record 1 is asked.
        start(w, code, 20);
        m_scanner->sensor << Sensor{Ok, 30} << Sensor{NoFinger};
        tick(w, 2);
        QCOMPARE(w.MatchStep, 2);
    } else {
        // Here record 2 holds the finger under test, and code 15 in record 1 is never reached.
        start(w, 15, code);
    }
    m_scanner->sensor << Sensor{Ok, raw};
    tick(w);
    QLabel* result = label(w, secondStep ? "lb_Result2" : "lb_Result1");
    QCOMPARE(result->text(), caption);
    QCOMPARE(colourOf(result), passes ? QColor(Qt::blue) : QColor(Qt::red));
    QCOMPARE(m_audio->waves.last(), VoicePrompts::wave(prompt));
    // resultTag keeps the percent shown, 40 or 54.
    QCOMPARE(w.resultTag(secondStep ? 2 : 1), raw == 22 ? 40 : 54);
}

void FingerprintTest::unknownFingerCodeGetsGenericPicture()
{
    TFMatch w(m_scanner.get());
    // Code 97 is in no finger table, so record 2 names no finger.
    start(w, 11, 97);
    QCOMPARE(label(w, "lb_step1")->text(), QStringLiteral("第一步：请按"));
    QLabel* finger = label(w, "Image3");
    QCOMPARE(finger->property("picture").toString(), QStringLiteral("lk_shouzhi"));
    // The generic picture has its own place on the form.
    QCOMPARE(finger->pos(), QPoint(322, 50));
    QVERIFY(m_audio->waves.isEmpty()); // no recording for 97
    // A code outside the table counts as the left hand.
    m_scanner->sensor << Sensor{Ok, 25};
    tick(w);
    // Raw 25 gives 89.
    QCOMPARE(label(w, "lb_Result1")->text(), QStringLiteral("左手比对结果：89%"));
}

void FingerprintTest::fingerKeptOnSensorHearsChangePromptOnce()
{
    TFMatch w(m_scanner.get());
    start(w, 11, 16);
    // The first entry completes step 1. The next four, including the −7 error, all count as the
    // finger still being on the sensor.
    m_scanner->sensor << Sensor{Ok, 25} << Sensor{Ok, 25} << Sensor{Ok, 24} << Sensor{-7} << Sensor{Ok, 25};
    tick(w);
    m_audio->clear();
    for (int i = 0; i < 4; ++i) {
        tick(w);
        QCOMPARE(w.MatchStep, 1);
        QCOMPARE(label(w, "sMsg")->text(), QStringLiteral("请更换手指"));
        QCOMPARE(colourOf(label(w, "lb_step2")), QColor(Qt::red));
    }
    // The change-finger prompt and its 1000 ms pause happen once however many ticks the finger
    // stays.
    QCOMPARE(m_audio->waves, QList<QByteArray>{VoicePrompts::wave(3)});
    QCOMPARE(m_pause->pauses, QList<int>{1000});
    // With the script used up the sensor no longer reports a finger, which counts as the lift and
    // turns step 2's label dark green.
    tick(w); // lifted
    QCOMPARE(w.MatchStep, 2);
    QCOMPARE(colourOf(label(w, "lb_step2")), QColor(Qt::darkGreen));
    QCOMPARE(label(w, "sMsg")->text(), QString());
}

void FingerprintTest::sensorErrorShownAndStepRetried()
{
    TFMatch w(m_scanner.get());
    start(w, 11, 16);
    m_scanner->errorTexts[-7] = QByteArray("\xb4\xab\xb8\xd0\xc6\xf7\xd4\xe0"); // GBK 传感器脏
    m_scanner->sensor << Sensor{-7} << Sensor{Ok, 24};
    tick(w);
    QCOMPARE(label(w, "sMsg")->text(), QStringLiteral("传感器脏"));
    // A sensor error leaves the step where it was, and the next tick tries it again.
    QCOMPARE(w.MatchStep, 0);
    tick(w);
    QCOMPARE(w.MatchStep, 1);
}

void FingerprintTest::failedImageRequestComparesAgain()
{
    TFMatch w(m_scanner.get());
    start(w, 11, 16);
    m_scanner->sensor << Sensor{Ok, 24} << Sensor{Ok, 25};
    // Only the first image request fails with −3; later ones use the scanner's default answer.
    m_scanner->imageResults << -3;
    tick(w);
    QCOMPARE(w.MatchStep, 0);
    // A failed image request throws away that attempt's score and saves no file.
    QCOMPARE(w.resultTag(1), 0);
    QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("Data/110101199001011234_L.bmp"))));
    tick(w);
    QCOMPARE(w.MatchStep, 1);
    QCOMPARE(w.resultTag(1), 89);
    // Two Match calls show the finger was compared again rather than reusing the first score.
    QCOMPARE(m_scanner->calls.filter(QStringLiteral("Match:")).size(), 2);
}

void FingerprintTest::missingDataFolderOrStrayCardNumberSavesNothing()
{
    // A card number that would lead out of Data/ names no file anywhere.
    {
        TFMatch w(m_scanner.get());
        const auto data = card(11, 80, 16, 90);
        // The check still runs and scores, but the image name is refused, so no file is written
        // inside or outside Data.
        w.setCheck(QStringLiteral("../escape"), data.data(), 40);
        QVERIFY(w.StartCapture());
        m_scanner->sensor << Sensor{Ok, 25};
        tick(w);
        QCOMPARE(w.MatchStep, 1);
        QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("escape_L.bmp"))));
        QCOMPARE(QDir(m_home->filePath(QStringLiteral("Data"))).entryList(QDir::Files), QStringList());
    }
    // Without the Data folder the check simply goes on.
    QVERIFY(QDir(m_home->filePath(QStringLiteral("Data"))).removeRecursively());
    TFMatch w(m_scanner.get());
    start(w, 11, 16);
    m_scanner->sensor << Sensor{Ok, 25} << Sensor{NoFinger} << Sensor{Ok, 25};
    // One tick each for the first finger, the lift and the second finger, reaching step 3 with
    // nothing saved and no folder made.
    tick(w, 3);
    QCOMPARE(w.MatchStep, 3);
    QVERIFY(!QDir(m_home->filePath(QStringLiteral("Data"))).exists());
}

void FingerprintTest::pauseButtonFreezesTheStep()
{
    TFMatch w(m_scanner.get());
    start(w, 11, 16);
    auto* pause = w.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    // The pause button starts with a space in its text.
    QCOMPARE(pause->text(), QStringLiteral("等 待"));
    pause->click();
    QVERIFY(!w.Timer_Match->isActive());
    QVERIFY(label(w, "Image1")->isHidden());
    // Pausing stops the timer and hides the arrow. Resuming restarts at 300 ms and shows the arrow
    // again, with the text written without the space.
    QCOMPARE(pause->text(), QStringLiteral("开始"));
    pause->click();
    QVERIFY(w.Timer_Match->isActive());
    QCOMPARE(w.Timer_Match->interval(), 300);
    QVERIFY(!label(w, "Image1")->isHidden());
    QCOMPARE(pause->text(), QStringLiteral("等待"));
}

void FingerprintTest::imageIsDrawnBottomUp()
{
    const QByteArray bmp = ScriptedScanner::testImage();
    // Reads the raw scanner buffer into a 256 × 360 greyscale image.
    const QImage image = TFMatch::FingerImage(reinterpret_cast<const unsigned char*>(bmp.constData()));
    QCOMPARE(image.size(), QSize(256, 360));
    for (const QPoint& p : {QPoint(0, 0), QPoint(255, 0), QPoint(0, 359), QPoint(255, 359), QPoint(17, 200)}) {
        // Each checked point must have grey level (x + y) mod 256; for example (17, 200) gives
        // 217.
        const int v = (p.x() + p.y()) % 256;
        QCOMPARE(image.pixel(p), qRgb(v, v, v));
    }
}

void FingerprintTest::noComparisonWithoutScannerOrVersionTwo_data()
{
    QTest::addColumn<bool>("haveScanner");
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<int>("initResult");
    // No scanner, firmware version 1 and a failed Init all end in the same unsupported message,
    // with −1 scores and no capture begun.
    QTest::newRow("no scanner library") << false << QByteArray() << Ok;
    QTest::newRow("version 1") << true << QByteArray("Ver1.20") << Ok;
    QTest::newRow("scanner does not open") << true << QByteArray("Ver2.00") << -1;
}

void FingerprintTest::noComparisonWithoutScannerOrVersionTwo()
{
    QFETCH(bool, haveScanner);
    QFETCH(QByteArray, firmware);
    QFETCH(int, initResult);
    m_scanner->version = firmware;
    m_scanner->initResult = initResult;
    const auto data = card(11, 80, 16, 90);
    QStringList status;
    const FingerprintCheckResult r =
        RunFingerprintCheck({haveScanner ? m_scanner.get() : nullptr, QStringLiteral("1"), data.data(), 40, nullptr,
                             [&status](const QString& s) { status << s; }});
    QVERIFY(r.noCheck);
    QCOMPARE(r.fp1, -1);
    QCOMPARE(r.fp2, -1);
    QCOMPARE(status, QStringList{QStringLiteral("改设备不支持比对！请放卡")});
    QVERIFY(!m_scanner->calls.contains(QStringLiteral("BeginCapture:0")));
    QCOMPARE(m_scanner->opened, 0);
}

void FingerprintTest::scannerFailingToOpenForCapture()
{
    // The first Init serves the version query; the second, for capture, fails.
    m_scanner->initResults << Ok << -1;
    const auto data = card(11, 80, 16, 90);
    QStringList status;
    const FingerprintCheckResult r = RunFingerprintCheck(
        {m_scanner.get(), QStringLiteral("1"), data.data(), 40, nullptr, [&status](const QString& s) { status << s; }});
    QVERIFY(r.noCheck);
    QCOMPARE(r.fp1, -1);
    QCOMPARE(r.fp2, -1);
    // A scanner that opened for the version query but not for capture gets a different message
    // from an unsupported one.
    QCOMPARE(status, QStringList{QStringLiteral("未发现指纹采集设备！请放卡")});
    // The version query closed what it opened; nothing else is closed.
    QCOMPARE(m_scanner->calls, (QStringList{QStringLiteral("Init"), QStringLiteral("GetFirmWareVersion"),
                                            QStringLiteral("Close"), QStringLiteral("Init")}));
}

void FingerprintTest::exitAfterFirstFingerStoresBrokenOff()
{
    m_scanner->sensor << Sensor{Ok, 25};
    const auto data = card(11, 80, 16, 90);
    // The window runs on its own timer; once the first finger is in, the holder presses 退 出.
    QTimer watcher;
    // The check runs modally, so the test can only act from a timer, polling every 20 ms until
    // step 1 is reached.
    watcher.callOnTimeout([&watcher] {
        auto* w = qobject_cast<TFMatch*>(QApplication::activeModalWidget());
        if (w && w->MatchStep == 1) {
            watcher.stop();
            w->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
        }
    });
    watcher.start(20);
    const FingerprintCheckResult r =
        RunFingerprintCheck({m_scanner.get(), QStringLiteral("110101199001011234"), data.data(), 40, nullptr, {}});
    QVERIFY(!r.noCheck);
    // Leaving early gives −2 for both scores while noCheck stays false, and the first finger's
    // image is already saved.
    QCOMPARE(r.fp1, -2);
    QCOMPARE(r.fp2, -2);
    QVERIFY(QFile::exists(m_home->filePath(QStringLiteral("Data/110101199001011234_L.bmp"))));
    QCOMPARE(m_scanner->opened, 0);
    QVERIFY(m_scanner->calls.contains(QStringLiteral("EndCapture:0")));
}

void FingerprintTest::finishedCheckHandsBackScores()
{
    // The whole check on the window's own clock: first finger, lifted, second finger, countdown.
    m_scanner->sensor << Sensor{Ok, 24} << Sensor{NoFinger} << Sensor{Ok, 21};
    const auto data = card(11, 80, 16, 90);
    QElapsedTimer clock;
    clock.start();
    const FingerprintCheckResult r =
        RunFingerprintCheck({m_scanner.get(), QStringLiteral("7"), data.data(), 40, nullptr, {}});
    QVERIFY(!r.noCheck);
    QCOMPARE(r.fp1, 72);
    // Fp1 is the finger asked first (record 2) and Fp2 the second.
    QCOMPARE(r.fp2, 28);
    QCOMPARE(m_audio->waves.last(), VoicePrompts::wave(7));
    // Six one-second countdown ticks (the pauses are recorded, not waited).
    QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
}


// Every finger picture lies whole inside its place: nothing drawn on its outer columns.
void FingerprintTest::fingerPicturesAreWhole_data()
{
    QTest::addColumn<QString>("picture");
    // The name "other" is included as well as the four named finger pictures.
    for (const char* name : {"lk_muzhiL", "lk_muzhiR", "lk_shizhiL", "lk_shizhiR", "other"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void FingerprintTest::fingerPicturesAreWhole()
{
    QFETCH(QString, picture);
    const QImage image = FingerArtwork::finger(picture).toImage();
    for (int y = 0; y < image.height(); ++y) {
        // Every row's first and last pixel must be fully transparent, so nothing is drawn on the
        // picture's outer columns.
        QCOMPARE(qAlpha(image.pixel(0, y)), 0);
        QCOMPARE(qAlpha(image.pixel(image.width() - 1, y)), 0);
    }
}

// The closing countdown is not covered by the scanner picture or the arrow.
void FingerprintTest::closingNoticeIsOnTop()
{
    TFMatch match(m_scanner.get());
    QWidget* notice = match.findChild<QWidget*>(QStringLiteral("lb_smatch"));
    QVERIFY(notice);
    const QObjectList& children = match.children();
    // The children list is in creation order, so a lower index is drawn first.
    const qsizetype noticeAt = children.indexOf(notice);
    for (const char* name : {"Image1", "Image2", "Image3"}) {
        QWidget* picture = match.findChild<QWidget*>(QLatin1String(name));
        QVERIFY(picture);
        QVERIFY2(children.indexOf(picture) < noticeAt, name);  // later children are drawn over earlier ones
    }
}

// QTEST_MAIN builds a QApplication, which the widgets and activeModalWidget need.
QTEST_MAIN(FingerprintTest)
#include "FingerprintTest.moc"
