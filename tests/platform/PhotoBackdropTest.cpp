#include "PhotoBackdrop.h"

#include <QRegularExpression>
#include <QTest>

// The photo backdrop rule both windows use: the exact colour at (2, 2) becomes see-through,
// everything else keeps its colour, whatever the picture's format.
class PhotoBackdropTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // a picture too small for (2, 2) must not be probed there
        QTest::failOnWarning(QRegularExpression(QStringLiteral("out of range")));
    }
    void cleared_data();
    void cleared();
    void nullStaysNull();
};

namespace {
const QRgb Backdrop = qRgb(0xee, 0xf2, 0xf0);
const QRgb Border = qRgb(0x20, 0x20, 0x20);
const QRgb Head = qRgb(0x80, 0x50, 0x30);
const QRgb NearBackdrop = qRgb(0xee, 0xf2, 0xf1);

// A photo as the decoder writes it: a border of 2 pixels, the backdrop, a head in the middle and
// one pixel a step off the backdrop's colour.
QImage decodedPhoto(QImage::Format format)
{
    QImage image(12, 14, QImage::Format_RGB32);
    image.fill(Border);
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 10; ++x)
            image.setPixel(x, y, Backdrop);
    for (int y = 6; y < 12; ++y)
        for (int x = 4; x < 8; ++x)
            image.setPixel(x, y, Head);
    image.setPixel(9, 3, NearBackdrop);
    return image.convertToFormat(format);
}
}  // namespace

void PhotoBackdropTest::cleared_data()
{
    QTest::addColumn<QImage>("photo");
    QTest::addColumn<bool>("keyed");  // false: the picture comes back as it was

    QTest::newRow("24-bit bitmap") << decodedPhoto(QImage::Format_RGB888) << true;
    QTest::newRow("32-bit") << decodedPhoto(QImage::Format_RGB32) << true;
    QTest::newRow("with alpha") << decodedPhoto(QImage::Format_ARGB32) << true;
    QTest::newRow("8-bit palette") << decodedPhoto(QImage::Format_Indexed8) << true;
    QImage uniform(102, 126, QImage::Format_RGB32);
    uniform.fill(Backdrop);
    QTest::newRow("all backdrop") << uniform << true;
    for (const QSize size : {QSize(1, 1), QSize(2, 2), QSize(2, 9), QSize(9, 2)}) {
        QImage tiny(size, QImage::Format_RGB32);
        tiny.fill(Backdrop);
        QTest::addRow("%dx%d, no (2, 2)", size.width(), size.height()) << tiny << false;
    }
}

void PhotoBackdropTest::cleared()
{
    QFETCH(QImage, photo);
    QFETCH(bool, keyed);

    const QImage shown = PhotoBackdrop::cleared(photo);
    QCOMPARE(shown.size(), photo.size());
    if (!keyed) {
        QCOMPARE(shown, photo);
        return;
    }
    const QImage original = photo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            const QRgb before = original.pixel(x, y);
            const QRgb after = shown.pixelColor(x, y).rgba();
            if (before == Backdrop)
                QVERIFY2(qAlpha(after) == 0, qPrintable(QStringLiteral("backdrop at %1, %2 shows").arg(x).arg(y)));
            else
                QVERIFY2(after == before, qPrintable(QStringLiteral("%1, %2 changed").arg(x).arg(y)));
        }
    }
}

void PhotoBackdropTest::nullStaysNull()
{
    QVERIFY(PhotoBackdrop::cleared(QImage()).isNull());
}

QTEST_GUILESS_MAIN(PhotoBackdropTest)
#include "PhotoBackdropTest.moc"
