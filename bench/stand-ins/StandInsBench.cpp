// Prints what one reader poll and one photo decode cost through the real libraries.
#include "ProgramFolder.h"
#include "SdtReaderDevice.h"
#include "WltCodec.h"
#include "WltPhotoDecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {
// Runs fn the given number of times and returns the mean time in microseconds per call.
template <typename Fn> double microsecondsPerCall(int rounds, Fn fn)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
        fn();
    return double(t.nsecsElapsed()) / 1000.0 / rounds;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Points the program folder at the build folder, so the reader and decoder libraries load from
    // there.
    ProgramFolder::setPath(QStringLiteral(IDVERA_BIN_DIR));
    QString error;
    auto reader = SdtReaderDevice::load(&error);
    auto decoder = WltPhotoDecoder::load(&error);
    if (!reader || !decoder) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir sim;
    // The reader's card file card.id2 is written into this temporary folder, and later removed
    // from it.
    qputenv("IDVERA_SIM_DIR", QFile::encodeName(sim.path()));

    // A picture with detail everywhere, so that the encoder works its hardest.
    std::vector<unsigned char> rgb(WltCodec::Width * WltCodec::Height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>((i * 37 + (i / 306) * 11) % 256);
    // Encoded once here; its first 1024 bytes become the card's photo, and they also become
    // photo.wlt for the GetBmp timing.
    const std::vector<unsigned char> wlt = WltCodec::encode(rgb.data());

    QFile card(sim.filePath(QStringLiteral("card.id2")));
    card.open(QIODevice::WriteOnly);
    // The card file is 256 bytes of A as the text, then the 1024 photo bytes, then 1024 bytes of
    // F.
    card.write(QByteArray(256, 'A') + QByteArray(reinterpret_cast<const char*>(wlt.data()), 1024) +
               QByteArray(1024, 'F'));
    card.close();

    reader->openPort(1001);
    unsigned char scratch[16];
    std::vector<unsigned char> text(2049), photo(2049), fp(2049);
    uint32_t tl = 0, pl = 0, fl = 0;
    // The first find, select and read runs only once, so this figure is a single sample.
    const double fullRead = microsecondsPerCall(1, [&] {
        reader->startFindIdCard(1001, scratch);
        reader->selectIdCard(1001, scratch);
        reader->readBaseFpMsg(1001, text.data(), &tl, photo.data(), &pl, fp.data(), &fl);
    });
    // Runs after the full read, with the card still in the folder; the printout calls this the
    // halted-card case.
    const double idleFind = microsecondsPerCall(20000, [&] { reader->startFindIdCard(1001, scratch); });
    const double continuousRead = microsecondsPerCall(
        20000, [&] { reader->readBaseFpMsg(1001, text.data(), &tl, photo.data(), &pl, fp.data(), &fl); });
    // Removing the card file makes the finds that follow the no-card case.
    QFile::remove(card.fileName());
    const double emptyFind = microsecondsPerCall(20000, [&] { reader->startFindIdCard(1001, scratch); });

    const double encode = microsecondsPerCall(50, [&] { WltCodec::encode(rgb.data()); });
    std::vector<unsigned char> out;
    const double decode = microsecondsPerCall(500, [&] { WltCodec::decode(wlt.data(), wlt.size(), &out); });
    const QString wltPath = sim.filePath(QStringLiteral("photo.wlt"));
    QFile f(wltPath);
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(wlt.data()), 1024);
    f.close();
    const QByteArray path = QFile::encodeName(wltPath);
    const double getBmp = microsecondsPerCall(500, [&] { decoder->getBmp(path.constData(), 2); });

    std::printf("virtual reader, first find+select+read of a card: %8.1f us\n", fullRead);
    std::printf("virtual reader, find with a halted card (idle poll): %8.1f us\n", idleFind);
    std::printf("virtual reader, find with no card (idle poll):   %8.1f us\n", emptyFind);
    std::printf("virtual reader, continuous read of a lying card: %8.1f us\n", continuousRead);
    std::printf("photo codec, encode (detailed picture):          %8.1f us\n", encode);
    std::printf("photo codec, decode:                             %8.1f us\n", decode);
    std::printf("GetBmp, decode and write the bitmap:             %8.1f us\n", getBmp);
    return 0;
}
