/*
 * Drives the reader device library, loaded through SdtReaderDevice::load, against a temporary
 * simulation folder named by IDVERA_SIM_DIR. Each test writes files there, such as reader.ini,
 * card.id2, a deck folder or an "unplugged" marker. It then calls the port, security-module, find,
 * select, read and baud methods and checks the codes they return. initTestCase loads the reader
 * once for all tests. init makes a new folder before each test and points the variable at it, and
 * cleanup unsets the variable, so each test sees only its own files.
 */
#include "ProgramFolder.h"
#include "SdtReaderDevice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

// The stand-in reader through the real loader, driven by a temporary simulation folder.
namespace {
constexpr int32_t Ok = 144;
constexpr int32_t Found = 159;
// The port used by most tests; the "default USB" row shows the reader answers on 1001 when
// reader.ini names no port.
constexpr int32_t Usb = 1001;

// A card file: text block, photo, then fpBytes of fingerprint data; tag marks text and photo.
QByteArray cardFile(char tag, int fpBytes = 0, int totalOverride = -1)
{
    // The text block is 256 bytes of tag, the photo is 1024 bytes of tag + 1, and then come
    // fpBytes of tag + 2. For example, cardFile('A') is 1280 bytes. totalOverride cuts or
    // zero-pads the result: cardFile('A', 2000, 3000) cuts 3280 bytes to 3000, and cardFile('A',
    // 0, 1000) ends inside the photo.
    QByteArray card = QByteArray(256, tag) + QByteArray(1024, char(tag + 1)) + QByteArray(fpBytes, char(tag + 2));
    if (totalOverride >= 0)
        card.resize(totalOverride);
    return card;
}

// Zero-filled buffers larger than any block the tests expect, so the byte just past a reported
// length can be checked to still be zero.
struct Buffers {
    std::vector<unsigned char> text = std::vector<unsigned char>(2049, 0);
    std::vector<unsigned char> photo = std::vector<unsigned char>(2049, 0);
    std::vector<unsigned char> fp = std::vector<unsigned char>(2049, 0);
    uint32_t textLen = 0, photoLen = 0, fpLen = 0;
};
} // namespace

class VirtualReaderTest : public QObject {
    Q_OBJECT

private:
    // Replaced in init for every test, which deletes the previous test's folder.
    std::unique_ptr<QTemporaryDir> m_sim;
    std::unique_ptr<SdtReaderDevice> m_reader;
    // A 16-byte area passed to find and select; the tests never check what is written into it.
    unsigned char m_scratch[16] = {};

