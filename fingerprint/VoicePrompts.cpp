#include "VoicePrompts.h"

#include "Audio.h"

#include <QFile>

static void initVoiceResources()
{
    // The recordings live in this static library; its resources register only when asked.
    static const bool done = [] {
        Q_INIT_RESOURCE(fingerprint_voice);
        return true;
    }();
    (void)done;
}

QByteArray VoicePrompts::wave(int number)
{
    initVoiceResources();
    QFile file(QStringLiteral(":/voice/shouzhi%1.wav").arg(number));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void VoicePrompts::play(int number)
{
    const QByteArray data = wave(number);
    if (!data.isEmpty())
        Audio::current().playWave(data.constData(), int(data.size()));
}
