/*
 * Reads and writes the card data file as one byte string: a fixed-size text block, a fixed-size
 * photo, then the fingerprint bytes at whatever length they have. compose and parse are inverses
 * for text and photo of exactly their sizes. Fingerprint records are pulled out 512 bytes at a
 * time and counted as present by their quality byte. makeFingerprintRecord builds records of that
 * same shape for test cards.
 */
#include "CardFile.h"

#include "FileIo.h"

#include <QFile>

namespace CardFile {

namespace {
QByteArray sized(const QByteArray& b, int size)
{
    // left cuts and append pads, so the size is always exact: a 300-byte text gives 256 bytes; a
    // 10-byte one gives 10 bytes plus 246 zeros.
    QByteArray r = b.left(size);
    r.append(QByteArray(size - r.size(), '\0'));
    return r;
}
}  // namespace

QByteArray compose(const Contents& c)
{
    return sized(c.text, TextSize) + sized(c.photo, PhotoSize) + c.fingerprint;
}

bool parse(const QByteArray& bytes, Contents* c, QString* error)
{
    if (bytes.size() < TextSize + PhotoSize) {
        if (error)
            *error = QStringLiteral("card data too short: %1 bytes, at least %2 expected")
                         .arg(bytes.size())
                         .arg(TextSize + PhotoSize);
        return false;
    }
    c->text = bytes.left(TextSize);
    c->photo = bytes.mid(TextSize, PhotoSize);
    // Everything past byte 1280 is fingerprint data, which may be empty.
    c->fingerprint = bytes.mid(TextSize + PhotoSize);
    return true;
}

bool read(const QString& path, Contents* c, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, f.errorString());
        return false;
    }
    return parse(f.readAll(), c, error);
}

bool write(const QString& path, const Contents& c, QString* error)
{
    const QByteArray bytes = compose(c);
    if (WriteBytesToFile(path, bytes.constData(), bytes.size()))
        return true;
    if (error)
        *error = QStringLiteral("cannot write %1").arg(path);
    return false;
}

QByteArray fingerprintRecord(const QByteArray& fingerprint, int index)
{
    // For a 600-byte fingerprint, index 1 takes 88 bytes and pads them to 512. A missing record
    // comes back all zeros, which recordPresent reports as absent.
    return sized(fingerprint.mid(index * RecordSize, RecordSize), RecordSize);
}

bool recordPresent(const QByteArray& record)
{
    return record.size() > QualityOffset && record[QualityOffset] != 0;
}

QByteArray makeFingerprintRecord(int fingerCode, int quality)
{
    QByteArray r(RecordSize, '\0');
    // The seed depends only on the finger code, so the same code always yields the same bytes.
    quint32 x = 0x9E3779B9u ^ quint32(fingerCode) * 2654435761u;
    for (int i = 1; i < RecordSize; ++i) {
        x = x * 1664525u + 1013904223u;  // a plain LCG: deterministic on every platform
        r[i] = char(x >> 24);
    }
    // The fixed bytes are written after the loop and overwrite pattern bytes. A quality of 0 makes
    // a record that recordPresent calls absent.
    r[0] = 'C';
    r[FingerOffset] = char(fingerCode);
    r[QualityOffset] = char(quality);
    return r;
}

}  // namespace CardFile
