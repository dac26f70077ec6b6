/*
 * Reads the scanner's firmware version, and runs the modal check window only when that version
 * starts with "Ver2" and capture starts, returning its two finger results. Otherwise it sets a
 * status line and returns the result as constructed.
 */
#include "FingerprintCheck.h"

#include "FingerprintScanner.h"
#include "Gbk.h"
#include "TFMatch.h"

#include <vector>

QString GetScannerVersion(FingerprintScanner* scanner)
{
    if (!scanner)
        return {};
    std::vector<char> buffer(FingerprintScanner::ErrorTextBytes + 1, '\0');
    const int32_t opened = scanner->init();
    if (opened != FingerprintScanner::Ok) {
        scanner->getErrorInfo(opened, buffer.data());
        // The text is cut at ErrorTextBytes - 1, so the QByteArray built from the buffer always
        // ends inside it.
        buffer[FingerprintScanner::ErrorTextBytes - 1] = '\0';
        return Gbk::toUnicode(QByteArray(buffer.data()));
    }
    QString version;
    if (scanner->getFirmWareVersion(buffer.data()) == FingerprintScanner::Ok) {
        buffer[FingerprintScanner::ErrorTextBytes - 1] = '\0';
        const QByteArray text(buffer.data());
        // A version text is kept to seven characters; any text not starting with "Ver" counts as
        // "Ver1.00", and a failed read leaves the version empty.
        version = text.startsWith("Ver") ? QString::fromLatin1(text.left(7)) : QStringLiteral("Ver1.00");
    }
    scanner->close();
    return version;
}

FingerprintCheckResult RunFingerprintCheck(const FingerprintCheckRequest& request)
{
    FingerprintCheckResult result;
    TFMatch window(request.scanner, request.parent);
    window.setCheck(request.cardNumber, request.fingerprints, request.passThreshold);
    auto status = [&request](const QString& text) {
        if (request.setStatus)
            request.setStatus(text);
    };
    if (!GetScannerVersion(request.scanner).startsWith(QLatin1String("Ver2"))) {
        status(QStringLiteral("改设备不支持比对！请放卡"));
        window.close();
        return result;
    }
    if (!window.StartCapture()) {
        status(QStringLiteral("未发现指纹采集设备！请放卡"));
        window.close();
        return result;
    }
    window.exec();
    result.noCheck = false;
    result.fp1 = window.Fp1;
    result.fp2 = window.Fp2;
    return result;
}
