#pragma once

// The built-in alert sound: a RIFF WAVE, PCM, mono, 22,050 Hz, 8 bits, 4,675 samples.
// Made at build time by wave/MakeAlertWave.cpp.
extern const unsigned char MYWAV[];
extern const int MYWAVSize;
