/*
 * Maps card finger codes to names, finger pictures and their left edge, turns raw scanner scores
 * into percentages, and names the fingers of a card's two fingerprint records with their quality.
 */
#include "FingerTable.h"

#include <QtMath>
#include <array>
#include <cmath>

namespace {
const std::array<const char*, 5> FingerNames = {"拇指", "食指", "中指", "环指", "小指"};
}

FingerTable::Entry FingerTable::of(int code)
{
    static constexpr const char* Generic = "lk_shouzhi";
    switch (code) {
    case 11:
        return {QStringLiteral("右手拇指"), "lk_muzhiR", 314};
    case 12:
        return {QStringLiteral("右手食指"), "lk_shizhiR", 314};
    case 16:
        return {QStringLiteral("左手拇指"), "lk_muzhiL", 246};
    case 17:
        return {QStringLiteral("左手食指"), "lk_shizhiL", 242};
    default:
        break;
    }
    // Other right fingers 13..15 and left 18..20 share the generic picture; the name index wraps
    // by five, so 18 gives (18-11)%5 = 2, "中指".
    if ((code >= 13 && code <= 15) || (code >= 18 && code <= 20)) {
        const QString hand = code <= 15 ? QStringLiteral("右手") : QStringLiteral("左手");
        return {hand + QString::fromUtf8(FingerNames[(code - 11) % 5]), Generic, 322};
    }
    return {QString(), Generic, 322};
}

int ScoreToPercent(int raw)
{
    // Capping keeps the angle in -90..90 degrees, so the sine gives 0..100, with 50 where
    // 1.219^raw = 90; raw 23 gives about 5.1 degrees, 54.4, returned as 54.
    double a = std::pow(1.219, raw) - 90.0;
    if (a > 90.0)
        a = 90.0;
    const double percent = (std::sin(qDegreesToRadians(a)) + 1.0) * 100.0 / 2.0;
    // Halves go to the even neighbour.
    return int(std::nearbyint(percent));
}

QString FingerprintSummary(const unsigned char* fingerprints)
{
    const unsigned char* record1 = fingerprints;
    const unsigned char* record2 = fingerprints + FingerTable::RecordBytes;
    QString text;
    // Record 1 counts only for a right-hand code and record 2 only for a left-hand one; the comma
    // appears only when both are named.
    const int code1 = record1[FingerTable::CodeByte];
    if (code1 >= 11 && code1 <= 15)
        text = QStringLiteral("右手") + QString::fromUtf8(FingerNames[code1 - 11]) + QStringLiteral("质量") +
               QString::number(record1[FingerTable::QualityByte]);
    const int code2 = record2[FingerTable::CodeByte];
    if (code2 >= 16 && code2 <= 20) {
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QStringLiteral("左手") + QString::fromUtf8(FingerNames[code2 - 16]) + QStringLiteral("质量") +
                QString::number(record2[FingerTable::QualityByte]);
    }
    return text;
}
