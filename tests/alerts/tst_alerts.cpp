/*
 * Checks the alert sound path. PlayAlert runs with each beep setting against a recording audio,
 * and the test checks the format and shape of the built-in wave. WaveFile::parse gets RIFF bytes
 * assembled here by little-endian helpers, and the product's audio runs where no sound device
 * exists. The parser cases are data rows that pair bytes with the expected result and sample
 * length.
 */
#include "Alert.h"
#include "AlertWave.h"
#include "RecordingAudio.h"
#include "SystemAudio.h"
#include "WaveFile.h"

#include <QTest>

#include <cstring>

namespace {
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    // The least significant byte comes first, so 16 becomes 10 00 00 00.
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

QByteArray le16(quint16 v)
{
    return le32(v).left(2);
}

QByteArray fmtChunk(quint16 format, quint16 channels, quint32 rate, quint16 bits)
{
    // Bytes per frame: stereo at 16 bits gives 2*16/8 = 4, and the byte rate that follows is then
    // 44100*4.
    const quint16 align = quint16(channels * bits / 8);
    // The chunk length 16 is the size of the six fields after it: 2+2+4+4+2+2 bytes.
    return "fmt " + le32(16) + le16(format) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) +
           le16(bits);
}

QByteArray riff(const QByteArray& chunks)
{
    // The RIFF size counts the four bytes of WAVE and the chunks, not the eight-byte header
    // itself.
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

const QByteArray myWav()
{
    return QByteArray(reinterpret_cast<const char*>(MYWAV), MYWAVSize);
}
}  // namespace

class TestAlerts : public QObject {
    Q_OBJECT

private slots:
    // Beep 0 is silent and 1 plays one speaker tone; every other value, negative ones included,
    // plays the built-in wave once.
    void playAlertFollowsBeep_data()
    {
        QTest::addColumn<int>("beep");
        QTest::addColumn<int>("tones");
        QTest::addColumn<int>("waves");
        QTest::newRow("0 silent") << 0 << 0 << 0;
        QTest::newRow("1 speaker") << 1 << 1 << 0;
        QTest::newRow("2 sound card") << 2 << 0 << 1;
        QTest::newRow("other values: sound card") << 7 << 0 << 1;
        QTest::newRow("negative: sound card") << -1 << 0 << 1;
    }
    void playAlertFollowsBeep()
    {
        QFETCH(int, beep);
        QFETCH(int, tones);
        QFETCH(int, waves);
        RecordingAudio audio;
        PlayAlert(beep);
        QCOMPARE(audio.tones.size(), tones);
        QCOMPARE(audio.waves.size(), waves);
        for (const RecordingAudio::Tone& t : audio.tones) {
            QCOMPARE(t.value, 1336);
            QCOMPARE(t.durationMs, 100);
            QCOMPARE(t.device, Audio::Device::Speaker);
        }
        for (const QByteArray& w : audio.waves)
            QCOMPARE(w, myWav());
    }

    void builtInWaveHasTheStatedFormat()
    {
        WaveFile wave;
        QVERIFY(WaveFile::parse(reinterpret_cast<const char*>(MYWAV), MYWAVSize, &wave));
        QCOMPARE(wave.channels, 1);
        QCOMPARE(wave.sampleRate, 22050);
        QCOMPARE(wave.bitsPerSample, 8);
        QCOMPARE(wave.sampleBytes, qint64(4675));
        const QByteArray bytes = myWav();
        QCOMPARE(bytes.left(4), QByteArray("RIFF"));
        // The RIFF size must equal the file size less its eight-byte header.
        QCOMPARE(bytes.mid(4, 4), le32(quint32(bytes.size() - 8)));  // the odd data chunk is padded
        QCOMPARE(bytes.size() % 2, 0);

        // Audible, and starting and ending at the middle line so that it does not click.
        const auto* s = reinterpret_cast<const unsigned char*>(wave.samples);
        int peak = 0;
        // 8-bit PCM is unsigned with silence at 128, so peak is the greatest swing away from
        // silence.
        for (qint64 i = 0; i < wave.sampleBytes; ++i)
            peak = qMax(peak, qAbs(int(s[i]) - 128));
        QVERIFY2(peak > 60, qPrintable(QString::number(peak)));
        QVERIFY(qAbs(int(s[0]) - 128) <= 2);
        QVERIFY(qAbs(int(s[wave.sampleBytes - 1]) - 128) <= 2);
    }

