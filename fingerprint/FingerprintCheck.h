#pragma once
#include <QString>

#include <functional>

class FingerprintScanner;
class QWidget;

/// The scanner's version text ("Ver2.00"), the scanner's error text when it does not open, or
/// empty when it has no version (or there is no scanner library at all). Opens and closes it.
QString GetScannerVersion(FingerprintScanner* scanner);

struct FingerprintCheckRequest {
    FingerprintScanner* scanner = nullptr;        // nullptr: no scanner library
    QString cardNumber;                           // names the result pictures
    const unsigned char* fingerprints = nullptr;  // the card's 1024 bytes
    int passThreshold = 40;
    QWidget* parent = nullptr;
    std::function<void(const QString&)> setStatus;  // the main window's status text
};

struct FingerprintCheckResult {
    bool noCheck = true;  // no window was shown
    int fp1 = -1;         // -1 no comparison, -2 broken off, else the first finger's percentage
    int fp2 = -1;
};

/// Runs one check for the card just read: the modal fingerprint window, or a status text when
/// the scanner does not support comparison or does not open.
FingerprintCheckResult RunFingerprintCheck(const FingerprintCheckRequest& request);
