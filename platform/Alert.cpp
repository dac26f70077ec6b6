#include "Alert.h"

#include "AlertWave.h"

void PlayAlert(int beep)
{
    if (beep == 0)
        return;
    SoundTone(AlertToneValue, AlertToneMs, beep == 1 ? Audio::Device::Speaker : Audio::Device::SoundCard);
}

void SoundTone(int value, int durationMs, Audio::Device device)
{
    if (device == Audio::Device::Speaker) {
        Audio::current().tone(value, durationMs, device);
        return;
    }
    // The desktop's default beep would be cut at once by MYWAV on the same sound card, so the
    // sound card alert is MYWAV alone.
    Audio::current().playWave(reinterpret_cast<const char*>(MYWAV), MYWAVSize);
}
