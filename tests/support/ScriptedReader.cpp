/*
 * Every reader entry point goes through answer, which logs the call and picks its result from the
 * queue, then the per-port value, then the default. The read functions copy the configured bytes
 * into the caller's buffers only when that result is Success. ScriptedPhotoDecoder records each
 * input file and, on 1, writes a bitmap beside it.
 */
#include "ScriptedReader.h"

#include <QFile>
#include <QImage>

#include <cstring>

namespace {
// The value the header gives as success for every function.
constexpr int32_t Success = 144;

void copyOut(const QByteArray& from, unsigned char* to, uint32_t* length)
{
    // A null buffer is skipped but its length is still reported; a non-null buffer must hold
    // from.size() bytes.
    if (to)
        std::memcpy(to, from.constData(), static_cast<std::size_t>(from.size()));
    if (length)
        *length = static_cast<uint32_t>(from.size());
}
} // namespace

ScriptedReader::ScriptedReader() : m_samId(16, '\0')
{
    // This relies on OpenPort and SetComBaud being the first and last enumerators; a function
    // outside that range would default to 0.
    for (int f = OpenPort; f <= SetComBaud; ++f)
        m_defaults[f] = Success;
    m_defaults[StartFindIdCard] = 128;
    m_defaults[ReadNewAppMsg] = 145;
}

void ScriptedReader::queue(Function f, const QList<int32_t>& results)
{
    // Queued in list order, so the first entry answers the first call.
    for (int32_t r : results)
        queue(f, r);
}

void ScriptedReader::setCard(const QByteArray& text, const QByteArray& photo, const QByteArray& fingerprints)
{
    m_text = text;
    m_photo = photo;
    m_fingerprints = fingerprints;
}

QList<ScriptedReader::Function> ScriptedReader::functions() const
{
    QList<Function> out;
    for (const Call& c : calls)
        out.append(c.function);
    return out;
}

QList<int32_t> ScriptedReader::ports(Function f) const
{
    QList<int32_t> out;
    for (const Call& c : calls)
        if (c.function == f)
            out.append(c.port);
    return out;
}

int ScriptedReader::count(Function f) const
{
    // Counted through ports(), so it equals the number of logged calls of f.
    return static_cast<int>(ports(f).size());
}

int32_t ScriptedReader::answer(Function f, int32_t port, uint32_t current, uint32_t wanted)
{
    // Logged before the result is chosen, so calls answered from the queue with a failure are
    // recorded too.
    calls.append({f, port, current, wanted});
    // operator[] creates an empty queue on first use, so an unscripted function falls through to
    // the lookups below.
    QQueue<int32_t>& q = m_queued[f];
    if (!q.isEmpty())
        return q.dequeue();
    const QHash<int32_t, int32_t>& perPort = m_perPort[f];
    const auto it = perPort.constFind(port);
    // With OpenPort defaulting to 1 and port 1003 set to 144, port 1001 gets 1 and port 1003 gets
    // 144.
    return it != perPort.constEnd() ? it.value() : m_defaults.value(f);
}

int32_t ScriptedReader::openPort(int32_t port)
{
    return answer(OpenPort, port);
}

int32_t ScriptedReader::closePort(int32_t port)
{
    return answer(ClosePort, port);
}

int32_t ScriptedReader::getSamStatus(int32_t port)
{
    return answer(GetSamStatus, port);
}

int32_t ScriptedReader::startFindIdCard(int32_t port, unsigned char*)
{
    return answer(StartFindIdCard, port);
}

int32_t ScriptedReader::selectIdCard(int32_t port, unsigned char*)
{
    return answer(SelectIdCard, port);
}

int32_t ScriptedReader::readBaseMsg(int32_t port, unsigned char* text, uint32_t* textLen, unsigned char* photo,
                                    uint32_t* photoLen)
{
    const int32_t r = answer(ReadBaseMsg, port);
    // On any other result the caller's buffers and lengths are left untouched.
    if (r == Success) {
        copyOut(m_text, text, textLen);
        copyOut(m_photo, photo, photoLen);
    }
    return r;
}

int32_t ScriptedReader::readBaseFpMsg(int32_t port, unsigned char* text, uint32_t* textLen, unsigned char* photo,
                                      uint32_t* photoLen, unsigned char* fp, uint32_t* fpLen)
{
    const int32_t r = answer(ReadBaseFpMsg, port);
    if (r == Success) {
        copyOut(m_text, text, textLen);
        copyOut(m_photo, photo, photoLen);
        copyOut(m_fingerprints, fp, fpLen);
    }
    return r;
}

int32_t ScriptedReader::readNewAppMsg(int32_t port, unsigned char* buffer, uint32_t* length)
{
    const int32_t r = answer(ReadNewAppMsg, port);
    if (r == Success)
        copyOut(m_newAddress, buffer, length);
    return r;
}

int32_t ScriptedReader::getSamId(int32_t port, unsigned char* id16)
{
    const int32_t r = answer(GetSamId, port);
    // At most 16 bytes are copied; a shorter id fills only its own length of the buffer.
    if (r == Success && id16)
        std::memcpy(id16, m_samId.constData(), static_cast<std::size_t>(qMin<qsizetype>(m_samId.size(), 16)));
    return r;
}

int32_t ScriptedReader::getComBaud(int32_t port, uint32_t* baud)
{
    const int32_t r = answer(GetComBaud, port);
    if (r == Success && baud)
        *baud = m_baud;
    return r;
}

int32_t ScriptedReader::setComBaud(int32_t port, uint32_t current, uint32_t wanted)
{
    const int32_t r = answer(SetComBaud, port, current, wanted);
    // Only a successful change is kept, so a later getComBaud reports the new rate.
    if (r == Success)
        m_baud = wanted;
    return r;
}

int ScriptedPhotoDecoder::getBmp(const char* wltPath, int linkKind)
{
    const QString path = QString::fromLocal8Bit(wltPath);
    QFile in(path);
    // The input is read before the result is chosen, so the call records the file as it was; a
    // missing file records empty bytes.
    calls.append({QByteArray(wltPath), linkKind, in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray()});
    const int r = results.isEmpty() ? 1 : results.dequeue();
    if (r == 1) {
        QImage bmp(102, 126, QImage::Format_RGB888);
        bmp.fill(QColor::fromRgb(colour));
        // The extension is swapped, "/x/card.wlt" becoming "/x/card.bmp"; with no dot, left(-1)
        // keeps the whole path and ".bmp" is appended.
        bmp.save(path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".bmp"), "BMP");
    }
    return r;
}
