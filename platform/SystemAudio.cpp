/*
 * Plays tones and WAVE sounds. Speaker tones are written to the PC speaker's input device and
 * block the caller. Everything else becomes a Sound handed to one worker thread, which starts with
 * the first sound. enqueue and run share m_pending, m_hasPending and m_generation under m_mutex.
 * Only the newest pending sound is kept, and every new sound bumps the generation, which play
 * checks between 20 ms chunks to cut an older sound short. The destructor bumps it too, then wakes
 * and joins the worker.
 */
#include "SystemAudio.h"

#include "WaveFile.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdarg>

namespace {
// ALSA reports a missing card on stderr by default; a machine without sound must stay quiet.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

constexpr const char* SpeakerDevice = "/dev/input/by-path/platform-pcspkr-event-spkr";
constexpr int ToneRate = 22050;
}  // namespace

SystemAudio::~SystemAudio()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        // Bumping the generation makes a sound still playing stop at its next chunk, so the join
        // below does not wait for the rest of it.
        ++m_generation;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

bool SystemAudio::speakerTone(int hertz, int durationMs)
{
    const int fd = ::open(SpeakerDevice, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    input_event on{};
    on.type = EV_SND;
    on.code = SND_TONE;
    on.value = hertz;
    // A tone counts as sounding only when the whole event was written; otherwise tone falls back
    // to the sound card.
    const bool sounding = ::write(fd, &on, sizeof on) == ssize_t(sizeof on);
    if (sounding)
        std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
    input_event off = on;
    off.value = 0;
    // The stop event is written whatever the first write did, and its result changes nothing.
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &off, sizeof off);
    ::close(fd);
    return sounding;
}

void SystemAudio::tone(int value, int durationMs, Device device)
{
    if (value <= 0 || durationMs <= 0)
        return;
    if (device == Device::Speaker && speakerTone(value, durationMs))
        return;
    // A sine tone with 5 ms fades, so that it starts and ends without a click.
    const int count = int(qint64(ToneRate) * durationMs / 1000);
    const int fade = qMin(count / 2, ToneRate / 200);
    Sound sound;
    sound.samples.resize(count);
    for (int i = 0; i < count; ++i) {
        double level = std::sin(2.0 * M_PI * value * i / ToneRate) * 100.0;
        if (i < fade)
            level *= double(i) / fade;
        if (count - 1 - i < fade)
            level *= double(count - 1 - i) / fade;
        // Unsigned 8-bit samples centred on 128 with amplitude 100 stay within 28..228. The Sound
        // defaults (mono, 22050 Hz, 8 bits) match this data.
        sound.samples[i] = char(quint8(128 + qRound(level)));
    }
    enqueue(std::move(sound));
}

void SystemAudio::playWave(const char* data, int size)
{
    WaveFile wave;
    if (!WaveFile::parse(data, size, &wave))
        return;  // not a sound we can play: silence, like a machine without a sound card
    // QByteArray copies the samples, so the caller's buffer need not outlive this call.
    enqueue({QByteArray(wave.samples, wave.sampleBytes), wave.channels, wave.sampleRate, wave.bitsPerSample});
}

void SystemAudio::enqueue(Sound sound)
{
    {
        std::lock_guard lock(m_mutex);
        // A sound still waiting is replaced, not queued: only the newest one is ever played.
        m_pending = std::move(sound);
        m_hasPending = true;
        ++m_generation;
        // The worker is started by the first sound and then serves every later one.
        if (!m_worker.joinable())
            m_worker = std::thread(&SystemAudio::run, this);
    }
    m_wake.notify_all();
}

void SystemAudio::run()
{
    // Installed before the first ALSA call this worker makes.
    snd_lib_error_set_handler(quietAlsa);
    for (;;) {
        Sound sound;
        quint64 generation = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_hasPending; });
            if (m_quit)
                return;
            sound = std::move(m_pending);
            m_hasPending = false;
            // Taken together with the sound; play compares it with m_generation to notice any
            // newer sound.
            generation = m_generation;
        }
        play(sound, generation);
    }
}

void SystemAudio::play(const Sound& sound, quint64 generation)
{
    snd_pcm_t* pcm = nullptr;
    // Non-blocking open: a device held by another program must not stall the worker.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return;  // no sound device: silence
    const snd_pcm_format_t format = sound.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // After the open, writes go back to blocking, so writei waits for room instead of returning
    // early. The parameters are interleaved frames, soft resampling allowed and 100 ms latency.
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(sound.channels),
                           unsigned(sound.sampleRate), 1, 100000) < 0) {
        snd_pcm_close(pcm);
        return;
    }
    const int frameBytes = sound.channels * sound.bitsPerSample / 8;
    const snd_pcm_uframes_t total = snd_pcm_uframes_t(sound.samples.size() / frameBytes);
    // At 22050 Hz a chunk is 441 frames. For 16-bit stereo, frameBytes is 4.
    const snd_pcm_uframes_t chunk = snd_pcm_uframes_t(sound.sampleRate / 50);  // 20 ms: quick to cut
    snd_pcm_uframes_t done = 0;
    bool cut = false;
    while (done < total) {
        {
            std::lock_guard lock(m_mutex);
            cut = m_generation != generation;
        }
        if (cut)
            break;
        const snd_pcm_uframes_t n = qMin(chunk, total - done);
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, sound.samples.constData() + done * frameBytes, n);
        if (written < 0)
            written = snd_pcm_recover(pcm, int(written), 1);
        if (written < 0)
            break;
        done += snd_pcm_uframes_t(written);
    }
    // A cut sound is dropped at once. A finished one drains, so its last frames are heard before
    // the close.
    if (cut)
        snd_pcm_drop(pcm);
    else
        snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
}
