// Our virtual scanner libID_FprCap.so loaded by name from the program folder through the real
// binding, driven by the script file named in $IDVERA_FP_SIM.
#include "FingerprintCheck.h"
#include "IdFprCapScanner.h"
#include "ProgramFolder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <vector>

// Tests the virtual fingerprint scanner through IdFprCapScanner::load. Before each load,
// scannerWith writes a script into a temporary folder and points IDVERA_FP_SIM at it, and cleanup
// clears the variable after each test. The cases check the version text that different scripts
// produce, the order of sensor results across opening and closing, and the bitmap returned after a
// capture.
class VirtualScannerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void withoutScriptThereIsNoScanner();
    void versionAndOpening_data();
    void versionAndOpening();
    void sensorFollowsTheScript();
    void imageIsTheScannerBitmap();

private:
    std::unique_ptr<FingerprintScanner> scannerWith(const QByteArray& script);
    QTemporaryDir m_dir;
};

void VirtualScannerTest::initTestCase()
{
    // The scanner library is loaded by name from the program folder, so this must point at the
    // build's binaries before any load.
    ProgramFolder::setPath(QStringLiteral(IDVERA_BIN_DIR));
}

void VirtualScannerTest::cleanup()
{
    // QtTest runs this after every test function, so one case's script never reaches the next.
    qunsetenv("IDVERA_FP_SIM");
}

std::unique_ptr<FingerprintScanner> VirtualScannerTest::scannerWith(const QByteArray& script)
{
    // Every call reuses the same file name, and Truncate drops any longer tail left by an earlier
    // script. A failed or short write returns nullptr, which the callers' QVERIFY catches.
    const QString file = m_dir.filePath(QStringLiteral("scanner.txt"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(script) != script.size())
        return nullptr;
    f.close();
    // The variable is set before load, as the real binding would be driven.
    qputenv("IDVERA_FP_SIM", QFile::encodeName(file));
    QString error;
    std::unique_ptr<FingerprintScanner> scanner = IdFprCapScanner::load(&error);
    if (!scanner)
        qWarning() << error;
    return scanner;
}

void VirtualScannerTest::withoutScriptThereIsNoScanner()
{
    qunsetenv("IDVERA_FP_SIM");
    QString error;
    // Loading still succeeds without a script. Only init fails, and the version falls back to the
    // not-connected text.
    std::unique_ptr<IdFprCapScanner> scanner = IdFprCapScanner::load(&error);
    QVERIFY2(scanner, qPrintable(error));
    QVERIFY(scanner->init() != FingerprintScanner::Ok);
    QCOMPARE(GetScannerVersion(scanner.get()), QStringLiteral("未连接指纹采集设备"));
}

void VirtualScannerTest::versionAndOpening_data()
{
    // A script without a version line gives Ver2.00. "Ver2.13.7 2021" is cut to Ver2.13, and the
    // CRLF line "1.5" gives Ver1.00. When init fails with -4, the version shows the error text the
    // script gives for -4.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("version");
    QTest::newRow("default") << QByteArray("# nothing but a comment\n") << QStringLiteral("Ver2.00");
    QTest::newRow("long version") << QByteArray("version Ver2.13.7 2021\n") << QStringLiteral("Ver2.13");
    QTest::newRow("old scanner") << QByteArray("version 1.5\r\n") << QStringLiteral("Ver1.00");
    QTest::newRow("does not open") << QByteArray("init -4\nerror -4 设备忙\n") << QStringLiteral("设备忙");
}

void VirtualScannerTest::versionAndOpening()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, version);
    std::unique_ptr<FingerprintScanner> scanner = scannerWith(script);
    QVERIFY(scanner);
    QCOMPARE(GetScannerVersion(scanner.get()), version);
}

