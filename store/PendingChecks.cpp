#include "PendingChecks.h"

#include "Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
// A kept check is one card's texts and photo: a few kilobytes. Anything far larger is not ours.
constexpr qint64 MaxFileSize = 64ll * 1024 * 1024;

QString bytes(const QByteArray& b)
{
    return QString::fromLatin1(b.toBase64());
}

QByteArray bytes(const QJsonValue& v)
{
    return QByteArray::fromBase64(v.toString().toLatin1());
}

QJsonObject toJson(const CardRecordInput& in)
{
    return {{"idCardNum", bytes(in.idCardNum)},
            {"name", bytes(in.name)},
            {"sex", bytes(in.sex)},
            {"folk", bytes(in.folk)},
            {"birthDay", bytes(in.birthDay)},
            {"address", bytes(in.address)},
            {"newAddress", bytes(in.newAddress)},
            {"issueOrgan", bytes(in.issueOrgan)},
            {"availabilityBegin", bytes(in.availabilityBegin)},
            {"availabilityEnd", bytes(in.availabilityEnd)},
            {"englishName", bytes(in.englishName)},
            {"nation", bytes(in.nation)},
            {"cardType", bytes(in.cardType)},
            {"passNum", bytes(in.passNum)},
            {"issueCount", bytes(in.issueCount)},
            {"samPart1", double(in.samPart1)},
            {"samPart2", double(in.samPart2)},
            {"fp1", in.fp1},
            {"fp2", in.fp2},
            {"maxRecord", in.maxRecord},
            {"photo", bytes(in.photo)},
            {"checkTime", in.checkTime}};
}

bool fromJson(const QJsonObject& o, CardRecordInput* in)
{
    if (!o.value("idCardNum").isString() || !o.value("checkTime").isString() ||
        o.value("checkTime").toString().isEmpty())
        return false;
    in->idCardNum = bytes(o.value("idCardNum"));
    in->name = bytes(o.value("name"));
    in->sex = bytes(o.value("sex"));
    in->folk = bytes(o.value("folk"));
    in->birthDay = bytes(o.value("birthDay"));
    in->address = bytes(o.value("address"));
    in->newAddress = bytes(o.value("newAddress"));
    in->issueOrgan = bytes(o.value("issueOrgan"));
    in->availabilityBegin = bytes(o.value("availabilityBegin"));
    in->availabilityEnd = bytes(o.value("availabilityEnd"));
    in->englishName = bytes(o.value("englishName"));
    in->nation = bytes(o.value("nation"));
    in->cardType = bytes(o.value("cardType"));
    in->passNum = bytes(o.value("passNum"));
    in->issueCount = bytes(o.value("issueCount"));
    in->samPart1 = quint32(o.value("samPart1").toDouble());
    in->samPart2 = quint32(o.value("samPart2").toDouble());
    in->fp1 = o.value("fp1").toInt(-1);
    in->fp2 = o.value("fp2").toInt(-1);
    in->maxRecord = o.value("maxRecord").toInt();
    in->photo = bytes(o.value("photo"));
    in->checkTime = o.value("checkTime").toString();
    return true;
}
}  // namespace

QString PendingChecks::fileBeside(const QString& databasePath)
{
    return databasePath + QStringLiteral("-pending");
}

PendingChecks::PendingChecks(CardStore& store, const QString& filePath) : m_store(store), m_path(filePath)
{
    m_timer.setInterval(RetryIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { retry(); });
}

