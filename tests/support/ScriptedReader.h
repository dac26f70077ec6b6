#pragma once
#include "ReaderDevice.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QQueue>

/// A reader that answers from a script and records every call, for tests of the read cycle,
/// the port discovery and the baud dialog.
///
/// The result of a call is, in this order of precedence:
///   1. the next value queued for that function (`queue`), consumed by the call;
///   2. the value set for that function on that port (`setForPort`);
///   3. the function's default (`setDefault`); initially a healthy reader with no card:
///      144 everywhere, except find 128 (no card) and newest address 145 (none).
/// A read that returns 144 copies the card (`setCard`) into the caller's buffers with its
/// lengths; the newest address, security-module id and baud rate are copied the same way on 144.
///
///     ScriptedReader r;
///     r.setDefault(ScriptedReader::OpenPort, 1);           // no port opens ...
///     r.setForPort(ScriptedReader::OpenPort, 1003, 144);   // ... but 1003
///     r.queue(ScriptedReader::GetSamStatus, 2);             // first status call fails
///     ... run the discovery ...
///     QCOMPARE(r.ports(ScriptedReader::OpenPort), (QList<int32_t>{1001, 1002, 1003}));
class ScriptedReader final : public ReaderDevice {
public:
    enum Function {
        OpenPort,
        ClosePort,
        GetSamStatus,
        StartFindIdCard,
        SelectIdCard,
        ReadBaseMsg,
        ReadBaseFpMsg,
        ReadNewAppMsg,
        GetSamId,
        GetComBaud,
        SetComBaud
    };
    struct Call {
        Function function;
        int32_t port;
        uint32_t current = 0; // SetComBaud only
        uint32_t wanted = 0;
    };

    ScriptedReader();

    void queue(Function f, int32_t result) { m_queued[f].enqueue(result); }
    void queue(Function f, const QList<int32_t>& results);
    void setForPort(Function f, int32_t port, int32_t result) { m_perPort[f][port] = result; }
    void setDefault(Function f, int32_t result) { m_defaults[f] = result; }

    /// What a successful read delivers; lengths are the sizes given (a 255-byte text reports 255).
    void setCard(const QByteArray& text, const QByteArray& photo, const QByteArray& fingerprints = {});
    void setNewAddress(const QByteArray& bytes) { m_newAddress = bytes; }
    void setSamId(const QByteArray& id16) { m_samId = id16; }
    void setBaud(uint32_t baud) { m_baud = baud; }

    QList<Call> calls; // every call, in order
    QList<Function> functions() const;
    QList<int32_t> ports(Function f) const;
    int count(Function f) const;
    void clearCalls() { calls.clear(); }

    int32_t openPort(int32_t port) override;
    int32_t closePort(int32_t port) override;
    int32_t getSamStatus(int32_t port) override;
    int32_t startFindIdCard(int32_t port, unsigned char* scratch16) override;
    int32_t selectIdCard(int32_t port, unsigned char* scratch16) override;
    int32_t readBaseMsg(int32_t port, unsigned char* text, uint32_t* textLen, unsigned char* photo,
                        uint32_t* photoLen) override;
    int32_t readBaseFpMsg(int32_t port, unsigned char* text, uint32_t* textLen, unsigned char* photo,
                          uint32_t* photoLen, unsigned char* fp, uint32_t* fpLen) override;
    int32_t readNewAppMsg(int32_t port, unsigned char* buffer, uint32_t* length) override;
    int32_t getSamId(int32_t port, unsigned char* id16) override;
    int32_t getComBaud(int32_t port, uint32_t* baud) override;
    int32_t setComBaud(int32_t port, uint32_t current, uint32_t wanted) override;

private:
    int32_t answer(Function f, int32_t port, uint32_t current = 0, uint32_t wanted = 0);

    QHash<int, QQueue<int32_t>> m_queued;
    QHash<int, QHash<int32_t, int32_t>> m_perPort;
    QHash<int, int32_t> m_defaults;
    QByteArray m_text, m_photo, m_fingerprints, m_newAddress, m_samId;
    uint32_t m_baud = 115200;
};

/// A photo decoder that answers from a queue (1 when empty) and records its calls. On 1 it
/// writes a 102 x 126 bitmap of one colour beside the input, as the real decoder does.
class ScriptedPhotoDecoder final : public PhotoDecoder {
public:
    struct Call {
        QByteArray path;
        int linkKind;
        QByteArray input; // the .wlt file's bytes when called (empty when missing)
    };

    int getBmp(const char* wltPath, int linkKind) override;

    QQueue<int> results;
    unsigned colour = 0xff336699; // QRgb of the written bitmap
    QList<Call> calls;
};
