#pragma once
#include "Audio.h"

// The alert after a read, for an expired card, and (three times) for a lost reader.
// Callers pass the setting BEEP.

constexpr int AlertToneValue = 1336;
constexpr int AlertToneMs = 100;

/// One alert: BEEP 0 nothing; 1 the alert tone through the speaker path; any other value
/// through the sound card.
void PlayAlert(int beep);

/// One tone. Speaker: the tone value as frequency in hertz for durationMs, returning when it has
/// sounded. Sound card: the built-in MYWAV, started asynchronously.
void SoundTone(int value, int durationMs, Audio::Device device);
