#pragma once
#include "ReaderDevice.h"

#include <cstdint>

/// Every reader call of the read cycle goes through here: the call on the current port, the
/// last raw result, and whether a card is still lying on the reader. The reader buffers live
/// here too and are overwritten by each call.
class ReaderCommand {
public:
    enum Command { Find, Select, Read, ReadWithFingerprints, NewAddress, SamId };
    static constexpr int BufferSize = 2049;
    static constexpr int FrameSize = 270;          // the frame a read writes into its destination
    static constexpr int FingerprintBytes = 1024;  // zero-filled before each fingerprint read
    static constexpr int32_t Success = 144;
    static constexpr int32_t CardFound = 159;
    static constexpr int32_t NoNewAddress = 145;

    explicit ReaderCommand(ReaderDevice* device = nullptr) : m_device(device) {}

    void setDevice(ReaderDevice* device) { m_device = device; }
    ReaderDevice* device() const { return m_device; }
    void setPort(int32_t port) { m_port = port; }
    int32_t port() const { return m_port; }

    /// Runs one command. The destination receives the read frame (FrameSize bytes, read commands),
    /// the newest-address bytes (BufferSize bytes) or the 16-byte security-module identifier.
    /// Results: find 1 / -10 / 0; select and read 1 / 0; read with fingerprints 2 / 0;
    /// newest address: the byte count, 1 for none, 0 on failure; identifier 16 / 0.
    int run(Command command, unsigned char* destination);

    /// The security module answers on the current port.
    bool samStatusOk();

    bool cardStillOn() const { return m_cardStillOn; }
    void setCardStillOn(bool on) { m_cardStillOn = on; }
    int32_t lastResult() const { return m_lastResult; }

    const unsigned char* text() const { return m_text; }
    const unsigned char* photo() const { return m_photo; }
    const unsigned char* fingerprints() const { return m_fp; }
    // Lengths as the reader reported them, cut to the buffers so that no caller reads past them.
    int textLength() const { return clamp(m_textLen); }
    int photoLength() const { return clamp(m_photoLen); }
    int fingerprintLength() const { return clamp(m_fpLen); }
    uint32_t reportedTextLength() const { return m_textLen; }

private:
    static int clamp(uint32_t length) { return length > uint32_t(BufferSize) ? BufferSize : int(length); }
    int read(bool withFingerprints, unsigned char* frame);

    ReaderDevice* m_device = nullptr;
    int32_t m_port = 0;
    int32_t m_lastResult = 0;
    bool m_cardStillOn = false;
    unsigned char m_scratch[16] = {};
    unsigned char m_text[BufferSize] = {};
    unsigned char m_photo[BufferSize] = {};
    unsigned char m_fp[BufferSize] = {};
    unsigned char m_newAddress[BufferSize] = {};
    uint32_t m_textLen = 0;
    uint32_t m_photoLen = 0;
    uint32_t m_fpLen = 0;
};