    QString simFile(const QString& name) const { return m_sim->filePath(name); }
    void write(const QString& name, const QByteArray& bytes)
    {
        // The parent folder is created first so that names like "deck/1.id2" can be written.
        QDir().mkpath(QFileInfo(simFile(name)).path());
        QFile f(simFile(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A failed check here returns only from write; the test is still marked failed.
        QCOMPARE(f.write(bytes), bytes.size());
    }
    void layCard(const QByteArray& card) { write(QStringLiteral("card.id2"), card); }
    void takeCard() { QVERIFY(QFile::remove(simFile(QStringLiteral("card.id2")))); }
    int32_t find() { return m_reader->startFindIdCard(Usb, m_scratch); }
    int32_t select() { return m_reader->selectIdCard(Usb, m_scratch); }
    int32_t read(Buffers* b)
    {
        return m_reader->readBaseMsg(Usb, b->text.data(), &b->textLen, b->photo.data(), &b->photoLen);
    }
    int32_t readFp(Buffers* b)
    {
        return m_reader->readBaseFpMsg(Usb, b->text.data(), &b->textLen, b->photo.data(), &b->photoLen, b->fp.data(),
                                       &b->fpLen);
    }
    // Find, select and read as the read cycle does; the card's tag, or 0 when any step fails.
    char fullRead()
    {
        Buffers b;
        // Short-circuiting keeps the order the reader requires: select only after a found card,
        // read only after a good select.
        if (find() != Found || select() != Ok || read(&b) != Ok)
            return 0;
        // The text block is filled with the tag, so its first byte tells which card was read.
        return char(b.text[0]);
    }

private slots:
    void initTestCase()
    {
        ProgramFolder::setPath(QStringLiteral(IDVERA_BIN_DIR));
        QString error;
        m_reader = SdtReaderDevice::load(&error);
        QVERIFY2(m_reader, qPrintable(error));
    }

    void init()
    {
        m_sim = std::make_unique<QTemporaryDir>();
        QVERIFY(m_sim->isValid());
        qputenv("IDVERA_SIM_DIR", QFile::encodeName(m_sim->path()));
    }

    void cleanup() { qunsetenv("IDVERA_SIM_DIR"); }

    void noFolderNoReader()
    {
        // With the variable unset there is no simulation folder, and the reader neither opens nor
        // reports a security module.
        qunsetenv("IDVERA_SIM_DIR");
        QVERIFY(m_reader->openPort(Usb) != Ok);
        QVERIFY(m_reader->getSamStatus(Usb) != Ok);
    }

    void answersOnItsPortOnly_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("port");
        // An empty ini leaves the default port. Otherwise port= sets it, with or without spaces
        // around the "=", and 3 is a serial port.
        QTest::newRow("default USB") << QByteArray() << 1001;
        QTest::newRow("third USB") << QByteArray("[reader]\nport=1003\n") << 1003;
        QTest::newRow("serial COM3") << QByteArray("[reader]\nport = 3\n") << 3;
    }

    void answersOnItsPortOnly()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, port);
        if (!ini.isEmpty())
            write(QStringLiteral("reader.ini"), ini);
        // Every port in the list other than the configured one refuses both open and status.
        for (int32_t other : {1001, 1002, 1016, 3, 21}) {
            if (other != port) {
                QVERIFY(m_reader->openPort(other) != Ok);
                QVERIFY(m_reader->getSamStatus(other) != Ok);
            }
        }
        // On its own port before opening, status answers with the exact code 1, not just any
        // failure.
        QCOMPARE(m_reader->getSamStatus(port), 1); // not open yet
        QCOMPARE(m_reader->openPort(port), Ok);
        QCOMPARE(m_reader->getSamStatus(port), Ok);
        QCOMPARE(m_reader->closePort(port), Ok);
        // After closePort the card file is unchanged, yet find no longer reports a card.
        QVERIFY(m_reader->startFindIdCard(port, m_scratch) != Found);
    }

    void securityModuleId_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QByteArray>("id");
        // A configured id may contain hyphens and lower-case hex. A value that does not parse
        // leaves the default id in place.
        QTest::newRow("default") << QByteArray() << QByteArray::fromHex("050001004E61BC00B17F390500000000");
        QTest::newRow("configured") << QByteArray("[reader]\nsamid=00112233-44556677-8899aabb-ccddeeff\n")
                                    << QByteArray::fromHex("00112233445566778899aabbccddeeff");
        QTest::newRow("malformed keeps default")
            << QByteArray("[reader]\nsamid=12zz\n") << QByteArray::fromHex("050001004E61BC00B17F390500000000");
    }

    void securityModuleId()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QByteArray, id);
        if (!ini.isEmpty())
            write(QStringLiteral("reader.ini"), ini);
        QCOMPARE(m_reader->openPort(Usb), Ok);
        unsigned char got[16] = {};
        QCOMPARE(m_reader->getSamId(Usb, got), Ok);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(got), 16), id);
    }

    void readsTheCardLyingThere_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("fpLen");
        // The fingerprint length is the file size minus 1280, capped at 1024. So 1281 gives 1,
        // 2304 gives 1024, and 3000 also gives 1024 although 1720 bytes follow the photo.
        QTest::newRow("no fingerprints") << 1280 << 0;
        QTest::newRow("fingerprint length 1") << 1281 << 1;
        QTest::newRow("two templates") << 2304 << 1024;
        QTest::newRow("longer file cut to two templates") << 3000 << 1024;
    }

    void readsTheCardLyingThere()
    {
        QFETCH(int, fileSize);
        QFETCH(int, fpLen);
        const QByteArray card = cardFile('A', 2000, fileSize);
        layCard(card);
        QCOMPARE(m_reader->openPort(Usb), Ok);
        QCOMPARE(find(), Found);
        QCOMPARE(select(), Ok);
        Buffers b;
        QCOMPARE(readFp(&b), Ok);
        QCOMPARE(b.textLen, 256u);
        QCOMPARE(b.photoLen, 1024u);
        QCOMPARE(b.fpLen, uint32_t(fpLen));
        QCOMPARE(QByteArray(reinterpret_cast<char*>(b.text.data()), 256), card.left(256));
        QCOMPARE(QByteArray(reinterpret_cast<char*>(b.photo.data()), 1024), card.mid(256, 1024));
        QCOMPARE(QByteArray(reinterpret_cast<char*>(b.fp.data()), fpLen), card.mid(1280, fpLen));
        // The buffer starts zeroed, so a zero here shows the reader wrote nothing past fpLen.
        QCOMPARE(b.fp[std::size_t(fpLen)], 0); // nothing beyond the reported length
    }

    void haltedUntilLaidAgain()
    {
        layCard(cardFile('A'));
        QCOMPARE(m_reader->openPort(Usb), Ok);
        QCOMPARE(fullRead(), 'A');
        // Read once: no longer found, but still readable without find and select (continuous reading).
        Buffers b;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(find() != Found);
            QCOMPARE(read(&b), Ok);
            QCOMPARE(char(b.text[0]), 'A');
        }
        // Taken away: reads fail, nothing is found.
        takeCard();
        QVERIFY(read(&b) != Ok);
        QVERIFY(find() != Found);
        // Laid again, the same card is a new card.
        layCard(cardFile('A'));
        QCOMPARE(fullRead(), 'A');
    }

    void replacedFileIsANewCard()
    {
        layCard(cardFile('A'));
        QCOMPARE(m_reader->openPort(Usb), Ok);
        QCOMPARE(fullRead(), 'A');
        QThread::msleep(20); // a later modification time even on coarse file systems
        layCard(cardFile('B'));
        // Continuous reading of the old card stops; the new one needs find and select.
        Buffers b;
        QVERIFY(read(&b) != Ok);
        QCOMPARE(fullRead(), 'B');
    }

    void readNeedsFindAndSelect()
    {
        layCard(cardFile('A'));
        QCOMPARE(m_reader->openPort(Usb), Ok);
        Buffers b;
        QVERIFY(read(&b) != Ok);
        // select without a prior find is refused; the order find, select, read is required.
        QVERIFY(select() != Ok); // no find yet
        QCOMPARE(find(), Found);
        QCOMPARE(select(), Ok);
        QCOMPARE(read(&b), Ok);
    }

    void failureInjection_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("selectOk");
        QTest::addColumn<bool>("readOk");
        QTest::addColumn<uint>("textLen");
        // If select fails, read fails too. text_length sets the reported text length. Keys under
        // another section are ignored. A 1000-byte card, shorter than text plus photo, is found
        // and selected but cannot be read.
        QTest::newRow("select fails") << QByteArray("[reader]\nfail_select=1\n") << false << false << 0u;
        QTest::newRow("read fails") << QByteArray("[reader]\nfail_read=1\n") << true << false << 0u;
        QTest::newRow("short text") << QByteArray("[reader]\ntext_length=255\n") << true << true << 255u;
        QTest::newRow("other section ignored") << QByteArray("[other]\nfail_read=1\n") << true << true << 256u;
        QTest::newRow("truncated card file") << QByteArray() << true << false << 0u;
    }

    void failureInjection()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, selectOk);
        QFETCH(bool, readOk);
        QFETCH(uint, textLen);
        write(QStringLiteral("reader.ini"), ini);
        // The card layout is chosen by data tag because the table has no column for it.
        layCard(QTest::currentDataTag() == QByteArray("truncated card file") ? cardFile('A', 0, 1000) : cardFile('A'));
        QCOMPARE(m_reader->openPort(Usb), Ok);
        QCOMPARE(find(), Found);
        QCOMPARE(select() == Ok, selectOk);
        Buffers b;
        QCOMPARE(read(&b) == Ok, readOk);
        if (readOk)
            QCOMPARE(b.textLen, textLen);
        else
            QCOMPARE(find(), Found); // a card that was not read is still there to be found
    }

    void injectionTakesEffectWhileOpen()
    {
        layCard(cardFile('A'));
        QCOMPARE(m_reader->openPort(Usb), Ok);
        // The ini is rewritten after openPort, and the next read obeys it. The 20 ms sleep before
        // the second write gives the file a later modification time.
        write(QStringLiteral("reader.ini"), "[reader]\nfail_read=1\n");
        QCOMPARE(find(), Found);
        QCOMPARE(select(), Ok);
        Buffers b;
        QVERIFY(read(&b) != Ok);
        QThread::msleep(20);
        write(QStringLiteral("reader.ini"), "[reader]\nfail_read=0\n");
        QCOMPARE(fullRead(), 'A');
    }

    void unplugged()
    {
        layCard(cardFile('A'));
        QCOMPARE(m_reader->openPort(Usb), Ok);
        // An empty file named "unplugged" in the folder makes the reader act as disconnected.
        write(QStringLiteral("unplugged"), {});
        const int32_t f = find();
        QVERIFY2(f >= 1 && f <= 3, qPrintable(QString::number(f))); // link trouble
        QVERIFY(m_reader->getSamStatus(Usb) != Ok);
        unsigned char id[16];
        QVERIFY(m_reader->getSamId(Usb, id) != Ok);
        // Reopening fails while the marker exists; removing the marker lets openPort succeed
        // again.
        m_reader->closePort(Usb);
        QVERIFY(m_reader->openPort(Usb) != Ok);
        // Plugged in again: a fresh discovery finds it.
        QVERIFY(QFile::remove(simFile(QStringLiteral("unplugged"))));
        QCOMPARE(m_reader->openPort(Usb), Ok);
        QCOMPARE(m_reader->getSamStatus(Usb), Ok);
        QCOMPARE(fullRead(), 'A');
    }

    void newestAddress_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int32_t>("result");
        QTest::addColumn<QByteArray>("reply");

        // Each record is 35 characters, padded with spaces or cut (the true argument), taken as 70
        // bytes of UTF-16 in host byte order. In the "two records" row, "|" separates the records
        // and the 40 x's are cut to 35.
        auto ucs2 = [](const QString& s) {
            QString padded = s.leftJustified(35, QLatin1Char(' '), true);
            return QByteArray(reinterpret_cast<const char*>(padded.utf16()), 70);
        };
        // With no address configured, the code is 145 and no reply is compared.
        QTest::newRow("none") << QByteArray() << 145 << QByteArray();
        QTest::newRow("one record") << QByteArray("[reader]\nnewaddr=北京市海淀区学院路1号\n") << 144
                                    << ucs2(QStringLiteral("北京市海淀区学院路1号"));
        QTest::newRow("two records, long one cut")
            << QByteArray("[reader]\nnewaddr=甲|" + QByteArray(40, 'x') + "\n") << 144
            << ucs2(QStringLiteral("甲")) + ucs2(QString(35, QLatin1Char('x')));
        // A file named by newaddr_file is returned as it is, even when it is shorter than one
        // 70-byte record.
        QTest::newRow("raw reply shorter than a record")
            << QByteArray("[reader]\nnewaddr_file=short.bin\n") << 144 << QByteArray("0123456789");
    }

    void newestAddress()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int32_t, result);
        QFETCH(QByteArray, reply);
        write(QStringLiteral("reader.ini"), ini);
        // short.bin is written for every row, but only the row that names it in the ini reads it.
        write(QStringLiteral("short.bin"), "0123456789");
        layCard(cardFile('A'));
        QCOMPARE(m_reader->openPort(Usb), Ok);
        // A full read of the card comes before the address is asked for.
        QCOMPARE(fullRead(), 'A');
        std::vector<unsigned char> buffer(2049, 0);
        uint32_t length = 0;
        QCOMPARE(m_reader->readNewAppMsg(Usb, buffer.data(), &length), result);
        if (result == Ok)
            QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer.data()), qsizetype(length)), reply);
    }

    void baudRate()
    {
        // The reader is configured as serial port 3 at 9600 baud, so the baud calls below have a
        // serial port to act on.
        write(QStringLiteral("reader.ini"), "[reader]\nport=3\nbaud=9600\n");
        QCOMPARE(m_reader->openPort(3), Ok);
        uint32_t baud = 0;
        QCOMPARE(m_reader->getComBaud(3, &baud), Ok);
        QCOMPARE(baud, 9600u);
        QCOMPARE(m_reader->setComBaud(3, 9600, 12345), 33);  // not a rate the module knows
        QCOMPARE(m_reader->setComBaud(3, 57600, 115200), 2); // spoken to at the wrong rate
        QCOMPARE(m_reader->setComBaud(4, 9600, 115200), 1);  // not its port
        QCOMPARE(m_reader->setComBaud(3, 9600, 115200), Ok);
        QCOMPARE(m_reader->getComBaud(3, &baud), Ok);
        QCOMPARE(baud, 115200u);
    }

    void usbReaderHasNoBaudRate()
    {
        QCOMPARE(m_reader->openPort(Usb), Ok);
        uint32_t baud = 0;
        // On a USB port, getComBaud answers 5 rather than reporting a rate.
        QCOMPARE(m_reader->getComBaud(Usb, &baud), 5);
    }

    void nullBuffersAreRefused()
    {
        layCard(cardFile('A'));
        QCOMPARE(m_reader->openPort(Usb), Ok);
        QCOMPARE(find(), Found);
        QCOMPARE(select(), Ok);
        uint32_t len = 0;
        // Null buffers must be refused with an error rather than written through.
        QVERIFY(m_reader->readBaseMsg(Usb, nullptr, &len, nullptr, &len) != Ok);
        QVERIFY(m_reader->readNewAppMsg(Usb, nullptr, nullptr) != Ok);
        QVERIFY(m_reader->getComBaud(Usb, nullptr) != Ok);
    }

    // Cards of the deck come one after another, each laying read once; card.id2 wins over the deck.
    void deckLaysCardsInTurn()
    {
        // The deck lays each card for 400 ms, then leaves the reader empty for 300 ms. The loop
        // polls every 20 ms for 2.5 s, about three and a half cycles.
        write(QStringLiteral("reader.ini"), "[reader]\ndeck_on_ms=400\ndeck_off_ms=300\n");
        write(QStringLiteral("deck/1.id2"), cardFile('A'));
        write(QStringLiteral("deck/2.id2"), cardFile('C'));
        // notes.txt sits in the deck folder, yet the expected sequence holds only the two .id2
        // cards.
        write(QStringLiteral("deck/notes.txt"), "not a card");
        QCOMPARE(m_reader->openPort(Usb), Ok);

        QByteArray reads; // one letter per card read, '.' for a stretch without a card
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2500) {
            const char tag = fullRead();
            if (tag)
                reads += tag;
            else if (find() != Found && !reads.endsWith('.') && !reads.isEmpty())
                reads += '.';
            QThread::msleep(20);
        }
        qInfo("deck reads: %s", reads.constData());
        // Halted cards are not found again: each laying appears once, gaps between them.
        QVERIFY2(reads.startsWith("A.C."), reads.constData());
        QVERIFY2(!reads.contains("AA") && !reads.contains("CC"), reads.constData());

        // A card laid as card.id2 is read next even while the deck is running.
        layCard(cardFile('E'));
        QCOMPARE(fullRead(), 'E');
    }

    void singleCardDeckIsLaidAgain()
    {
        // A 300 ms on, 200 ms off cycle over 1.3 s lays the only card about 2.6 times. At least
        // two reads show that the same card, laid again, is read again.
        write(QStringLiteral("reader.ini"), "[reader]\ndeck_on_ms=300\ndeck_off_ms=200\n");
        write(QStringLiteral("deck/only.id2"), cardFile('A'));
        QCOMPARE(m_reader->openPort(Usb), Ok);
        int reads = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1300) {
            reads += fullRead() == 'A';
            QThread::msleep(20);
        }
        QVERIFY2(reads >= 2, qPrintable(QString::number(reads)));
    }
};

QTEST_GUILESS_MAIN(VirtualReaderTest)
#include "VirtualReaderTest.moc"
