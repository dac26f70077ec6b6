#pragma once
#include <QByteArray>
#include <QImage>

// The stored photo blob of a holder row: what it claims to be and its picture. The one
// reading for the query window's photo and the reports' card faces, so both agree on what shows.
// Header-only: the rooms that show photos link Qt Gui; platform itself does not.
namespace PhotoBlob {
enum class Kind { None, Jpeg, Bitmap };

// A JPEG carries "JFIF" at byte 6 (its APP0 marker); a bitmap starts with "BM". Anything else,
// PNG included, is no photo here.
inline Kind kindOf(const QByteArray& blob)
{
    if (blob.mid(6, 4) == "JFIF")
        return Kind::Jpeg;
    if (blob.startsWith("BM"))
        return Kind::Bitmap;
    return Kind::None;
}

// Null when the blob is no photo or does not decode (truncated, garbage after the mark).
inline QImage decode(const QByteArray& blob, Kind* kind = nullptr)
{
    const Kind k = kindOf(blob);
    if (kind)
        *kind = k;
    QImage image;
    if (k != Kind::None)
        image.loadFromData(blob, k == Kind::Jpeg ? "JPEG" : "BMP");
    return image;
}
}  // namespace PhotoBlob
