#pragma once
#include "Audio.h"

#include <QByteArray>
#include <QList>

/// Records tones and waves instead of sounding them. Installs itself on construction and
/// restores the product's audio on destruction.
class RecordingAudio final : public Audio {
public:
    struct Tone {
        int value;
        int durationMs;
        Device device;
    };

    RecordingAudio();
    ~RecordingAudio() override;
    RecordingAudio(const RecordingAudio&) = delete;
    RecordingAudio& operator=(const RecordingAudio&) = delete;

    void tone(int value, int durationMs, Device device) override { tones.append({value, durationMs, device}); }
    void playWave(const char* data, int size) override { waves.append(QByteArray(data, size)); }

    int alerts() const { return int(tones.size() + waves.size()); }
    void clear()
    {
        tones.clear();
        waves.clear();
    }

    QList<Tone> tones;
    QList<QByteArray> waves;
};
