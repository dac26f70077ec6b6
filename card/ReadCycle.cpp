#include "ReadCycle.h"

#include "CardText.h"
#include "DiskSpace.h"
#include "FileIo.h"
#include "ForeignerCard.h"
#include "PermitCard.h"
#include "ProgramFolder.h"
#include "ReaderDevice.h"
#include "ResidentCard.h"
#include "ui/Dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTime>

#include <cstring>

namespace {
const QString WarningCaption = QStringLiteral("警告信息");

// The photo decoder's results other than 1 that the operator is told about.
QString decoderMessage(int result)
{
    switch (result) {
    case 0:
        return QStringLiteral("调用sdtapi.dll错误");
    case -1:
        return QStringLiteral("相片解码错误");
    case -2:
        return QStringLiteral("wlt文件后缀错误");
    case -3:
        return QStringLiteral("wlt文件打开错误");
    case -4:
        return QStringLiteral("wlt文件格式错误");
    case -6:
        return QStringLiteral("设备连接错误");
    default:
        return {};
    }
}

// A card number names files in Data/; one that could leave the folder or name a hidden file is
// not used (digits, letters only).
bool usableAsFileName(const QByteArray& number)
{
    if (number.isEmpty())
        return false;
    for (char c : number) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!ok)
            return false;
    }
    return true;
}

// Copy that replaces an existing destination, as the fixed-name copies are overwritten by each read.
bool copyOver(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}
}  // namespace

const QString& ReadCycle::UnsupportedKindMessage()
{
    static const QString text = QStringLiteral("不支持的证件类型");
    return text;
}

ReadCycle::ReadCycle(ReaderCommand& reader, CardView& view) : m_reader(reader), m_view(view) {}

QString ReadCycle::workFile(const QString& extension) const
{
    return ProgramFolder::file(m_stem + extension);
}

void ReadCycle::removeWorkFiles() const
{
    for (const char* extension : {".wlt", ".bmp", ".jpg"})
        QFile::remove(workFile(QLatin1String(extension)));  // failures ignored
}

