#include "Audio.h"

#include "SystemAudio.h"

namespace {
Audio* installed = nullptr;
}

Audio& Audio::current()
{
    if (installed)
        return *installed;
    static SystemAudio product;  // made on first use: a run that never sounds starts no worker
    return product;
}

void Audio::install(Audio* audio)
{
    installed = audio;
}