    void waveParser_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("sampleBytes");
        const QByteArray mono8 = fmtChunk(1, 1, 22050, 8);
        QTest::newRow("plain") << riff(mono8 + "data" + le32(4) + "abcd") << true << qint64(4);
        // Ten data bytes with four-byte frames hold two whole frames, so 8 bytes are kept and the
        // last two are dropped.
        QTest::newRow("stereo 16 whole frames only")
            << riff(fmtChunk(1, 2, 44100, 16) + "data" + le32(10) + QByteArray(10, 'x')) << true << qint64(8);
        // The LIST chunk's length 3 is odd, so one pad byte follows it; the parser must step over
        // 4 bytes to find fmt.
        QTest::newRow("odd chunk before fmt is skipped with its pad")
            << riff("LIST" + le32(3) + "abc" + QByteArray(1, '\0') + mono8 + "data" + le32(2) + "xy") << true
            << qint64(2);
        // The header claims 1000 bytes but only 3 follow, so the length is clipped to what is
        // there.
        QTest::newRow("data cut short plays what is there")
            << riff(mono8 + "data" + le32(1000) + "abc") << true << qint64(3);
        QTest::newRow("empty") << QByteArray() << false << qint64(0);
        QTest::newRow("not RIFF") << QByteArray("RIFX") + le32(4) + "WAVE" << false << qint64(0);
        QTest::newRow("no data chunk") << riff(mono8) << false << qint64(0);
        QTest::newRow("data before fmt") << riff("data" + le32(2) + "xy" + mono8) << false << qint64(0);
        QTest::newRow("compressed") << riff(fmtChunk(2, 1, 22050, 8) + "data" + le32(2) + "xy") << false << qint64(0);
        QTest::newRow("three channels") << riff(fmtChunk(1, 3, 22050, 8) + "data" + le32(3) + "xyz") << false
                                        << qint64(0);
        QTest::newRow("24 bits") << riff(fmtChunk(1, 1, 22050, 24) + "data" + le32(3) + "xyz") << false << qint64(0);
        QTest::newRow("zero rate") << riff(fmtChunk(1, 1, 0, 8) + "data" + le32(1) + "x") << false << qint64(0);
        // A fmt length that runs past the end of the buffer must fail rather than read beyond it.
        QTest::newRow("fmt longer than the file") << riff("fmt " + le32(0xFFFFFFF0u) + mono8.mid(8)) << false
                                                  << qint64(0);
        // A length near 2^32 must not wrap the offset back into the buffer and land on the fmt
        // chunk that follows it.
        QTest::newRow("huge chunk length is not followed")
            << riff("junk" + le32(0xFFFFFFFFu) + mono8 + "data" + le32(1) + "x") << false << qint64(0);
        // A data chunk of zero length leaves nothing to play, so parsing fails.
        QTest::newRow("empty data") << riff(mono8 + "data" + le32(0)) << false << qint64(0);
    }
    void waveParser()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, ok);
        QFETCH(qint64, sampleBytes);
        WaveFile wave;
        QCOMPARE(WaveFile::parse(data.constData(), data.size(), &wave), ok);
        if (ok) {
            QCOMPARE(wave.sampleBytes, sampleBytes);
            // samples points into the given bytes, not into a copy, and its whole range stays
            // inside them.
            QVERIFY(wave.samples >= data.constData());
            QVERIFY(wave.samples + wave.sampleBytes <= data.constData() + data.size());
        }
    }

    // CI machines have no sound device: the product's audio must neither fail nor hang there
    // (nor wherever else this runs), also when it is destroyed with a sound still queued.
    void productAudioRunsWithoutADevice()
    {
        Audio::install(nullptr);
        for (int beep : {0, 1, 2})
            PlayAlert(beep);
        Audio::current().tone(1336, 100, Audio::Device::SoundCard);
        Audio::current().playWave("not a wave", 10);
        Audio::current().playWave(nullptr, 0);
        {
            // own is destroyed at the closing brace, possibly with its sounds still queued.
            SystemAudio own;
            own.playWave(reinterpret_cast<const char*>(MYWAV), MYWAVSize);
            own.tone(440, 50, Audio::Device::SoundCard);
            // A zero frequency and a negative duration must be tolerated as well.
            own.tone(0, 100, Audio::Device::Speaker);
            own.tone(440, -5, Audio::Device::Speaker);
        }
    }
};

// The test needs no widgets, so it runs under a core application.
QTEST_GUILESS_MAIN(TestAlerts)
#include "tst_alerts.moc"
