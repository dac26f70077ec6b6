#pragma once
#include <QtGlobal>

/// The PCM samples of a RIFF WAVE held in memory. Only what the sound output plays is accepted:
/// uncompressed PCM, 1 or 2 channels, 8 or 16 bits, 4,000 to 192,000 samples per second.
struct WaveFile {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    const char* samples = nullptr;  // points into the parsed data
    qint64 sampleBytes = 0;         // whole frames only; a data chunk cut short is played as far as it goes

    /// False for anything else, including truncated or inconsistent headers; never reads past size.
    static bool parse(const char* data, qint64 size, WaveFile* wave);
};
