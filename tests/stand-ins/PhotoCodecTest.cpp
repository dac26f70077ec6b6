/*
 * Checks the photo codec and the photo decoder library end to end. Pictures are drawn with
 * QPainter at the codec's width and height, flattened to packed RGB bytes, encoded and decoded.
 * Each result is scored by mean absolute error and PSNR against limits given per data row. Other
 * rows cut, lengthen or flip single bits of an encoded stream and expect decode to refuse it. A
 * randomized loop re-signs altered bodies with resign so they get past the checksum and exercise
 * the decoding itself. The last pair writes files into a temporary folder and checks getBmp's
 * result codes and, on success, that the written bitmap equals WltCodec::decode pixel for pixel.
 */
#include "ProgramFolder.h"
#include "WltCodec.h"
#include "WltPhotoDecoder.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {
// A passport-style head and shoulders on a light background, the kind of picture a card holds.
QImage syntheticFace(QColor background)
{
    // Format_RGB888 matters: rgbBytes copies exactly width * 3 bytes per scan line, which matches
    // only this three-bytes-per-pixel layout.
    QImage img(WltCodec::Width, WltCodec::Height, QImage::Format_RGB888);
    img.fill(background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 50, 80)); // jacket
    p.drawEllipse(QRectF(5, 98, 92, 70));
    p.setBrush(QColor(225, 185, 160)); // neck and face
    p.drawRect(QRectF(41, 80, 20, 24));
    p.drawEllipse(QRectF(25, 22, 52, 66));
    p.setBrush(QColor(30, 25, 20)); // hair
    // Qt takes chord angles in sixteenths of a degree, so 0 to 180 * 16 is the upper half of the
    // rectangle's ellipse: a cap of hair over the head.
    p.drawChord(QRectF(22, 12, 58, 44), 0, 180 * 16);
    p.setBrush(Qt::white); // eyes
    p.drawEllipse(QRectF(35, 46, 11, 6));
    p.drawEllipse(QRectF(56, 46, 11, 6));
    p.setBrush(QColor(50, 35, 25));
    // Painting order decides what shows: these darker pupils are drawn after the white eyes and
    // cover part of them.
    p.drawEllipse(QRectF(38, 46, 5, 6));
    p.drawEllipse(QRectF(59, 46, 5, 6));
    p.drawRect(QRectF(34, 41, 13, 2)); // brows
    p.drawRect(QRectF(55, 41, 13, 2));
    p.setBrush(QColor(200, 150, 130)); // nose shadow
    p.drawPolygon(QPolygonF({QPointF(51, 52), QPointF(47, 66), QPointF(53, 66)}));
    p.setBrush(QColor(170, 60, 60)); // mouth
    p.drawEllipse(QRectF(42, 72, 18, 5));
    // Painting is finished explicitly before img is returned, while the painter still refers to
    // it.
    p.end();
    return img;
}

// Flattens the image to top-to-bottom RGB triples and drops QImage's scan-line padding. QImage
// aligns each line to 4 bytes, so at a width of 102 a line holds 308 bytes, of which only 306 are
// copied.
std::vector<unsigned char> rgbBytes(const QImage& img)
{
    std::vector<unsigned char> rgb;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* line = img.constScanLine(y);
        rgb.insert(rgb.end(), line, line + img.width() * 3);
    }
    return rgb;
}

struct Error {
    double meanAbsolute;
    double psnr;
};

Error compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    double abs = 0, sq = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        abs += std::fabs(d);
        sq += d * d;
    }
    const double n = double(a.size());
    const double mse = sq / n;
    return {abs / n, mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0};
}
} // namespace

class PhotoCodecTest : public QObject {
    Q_OBJECT

private slots:
    // The flat grey row must come out almost exact. The two faces need 27 to 28 dB. The noise
    // row's limits (0 dB, 255) pass any output, so for noise only encode size, decode success and
    // output size are really checked.
    void roundTrip_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<double>("minPsnr");
        QTest::addColumn<double>("maxMeanAbsolute");

