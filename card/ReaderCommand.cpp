/*
 * Runs each reader command on the current port and turns the device's raw status codes into small
 * results. A successful read copies the text into a frame with big-endian lengths. Each read sets
 * m_cardStillOn, and a failed find or read clears it, so the read cycle can re-read a card still
 * lying there without find and select.
 */
#include "ReaderCommand.h"

#include <cstring>

bool ReaderCommand::samStatusOk()
{
    // False when no device is set, so no call is made through a null device.
    return m_device && m_device->getSamStatus(m_port) == Success;
}

int ReaderCommand::read(bool withFingerprints, unsigned char* frame)
{
    // Lengths are reset first so that a failed read leaves no stale lengths behind.
    m_textLen = m_photoLen = 0;
    if (withFingerprints) {
        std::memset(m_fp, 0, FingerprintBytes);
        m_fpLen = 0;
        m_lastResult = m_device->readBaseFpMsg(m_port, m_text, &m_textLen, m_photo, &m_photoLen, m_fp, &m_fpLen);
    } else {
        // A plain read carries no fingerprint data; the raw-data file then ends after the photo.
        m_fpLen = 0;
        m_lastResult = m_device->readBaseMsg(m_port, m_text, &m_textLen, m_photo, &m_photoLen);
    }
    if (m_lastResult != Success) {
        m_cardStillOn = false;
        return 0;
    }
    m_cardStillOn = true;
    // The frame is written only for a 256-byte text. Otherwise the destination keeps what it held;
    // the read cycle zeroes it before each cycle. Example: a photo length of 1024 (0x0400) gives
    // frame[12] = 0x04 and frame[13] = 0x00.
    if (m_textLen == 256 && frame) {
        frame[10] = 1;  // 256, big-endian
        frame[11] = 0;
        frame[12] = (m_photoLen >> 8) & 0xff;
        frame[13] = m_photoLen & 0xff;
        std::memcpy(frame + 14, m_text, 256);
    }
    return withFingerprints ? 2 : 1;
}

int ReaderCommand::run(Command command, unsigned char* destination)
{
    // Without a device every command returns 0.
    if (!m_device)
        return 0;
    switch (command) {
    case Find:
        m_lastResult = m_device->startFindIdCard(m_port, m_scratch);
        if (m_lastResult == CardFound)
            return 1;
        m_cardStillOn = false;
        // Find codes 1 to 3 return -10 only when the security module does not answer, and the read
        // cycle counts -10 as absence; otherwise they return 1.
        if (m_lastResult >= 1 && m_lastResult <= 3)
            return samStatusOk() ? 1 : -10;
        return 0;
    case Select:
        m_lastResult = m_device->selectIdCard(m_port, m_scratch);
        return m_lastResult == Success ? 1 : 0;
    case Read:
        return read(false, destination);
    case ReadWithFingerprints:
        return read(true, destination);
    case NewAddress: {
        uint32_t length = 0;
        m_lastResult = m_device->readNewAppMsg(m_port, m_newAddress, &length);
        if (m_lastResult == NoNewAddress)
            return 1;
        if (m_lastResult != Success)
            return 0;
        // The reported length is clamped so the copy never runs past m_newAddress: a reported 5000
        // copies 2049 bytes.
        const int n = clamp(length);
        if (destination)
            std::memcpy(destination, m_newAddress, size_t(n));
        return n;
    }
    case SamId:
        m_lastResult = m_device->getSamId(m_port, m_scratch);
        if (m_lastResult != Success)
            return 0;
        if (destination)
            std::memcpy(destination, m_scratch, 16);
        return 16;
    }
    return 0;
}