void ReadCycle::RemoveLeftoverWorkFiles()
{
    // The stem is a start time "hhmmsszzz": nine digits and one of the three extensions.
    static const QRegularExpression workFileName(QStringLiteral("^\\d{9}\\.(wlt|bmp|jpg)$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const QDir folder(ProgramFolder::path());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (workFileName.match(name).hasMatch())
            QFile::remove(folder.filePath(name));
    }
}

int ReadCycle::ReadCardOnce()
{
    m_result = 1;
    std::memset(m_frame, 0, sizeof m_frame);
    return runCycle();
}

int ReadCycle::runCycle()
{
    QElapsedTimer started;
    started.start();
    const ReaderCommand::Command readCommand =
        m_options.bReadFP ? ReaderCommand::ReadWithFingerprints : ReaderCommand::Read;

    int read = 0;
    if (m_options.bContinueRead && m_reader.cardStillOn()) {
        // The card stayed on the reader: read it again without find and select. The same card
        // still lying there was checked already; only another card laid in its place is a new read.
        read = m_reader.run(readCommand, m_frame);
        if (read && textBlock() == m_lastBlock)
            return StillThere;
        if (read)
            m_view.clearCard(false);
    }
    if (!read) {
        const int found = m_reader.run(ReaderCommand::Find, m_frame);
        if (found != 1) {
            if (found == -10) {
                ++m_absentCount;
                const int port = m_reader.port();
                if ((port > 1000 && m_absentCount >= 15) || (port <= 16 && m_absentCount >= 3)) {
                    m_view.stopPolling();
                    return ReaderGone;
                }
            }
            return NoCard;
        }
        m_absentCount = 0;
        m_view.setStatus(QStringLiteral("正在读卡..."));
        m_view.clearCard(true);
        if (m_reader.run(ReaderCommand::Select, m_frame) != 1)
            return SelectFailed;
        read = m_reader.run(readCommand, m_frame);
        m_view.showReadTime(QTime(0, 0).addMSecs(int(started.elapsed())).toString(QStringLiteral("ss:zzz")));
    }
    if (!read)
        return ReadFailed;
    m_lastBlock = textBlock();
    // The photo handed on is this read's or none: nothing of the previous read may stand in.
    removeWorkFiles();

    m_view.alert();
    // The newest address belongs to the card it was read from; the follow-up reads it afresh.
    strInfo.newAddress.clear();
    if (m_options.bReadFP)
        m_result = m_reader.fingerprintLength() > 1 ? ReadWithFingerprints : ReadWithoutFingerprints;

    const QString wlt = workFile(QStringLiteral(".wlt"));
    bool diskFull = false;
    if (!WriteBytesToFile(wlt, m_reader.photo(), m_reader.photoLength())) {
        diskFull = DiskSpace::isFull(ProgramFolder::path());
        Dialogs::current().messageBox(diskFull ? DiskSpace::fullMessage(ProgramFolder::path())
                                               : QStringLiteral("Wlt文件创建错误，请检查是否被占用！"),
                                      WarningCaption, Dialogs::Icon::Warning);
    }

    // A text length other than 256 left the frame's text at zero: every field empty, the card faulty.
    const QByteArray block = textBlock();
    QByteArray cardNumber;
    const CardText::Kind kind = CardText::kindOf(block);
    m_foreigner = kind == CardText::Kind::Foreigner;
    if (kind == CardText::Kind::Unsupported) {
        // Its fields mean nothing known: nothing is shown, stored or filled, whatever they hold.
        strInfo = StrInfo();
        CardDataFaulty = true;
        Dialogs::current().messageBox(UnsupportedKindMessage(), WarningCaption, Dialogs::Icon::Error);
        return UnsupportedKind;
    }
    if (m_foreigner) {
        const ForeignerInfo info = ForeignerCard::Decode(block);
        strInfo.birth = CardText::joinDate(info.birth, QByteArrayLiteral("-"));
        CardDataFaulty = false;
        m_view.showCard(ShownCard::ofForeigner(info, ForeignerCard::DisplayTexts(info, m_countryNames)));
        if (m_options.AutoFill)
            m_view.fillTargets(true);
        cardNumber = info.cardNumber;
    } else {
        const bool permit = kind == CardText::Kind::Permit;
        ResidentCard::Texts texts;
        CardDataFaulty =
            permit ? PermitCard::Decode(block, &strInfo, &texts) : ResidentCard::Decode(block, &strInfo, &texts);
        strInfo.cardIIN.clear();
        strInfo.cardSN.clear();
        strInfo.cardDN.clear();
        const QByteArray region = m_regionText ? m_regionText(strInfo.id) : QByteArray();
        m_view.showCard(permit ? ShownCard::ofPermit(strInfo, texts, region)
                               : ShownCard::ofResident(strInfo, texts, region));
        if (CardDataFaulty)
            Dialogs::current().messageBox(QStringLiteral("卡数据有错，部分数据为空，请检查！"), WarningCaption,
                                          Dialogs::Icon::Error);
        if (m_options.AutoFill && !CardDataFaulty)
            m_view.fillTargets(false);
        cardNumber = strInfo.id;
    }

    if (m_options.bSaveSrv && !writeRawData(cardNumber))
        return m_result;  // no Data folder: the cycle ends here, silently
    if (diskFull)
        return m_result;  // no photo can be decoded onto a full disk; said once above
    decodePhoto();
    return m_result;
}

QByteArray ReadCycle::textBlock() const
{
    return QByteArray(reinterpret_cast<const char*>(m_frame + 14), CardText::TextBlockSize);
}

bool ReadCycle::writeRawData(const QByteArray& cardNumber)
{
    const QString folder = ProgramFolder::file(QStringLiteral("Data"));
    if (!QDir().mkpath(folder))
        return false;
    // An empty or unsafe number would name a stray file (".id2") or one outside the folder.
    if (!usableAsFileName(cardNumber))
        return true;
    const QString base = folder + QLatin1Char('/') + QString::fromLatin1(cardNumber);
    const int fpLength = m_reader.fingerprintLength();
    QByteArray id2(reinterpret_cast<const char*>(m_frame + 14), CardText::TextBlockSize);
    id2.append(reinterpret_cast<const char*>(m_reader.photo()), 1024);
    id2.append(reinterpret_cast<const char*>(m_reader.fingerprints()), fpLength);
    // Write failures of the raw files are ignored: they are a copy for other programs.
    WriteBytesToFile(base + QStringLiteral(".id2"), id2.constData(), id2.size());
    if (m_options.bReadFP && fpLength >= 1 && fpLength <= 1279) {
        WriteBytesToFile(base + QStringLiteral("_1.fg"), m_reader.fingerprints(), 512);
        WriteBytesToFile(base + QStringLiteral("_2.fg"), m_reader.fingerprints() + 512, 512);
    }
    return true;
}

void ReadCycle::decodePhoto()
{
    const QString wlt = workFile(QStringLiteral(".wlt"));
    const QString bmp = workFile(QStringLiteral(".bmp"));
    QFile::remove(bmp);
    copyOver(wlt, ProgramFolder::file(QStringLiteral("a.wlt")));

    int result = 0;
    ReaderDevice* device = m_reader.device();
    // The port is closed while the decoder runs: the decoder may talk to the reader itself.
    if (device)
        device->closePort(m_reader.port());
    if (m_decoder)
        result = m_decoder->getBmp(QFile::encodeName(wlt).constData(), m_reader.port() > 1000 ? 2 : 1);
    if (device)
        device->openPort(m_reader.port());  // result ignored: the next find tells

    if (result != 1) {
        // A decoder that could not write its picture says only that decoding failed.
        const QString message = DiskSpace::isFull(ProgramFolder::path()) ? DiskSpace::fullMessage(ProgramFolder::path())
                                                                         : decoderMessage(result);
        if (!message.isEmpty())
            Dialogs::current().messageBox(message, WarningCaption, Dialogs::Icon::Warning);
        return;
    }
    const QImage photo(bmp);
    if (photo.isNull())
        return;  // the decoder claimed success but left no picture: the card stays without photo
    photo.save(workFile(QStringLiteral(".jpg")), "JPG", 90);
    copyOver(bmp, ProgramFolder::file(QStringLiteral("b.bmp")));
    const bool shown = m_view.showPhoto(bmp, m_foreigner);
    QFile::remove(bmp);  // failures ignored
    if (shown)
        m_view.photoShown();
}