        QTest::newRow("face, light background") << syntheticFace(QColor(235, 240, 250)) << 28.0 << 5.0;
        QTest::newRow("face, red background") << syntheticFace(QColor(200, 30, 40)) << 27.0 << 6.0;
        QImage flat(WltCodec::Width, WltCodec::Height, QImage::Format_RGB888);
        flat.fill(QColor(128, 128, 128));
        QTest::newRow("flat grey") << flat << 40.0 << 1.0;
        // Noise cannot fit: it only has to come out as a valid photo of the right size.
        QImage noise(WltCodec::Width, WltCodec::Height, QImage::Format_RGB888);
        // A fixed seed draws the same noise on every run, so the logged error figures can be
        // compared between runs.
        QRandomGenerator rng(7);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb(rng.bounded(256), rng.bounded(256), rng.bounded(256)));
        QTest::newRow("noise") << noise << 0.0 << 255.0;
    }

    void roundTrip()
    {
        QFETCH(QImage, picture);
        QFETCH(double, minPsnr);
        QFETCH(double, maxMeanAbsolute);
        const std::vector<unsigned char> in = rgbBytes(picture);
        // encode is given only a pointer, so the input must hold exactly Width * Height * 3 bytes;
        // rgbBytes yields that for these full-size RGB888 images.
        const std::vector<unsigned char> wlt = WltCodec::encode(in.data());
        QCOMPARE(wlt.size(), WltCodec::Size);
        std::vector<unsigned char> out;
        QVERIFY(WltCodec::decode(wlt.data(), wlt.size(), &out));
        QCOMPARE(out.size(), in.size());
        const Error e = compare(in, out);
        // Byte 3 of the stream is logged as the quantiser scale; arbitraryStreamsAreSafe sets the
        // same byte to a value from 1 to 255.
        qInfo("%s: mean absolute error %.2f, PSNR %.1f dB, quantiser scale %d", QTest::currentDataTag(), e.meanAbsolute,
              e.psnr, int(wlt[3]));
        QVERIFY2(e.psnr >= minPsnr, qPrintable(QString::number(e.psnr)));
        QVERIFY2(e.meanAbsolute <= maxMeanAbsolute, qPrintable(QString::number(e.meanAbsolute)));
    }

    // Each row either makes the stream one byte off in length or flips one bit in a full-size
    // stream. The flipped bit is in byte 0, byte 2, byte 5 (inside the checksum bytes 4 to 7 that
    // resign writes), a body byte, or the last byte. Decode must refuse every one.
    void rejectsForeignBytes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("flipByte"); // -1: none

        QTest::newRow("one byte short") << int(WltCodec::Size) - 1 << -1;
        QTest::newRow("one byte long") << int(WltCodec::Size) + 1 << -1;
        QTest::newRow("magic") << int(WltCodec::Size) << 0;
        QTest::newRow("version") << int(WltCodec::Size) << 2;
        QTest::newRow("checksum") << int(WltCodec::Size) << 5;
        QTest::newRow("picture data") << int(WltCodec::Size) << 300;
        QTest::newRow("last byte") << int(WltCodec::Size) << int(WltCodec::Size) - 1;
    }

    void rejectsForeignBytes()
    {
        QFETCH(int, size);
        QFETCH(int, flipByte);
        const std::vector<unsigned char> rgb = rgbBytes(syntheticFace(Qt::white));
        std::vector<unsigned char> wlt = WltCodec::encode(rgb.data());
        // resize zero-fills when growing and cuts when shrinking, so "one byte long" is a whole
        // valid stream followed by a single zero byte.
        wlt.resize(std::size_t(size), 0);
        if (flipByte >= 0)
            wlt[std::size_t(flipByte)] ^= 0x10;
        std::vector<unsigned char> out;
        QVERIFY(!WltCodec::decode(wlt.data(), wlt.size(), &out));
    }

    // Any stream that passes the checksum must decode or fail cleanly: run under the sanitizers.
    void arbitraryStreamsAreSafe()
    {
        const std::vector<unsigned char> rgb = rgbBytes(syntheticFace(Qt::white));
        const std::vector<unsigned char> good = WltCodec::encode(rgb.data());
        QRandomGenerator rng(11);
        // The rounds cycle by round % 3 through random, all-zero and all-0xFF bytes from offset 8
        // on, leaving the first 8 header bytes as encoded. Byte 3 gets a random value from 1 to
        // 255, never 0.
        for (int round = 0; round < 300; ++round) {
            std::vector<unsigned char> wlt = good;
            for (std::size_t i = 8; i < wlt.size(); ++i)
                wlt[i] = static_cast<unsigned char>(round % 3 == 0 ? rng.bounded(256) : (round % 3 == 1 ? 0 : 0xFF));
            wlt[3] = static_cast<unsigned char>(1 + rng.bounded(255));
            // Re-signing after the changes rewrites bytes 4 to 7 so the stream passes the
            // checksum; decode may still refuse it, but when it accepts, the output must be a full
            // picture.
            resign(&wlt);
            std::vector<unsigned char> out;
            if (WltCodec::decode(wlt.data(), wlt.size(), &out))
                QCOMPARE(out.size(), std::size_t(WltCodec::Width * WltCodec::Height * 3));
        }
    }

    // Expected codes: link kinds 2 and 1 give 1 on success and kind 0 gives -6. The suffix check
    // ignores case, since ".WLT" passes, while ".bmp" or a name with no suffix gives -2. A missing
    // file gives -3. Short, one-bit-corrupted or empty content gives -4. The content "-" means no
    // file is written.
    void getBmpResults_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content"); // "-": no file
        QTest::addColumn<int>("linkKind");
        QTest::addColumn<int>("result");

        const std::vector<unsigned char> rgb = rgbBytes(syntheticFace(Qt::white));
        const std::vector<unsigned char> v = WltCodec::encode(rgb.data());
        const QByteArray photo(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
        QByteArray corrupted = photo;
        // A single bit flipped at offset 500, inside the picture data, where only the checksum can
        // reveal it.
        corrupted[500] = char(corrupted[500] ^ 1);

        QTest::newRow("usb") << "a.wlt" << photo << 2 << 1;
        QTest::newRow("serial, upper-case suffix") << "b.WLT" << photo << 1 << 1;
        QTest::newRow("wrong suffix") << "a.bmp" << photo << 2 << -2;
        QTest::newRow("no suffix") << "wlt" << photo << 2 << -2;
        QTest::newRow("missing file") << "missing.wlt" << QByteArray("-") << 2 << -3;
        QTest::newRow("too short") << "short.wlt" << photo.left(1000) << 2 << -4;
        QTest::newRow("corrupted") << "bad.wlt" << corrupted << 2 << -4;
        QTest::newRow("empty") << "empty.wlt" << QByteArray() << 2 << -4;
        QTest::newRow("unknown link kind") << "a.wlt" << photo << 0 << -6;
    }

    void getBmpResults()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(int, linkKind);
        QFETCH(int, result);

        // Each row gets its own temporary folder, so a bitmap left by one row cannot satisfy
        // another.
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        if (content != "-") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // The decoder library is loaded from the build's bin folder, so the program folder is set
        // before load is called.
        ProgramFolder::setPath(QStringLiteral(IDVERA_BIN_DIR));
        QString error;
        const auto decoder = WltPhotoDecoder::load(&error);
        QVERIFY2(decoder, qPrintable(error));
        QCOMPARE(decoder->getBmp(QFile::encodeName(path).constData(), linkKind), result);

        // The bitmap is expected beside the input with the suffix replaced. For example, "a.wlt"
        // becomes "a.bmp" and "b.WLT" becomes "b.bmp".
        const QString bmpPath = path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".bmp");
        if (result != 1) {
            // For "a.bmp" the input file itself sits at the bitmap path, so its existence proves
            // nothing and the check is skipped.
            if (!fileName.endsWith(QLatin1String(".bmp")))
                QVERIFY(!QFile::exists(bmpPath));
            return;
        }
        // A 24-bit 102 x 126 bitmap holding what the codec decodes.
        QFile raw(bmpPath);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // A BMP starts with "BM". Byte 28 is the low byte of the bit count: 14 bytes of file
        // header plus offset 14 in the info header.
        const QByteArray header = raw.read(30);
        QCOMPARE(header.left(2), QByteArray("BM"));
        QCOMPARE(int(uchar(header[28])), 24);
        QImage bmp(bmpPath, "BMP");
        QCOMPARE(bmp.size(), QSize(WltCodec::Width, WltCodec::Height));
        std::vector<unsigned char> expected;
        QVERIFY(
            WltCodec::decode(reinterpret_cast<const unsigned char*>(content.constData()), WltCodec::Size, &expected));
        // Converting to RGB888 first lets rgbBytes read three bytes per pixel whatever format the
        // BMP loaded into.
        const std::vector<unsigned char> got = rgbBytes(bmp.convertToFormat(QImage::Format_RGB888));
        QVERIFY(got == expected);
    }

private:
    // Rewrites bytes 4 to 7 so that an altered stream carries a matching checksum; the vector must
    // hold at least 8 bytes.
    static void resign(std::vector<unsigned char>* wlt)
    {
        // Same checksum as the codec: CRC-32 of the bytes other than the checksum itself.
        uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < wlt->size(); ++i) {
            if (i >= 4 && i < 8)
                continue;
            crc ^= (*wlt)[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc = ~crc;
        // The checksum is stored least significant byte first: a value of 0x11223344 becomes 44 33
        // 22 11 at offsets 4 to 7.
        for (int i = 0; i < 4; ++i)
            (*wlt)[4 + std::size_t(i)] = static_cast<unsigned char>(crc >> (8 * i));
    }
};

QTEST_MAIN(PhotoCodecTest)
#include "PhotoCodecTest.moc"
