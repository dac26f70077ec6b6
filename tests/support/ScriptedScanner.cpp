/*
 * Each scanner call appends its name, with the channel where one is given, to calls, and takes its
 * result from a queue or a fixed value. opened counts successful Inits minus Closes, so a test can
 * check that every open was closed. Captured images come from testImage.
 */
#include "ScriptedScanner.h"

#include <cstring>

int32_t ScriptedScanner::init()
{
    calls << QStringLiteral("Init");
    // Queued answers come first; once they run out, initResult answers every call.
    const int32_t result = initResults.isEmpty() ? initResult : initResults.dequeue();
    if (result == Ok)
        ++opened;
    return result;
}

int32_t ScriptedScanner::close()
{
    calls << QStringLiteral("Close");
    // Close always succeeds and always decrements, e.g. two successful Inits and one Close leave
    // 1.
    --opened;
    return Ok;
}

int32_t ScriptedScanner::getFirmWareVersion(char* buffer)
{
    calls << QStringLiteral("GetFirmWareVersion");
    // The version is copied with its terminating zero, so the buffer must hold size + 1 bytes.
    if (versionResult == Ok)
        std::memcpy(buffer, version.constData(), size_t(version.size()) + 1);
    return versionResult;
}

int32_t ScriptedScanner::getBright(int32_t channel, int32_t* bright)
{
    calls << QStringLiteral("GetBright:%1").arg(channel);
    *bright = 100;
    return Ok;
}

int32_t ScriptedScanner::getContrast(int32_t channel, int32_t* contrast)
{
    calls << QStringLiteral("GetContrast:%1").arg(channel);
    *contrast = 100;
    return Ok;
}

int32_t ScriptedScanner::beginCapture(int32_t channel)
{
    calls << QStringLiteral("BeginCapture:%1").arg(channel);
    return Ok;
}

int32_t ScriptedScanner::endCapture(int32_t channel)
{
    calls << QStringLiteral("EndCapture:%1").arg(channel);
    return Ok;
}

int32_t ScriptedScanner::matchCharFromSensor(const unsigned char* record512, int32_t* score)
{
    // Byte 5 of the record is logged as its finger code.
    calls << QStringLiteral("Match:%1").arg(record512[5]);
    // An empty queue answers NoFinger, and the score is written only for Ok.
    const Sensor next = sensor.isEmpty() ? Sensor{NoFinger} : sensor.dequeue();
    if (next.result == Ok)
        *score = next.raw;
    return next.result;
}

int32_t ScriptedScanner::getFpBmpData(int32_t channel, unsigned char* bmp)
{
    calls << QStringLiteral("GetFPBmpData:%1").arg(channel);
    const int32_t result = imageResults.isEmpty() ? Ok : imageResults.dequeue();
    if (result == Ok) {
        const QByteArray image = testImage();
        std::memcpy(bmp, image.constData(), size_t(image.size()));
    }
    return result;
}

int32_t ScriptedScanner::getErrorInfo(int32_t code, char* text256)
{
    // A code without a text gets "error <code>", e.g. -3 gives "error -3", copied with its zero
    // terminator.
    const QByteArray text = errorTexts.value(code, "error " + QByteArray::number(code));
    std::memcpy(text256, text.constData(), size_t(text.size()) + 1);
    return Ok;
}

QByteArray ScriptedScanner::testImage()
{
    // Only the "BM" signature of the header is set and the rest stays zero; rows go bottom-up, so
    // pixel (3, 4) lands ImageHeight - 5 rows into the pixel data with value 7.
    QByteArray image(ImageBytes, '\0');
    image[0] = 'B';
    image[1] = 'M';
    for (int y = 0; y < ImageHeight; ++y)
        for (int x = 0; x < ImageWidth; ++x)
            image[ImageHeaderBytes + ImageWidth * (ImageHeight - 1 - y) + x] = char((x + y) % 256);
    return image;
}
