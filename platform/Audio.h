#pragma once

/// Sound output: the alert tone and the built-in wave sounds. The product plays through the
/// sound card (silently when the machine has none); tests install a recorder and count.
class Audio {
public:
    enum class Device { Speaker, SoundCard };
    virtual ~Audio() = default;
    /// One tone: frequency value and duration in ms, through the speaker path or the sound card.
    virtual void tone(int value, int durationMs, Device device) = 0;
    /// A RIFF WAVE held in memory, played asynchronously; a new one cuts the one playing.
    virtual void playWave(const char* data, int size) = 0;

    static Audio& current();
    static void install(Audio* audio);  // nullptr: back to the product's audio
};
