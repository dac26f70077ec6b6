#pragma once
#include <QByteArray>

/// The voice prompts "shouzhi<number>" built into the program: 1-7 the verdicts and the change
/// of finger, 11-20 "press this finger". Played asynchronously; a new one cuts the one playing.
class VoicePrompts {
public:
    /// The prompt's WAVE file, empty for a number without a recording.
    static QByteArray wave(int number);
    /// Plays it through the program's audio; a number without a recording plays nothing.
    static void play(int number);
};
