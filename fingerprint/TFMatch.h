#pragma once
#include <QByteArray>
#include <QDialog>
#include <QString>

class FingerprintScanner;
class QLabel;
class QPushButton;
class QTimer;

/// The fingerprint window ("指纹比对窗口"): guides the holder through the first finger, the
/// change of finger and the second finger, compares each live finger with the card's record on
/// the scanner, and hands back the two scores. One window per check.
class TFMatch : public QDialog {
    Q_OBJECT
public:
    /// The scanner is not owned and must outlive the window.
    explicit TFMatch(FingerprintScanner* scanner, QWidget* parent = nullptr);
    ~TFMatch() override;

    /// The check to run: the card number names the result pictures; fingerprints are the card's
    /// 1024 bytes (record 1, record 2).
    void setCheck(const QString& cardNumber, const unsigned char* fingerprints, int passThreshold);

    bool StartCapture();
    void Timer_MatchTimer();
    void BitBtn1Click();
    void FormClose();
    void ShowFingerSteps();
    void ShowFingerHint(int step, bool settle);
    void DrawFingerImage(const unsigned char* bmp);
    /// The scanner's bottom-up 8-bit BMP as a 256 x 360 picture.
    static QImage FingerImage(const unsigned char* bmp);

    // Step state.
    int MatchStep = 0;
    int FirstFinger = 0;   // code of record 2, asked for first
    int SecondFinger = 0;  // code of record 1, asked for second
    int PassThreshold = 40;
    int PendingVoice = 0;
    int CloseCountdown = 5;
    int Fp1 = -1;
    int Fp2 = -1;
    QString cardNumber;
    QByteArray fingerprints;

    QTimer* Timer_Match = nullptr;
    /// The finger whose picture is shown, -1 before the first.
    int shownFinger() const { return m_shownFinger; }
    /// A result caption's kept percentage (0 until set): 1 = lb_Result1, 2 = lb_Result2.
    int resultTag(int which) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void buildControls();
    QLabel* caption(const char* name, const QString& text, int top);
    void matchFinger(int step);
    void setVerdict(QLabel* result, int finger, int percent);
    void saveResultPicture(const QByteArray& bmp, const char* suffix);
    void pointArrowAt(QLabel* label, int left);
    QString errorText(int32_t code);
    const unsigned char* record(int which) const;

    FingerprintScanner* m_scanner;
    int m_shownFinger = -1;
    int m_fingerTop = 50;
    bool m_captureStarted = false;
    bool m_inTick = false;
    QLabel* m_step1 = nullptr;
    QLabel* m_result1 = nullptr;
    QLabel* m_step2 = nullptr;
    QLabel* m_step3 = nullptr;
    QLabel* m_result2 = nullptr;
    QLabel* m_smatch = nullptr;
    QLabel* m_msg = nullptr;
    QLabel* m_arrow = nullptr;
    QLabel* m_scannerPicture = nullptr;
    QLabel* m_finger = nullptr;
    QLabel* m_image = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_exit = nullptr;
};
