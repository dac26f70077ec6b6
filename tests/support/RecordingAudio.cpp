/*
 * Routes audio into this recorder for its lifetime, then uninstalls it.
 */
#include "RecordingAudio.h"

RecordingAudio::RecordingAudio()
{
    Audio::install(this);
}

RecordingAudio::~RecordingAudio()
{
    Audio::install(nullptr);
}