bool PendingChecks::load(QString* error)
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return true;
    auto damaged = [&](const QString& why) {
        m_entries.clear();
        // Put aside for inspection, so that checks kept from now on have a file again.
        const QString aside = m_path + QStringLiteral(".damaged");
        m_fileDamaged = !QFile::rename(m_path, aside);
        if (error)
            *error =
                QStringLiteral("%1: %2%3")
                    .arg(QDir::toNativeSeparators(m_path), why,
                         m_fileDamaged ? QString() : QStringLiteral("，已改名为 ") + QDir::toNativeSeparators(aside));
        return false;
    };
    if (!info.isFile() || info.size() > MaxFileSize)
        return damaged(QStringLiteral("不是待保存记录文件"));
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return damaged(f.errorString());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(f.read(MaxFileSize), &parseError);
    if (!doc.isArray())
        return damaged(QStringLiteral("待保存记录文件已损坏"));
    for (const QJsonValue& v : doc.array()) {
        CardRecordInput in;
        if (!fromJson(v.toObject(), &in))
            return damaged(QStringLiteral("待保存记录文件已损坏"));
        m_entries.append(in);
    }
    if (!m_entries.isEmpty())
        m_timer.start();
    return true;
}

StoreOutcome PendingChecks::store(CardRecordInput in)
{
    // The photo is read now: the store deletes the working file whatever happens.
    if (!in.photoFile.isEmpty()) {
        QFile photo(in.photoFile);
        if (photo.open(QIODevice::ReadOnly))
            in.photo = photo.readAll();
    }
    // Right after a refused attempt the database is not asked again: a card left on the reader
    // is read at every poll, and each attempt may wait for the lock.
    const bool recentlyRefused = m_sinceAttempt.isValid() && m_sinceAttempt.elapsed() < RetryIntervalMs;
    if (!m_entries.isEmpty() && (recentlyRefused || !retry())) {
        // Behind the kept ones, in reading order; the database is not asked again now.
        if (!in.photoFile.isEmpty())
            QFile::remove(in.photoFile);
        StoreOutcome out;
        out.fault = m_lastFault == StoreOutcome::Fault::None ? StoreOutcome::Fault::Busy : m_lastFault;
        keep(in, Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return out;
    }
    const StoreOutcome out = m_store.StoreCardRecord(in);
    if (out.fault != StoreOutcome::Fault::None) {
        m_lastFault = out.fault;
        m_sinceAttempt.start();
        keep(in, out.checkTime.isEmpty() ? Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                         : out.checkTime);
    }
    return out;
}

void PendingChecks::keep(CardRecordInput in, const QString& checkTime)
{
    in.photoFile.clear();
    in.checkTime = checkTime;
    m_entries.append(in);
    save();  // on a full disk memory alone keeps it until space is back
    m_timer.start();
}

bool PendingChecks::retry()
{
    // A message box during a store (the record limit) runs the event loop: no second pass inside.
    if (m_retrying)
        return m_entries.isEmpty();
    m_retrying = true;
    const qsizetype before = m_entries.size();
    while (!m_entries.isEmpty()) {
        // A copy: a store during the record-limit message box appends to the list meanwhile.
        const CardRecordInput next = m_entries.first();
        const StoreOutcome out = m_store.StoreCardRecord(next);
        if (out.fault != StoreOutcome::Fault::None) {
            m_lastFault = out.fault;
            m_sinceAttempt.start();
            break;
        }
        m_entries.removeFirst();
        if (!out.ok && m_error)
            m_error(out.error);
    }
    if (m_entries.size() != before)
        save();
    m_retrying = false;
    if (!m_entries.isEmpty())
        return false;
    m_timer.stop();
    m_lastFault = StoreOutcome::Fault::None;
    m_sinceAttempt.invalidate();
    if (before > 0 && m_drained)
        m_drained();
    return true;
}

bool PendingChecks::save()
{
    // A damaged file from an earlier run is kept for inspection, never overwritten.
    if (m_fileDamaged)
        return false;
    if (m_entries.isEmpty())
        return !QFileInfo::exists(m_path) || QFile::remove(m_path);
    QJsonArray list;
    for (const CardRecordInput& in : m_entries)
        list.append(toJson(in));
    const QByteArray data = QJsonDocument(list).toJson(QJsonDocument::Compact);
    QSaveFile out(m_path);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    bool written = out.write(data) == data.size() && out.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(out.handle()) == 0;
#endif
    if (!written) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
