#pragma once
#include <QString>

/// What the program knows of a finger position code of a card's fingerprint record.
struct FingerTable {
    struct Entry {
        QString name;         // "右手拇指"; empty for a code outside the table
        const char* picture;  // finger picture resource
        int pictureLeft;      // left edge of the finger picture in the window
    };

    static Entry of(int code);
    /// Codes above 15 are the left hand, 15 and below the right hand.
    static bool isLeftHand(int code) { return code > 15; }

    static constexpr int RecordBytes = 512;
    static constexpr int CodeByte = 5;
    static constexpr int QualityByte = 6;
};

/// A raw scanner score turned into a percentage, 0 to 100.
int ScoreToPercent(int raw);

/// The card's fingers and their quality, "右手拇指质量85,左手拇指质量90"; may be empty.
/// fingerprints: the card's 1024 bytes, record 1 then record 2.
QString FingerprintSummary(const unsigned char* fingerprints);
