#pragma once
#include <QByteArray>
#include <QString>

// The raw card data file (".id2"): text block (256 bytes), photo (1024 bytes), then the
// fingerprint data of its reported length (none, 1, or two 512-byte records).
namespace CardFile {
constexpr int TextSize = 256;
constexpr int PhotoSize = 1024;
constexpr int RecordSize = 512;
constexpr int FingerprintSize = 2 * RecordSize;
// Within a fingerprint record: the finger position code and the quality (not 0 when present).
constexpr int FingerOffset = 5;
constexpr int QualityOffset = 6;

struct Contents {
    QByteArray text;
    QByteArray photo;
    QByteArray fingerprint;
};

/// The file's bytes: text and photo cut or zero-padded to their sizes, fingerprint data as is.
QByteArray compose(const Contents& contents);
/// False (with a reason) for data shorter than text and photo together.
bool parse(const QByteArray& bytes, Contents* contents, QString* error = nullptr);
bool read(const QString& path, Contents* contents, QString* error = nullptr);
bool write(const QString& path, const Contents& contents, QString* error = nullptr);

/// Record 0 (bytes 0-511) or 1 (bytes 512-1023) of fingerprint data, zero-padded to 512 bytes.
QByteArray fingerprintRecord(const QByteArray& fingerprint, int index);
/// True when the record's quality byte is not 0.
bool recordPresent(const QByteArray& record);

/// A made-up record for test cards: byte 0 'C', byte 5 the finger code, byte 6 the quality, the
/// other bytes a pattern derived from the finger code alone (so the same finger matches itself).
QByteArray makeFingerprintRecord(int fingerCode, int quality);
}  // namespace CardFile