void VirtualScannerTest::sensorFollowsTheScript()
{
    // Each match consumes one script line. "none" gives NoFinger, "finger 23" gives Ok with score
    // 23 and an image, the error line returns -7 with its message, and "finger 25 noimage" gives
    // Ok without an image.
    std::unique_ptr<FingerprintScanner> scanner =
        scannerWith("none\nfinger 23\nerror -7 传感器需要清洁\nfinger 25 noimage\n");
    QVERIFY(scanner);
    const unsigned char record[512] = {};
    int32_t score = -1;
    QVERIFY(scanner->matchCharFromSensor(record, &score) != FingerprintScanner::Ok); // not open yet
    QCOMPARE(scanner->init(), FingerprintScanner::Ok);
    std::vector<unsigned char> image(FingerprintScanner::ImageBytes);
    QVERIFY(scanner->getFpBmpData(0, image.data()) != FingerprintScanner::Ok); // nothing captured yet
    QCOMPARE(scanner->matchCharFromSensor(record, &score), FingerprintScanner::NoFinger);
    QCOMPARE(scanner->matchCharFromSensor(record, &score), FingerprintScanner::Ok);
    QCOMPARE(score, 23);
    QCOMPARE(scanner->getFpBmpData(0, image.data()), FingerprintScanner::Ok);
    QCOMPARE(scanner->matchCharFromSensor(record, &score), -7);
    char text[256] = {};
    QCOMPARE(scanner->getErrorInfo(-7, text), FingerprintScanner::Ok);
    // getErrorInfo fills a char buffer, so the text is compared as raw bytes rather than as a
    // QString.
    QCOMPARE(QByteArray(text), QByteArray("\xb4\xab\xb8\xd0\xc6\xf7\xd0\xe8\xd2\xaa\xc7\xe5\xbd\xe0")); // GBK
    QCOMPARE(scanner->matchCharFromSensor(record, &score), FingerprintScanner::Ok);
    QCOMPARE(score, 25);
    // The noimage step makes the image call fail even though the match succeeded.
    QVERIFY(scanner->getFpBmpData(0, image.data()) != FingerprintScanner::Ok);
    // Past the end of the script the sensor stays empty.
    QCOMPARE(scanner->matchCharFromSensor(record, &score), FingerprintScanner::NoFinger);
    QCOMPARE(scanner->close(), FingerprintScanner::Ok);
    // Opening again starts the script afresh.
    QCOMPARE(scanner->init(), FingerprintScanner::Ok);
    QCOMPARE(scanner->matchCharFromSensor(record, &score), FingerprintScanner::NoFinger);
    QCOMPARE(scanner->matchCharFromSensor(record, &score), FingerprintScanner::Ok);
    QCOMPARE(scanner->close(), FingerprintScanner::Ok);
}

void VirtualScannerTest::imageIsTheScannerBitmap()
{
    std::unique_ptr<FingerprintScanner> scanner = scannerWith("finger 24\n");
    QVERIFY(scanner);
    QCOMPARE(scanner->init(), FingerprintScanner::Ok);
    const unsigned char record[512] = {};
    int32_t score = 0;
    QCOMPARE(scanner->matchCharFromSensor(record, &score), FingerprintScanner::Ok);
    // ImageBytes holds the whole BMP file, headers included.
    QByteArray bmp(FingerprintScanner::ImageBytes, '\0');
    QCOMPARE(scanner->getFpBmpData(0, reinterpret_cast<unsigned char*>(bmp.data())), FingerprintScanner::Ok);
    scanner->close();
    // A file any picture reader takes: 8-bit grey, 256 x 360, bottom-up, 1078-byte header.
    const auto u32 = [&bmp](int at) {
        // Reads a little-endian 32-bit field, as the BMP headers store it.
        return quint32(quint8(bmp[at])) | quint32(quint8(bmp[at + 1])) << 8 | quint32(quint8(bmp[at + 2])) << 16 |
               quint32(quint8(bmp[at + 3])) << 24;
    };
    QVERIFY(bmp.startsWith("BM"));
    // 1078 header bytes (14 + 40 + 256 palette entries of 4) plus 256 × 360 = 92160 pixel bytes
    // gives 93238.
    QCOMPARE(u32(2), 93238u);
    QCOMPARE(u32(10), 1078u);
    QCOMPARE(u32(18), 256u);
    QCOMPARE(u32(22), 360u);
    QImage image;
    QVERIFY(image.loadFromData(bmp, "BMP"));
    QCOMPARE(image.size(), QSize(256, 360));
    QVERIFY(image.isGrayscale());
    // Ridges inside, white around the finger tip.
    QCOMPARE(qGray(image.pixel(0, 0)), 255);
    int dark = 0;
    // Along row 180 from x 60 to 199, at least 21 pixels must be darker than 100 to show ridges.
    for (int x = 60; x < 200; ++x)
        dark += qGray(image.pixel(x, 180)) < 100;
    QVERIFY(dark > 20);
}

QTEST_MAIN(VirtualScannerTest)
#include "VirtualScannerTest.moc"
