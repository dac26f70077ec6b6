#pragma once
#include "Audio.h"

#include <QByteArray>

#include <condition_variable>
#include <mutex>
#include <thread>

/// The product's sound output on Linux.
///   - Speaker tones go to the PC speaker's input device when the machine has one we may write
///     to, and block for their duration like the system tone call; otherwise they are played as
///     a sine tone through the sound card, the way newer desktops route the speaker.
///   - Sound-card tones and waves play through ALSA's default device on a worker thread, so the
///     caller never waits; a new sound cuts the one playing.
/// A machine without any sound device stays silent: no delay, no message, no error.
class SystemAudio final : public Audio {
public:
    SystemAudio() = default;
    ~SystemAudio() override;
    SystemAudio(const SystemAudio&) = delete;
    SystemAudio& operator=(const SystemAudio&) = delete;

    void tone(int value, int durationMs, Device device) override;
    void playWave(const char* data, int size) override;

private:
    struct Sound {
        QByteArray samples;  // interleaved, little-endian
        int channels = 1;
        int sampleRate = 22050;
        int bitsPerSample = 8;
    };
    bool speakerTone(int hertz, int durationMs);
    void enqueue(Sound sound);
    void run();
    void play(const Sound& sound, quint64 generation);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_worker;
    Sound m_pending;
    bool m_hasPending = false;
    bool m_quit = false;
    quint64 m_generation = 0;  // bumped by every new sound; the worker stops an older one
};
