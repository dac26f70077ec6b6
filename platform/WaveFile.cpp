/*
 * Checks a RIFF WAVE held in memory and points at its PCM samples without copying them. parse
 * walks the chunks after the 12-byte header, reading little-endian fields through le16 and le32.
 * It takes the format from "fmt " and returns at the first "data" chunk.
 */
#include "WaveFile.h"

#include <cstring>

namespace {
quint32 le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 le16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | u[1] << 8);
}
}  // namespace

bool WaveFile::parse(const char* data, qint64 size, WaveFile* wave)
{
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    WaveFile w;
    bool haveFormat = false;
    qint64 pos = 12;
    // Each chunk needs its 8-byte header inside size; chunks other than these two are skipped.
    while (pos + 8 <= size) {
        const char* chunk = data + pos;
        const qint64 length = le32(chunk + 4);
        const qint64 available = size - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > available)
                return false;
            const int format = le16(chunk + 8);
            w.channels = le16(chunk + 10);
            w.sampleRate = int(le32(chunk + 12));
            w.bitsPerSample = le16(chunk + 22);
            if (format != 1 || w.channels < 1 || w.channels > 2 || (w.bitsPerSample != 8 && w.bitsPerSample != 16) ||
                w.sampleRate < 4000 || w.sampleRate > 192000)
                return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk before any format chunk cannot be read, so the file is refused.
            if (!haveFormat)
                return false;
            const qint64 frame = qint64(w.channels) * (w.bitsPerSample / 8);
            const qint64 bytes = qMin(length, available);
            w.samples = chunk + 8;
            // For example, stereo 16-bit gives a frame of 4 bytes; a data chunk claiming 1000
            // bytes with only 10 left gives bytes 10 and sampleBytes 8.
            w.sampleBytes = bytes - bytes % frame;
            if (w.sampleBytes <= 0)
                return false;
            *wave = w;
            return true;
        }
        // Chunks are padded to an even length, so a 3-byte chunk moves pos on by 12.
        pos += 8 + length + (length & 1);
    }
    return false;
}
