/*
 * Answers the counter session's requests by handing each one to the program's rooms. Checks are
 * stored through the pending queue when it exists, fingers are compared with the scanner, and
 * target applications are filled. It also covers the print, the alert, the serial ports, country
 * names and region text. Each store records what became of the check in lastCheck for the card
 * service, and wakes the central forwarder when a check row was written. A fill target that did
 * not answer is held in pendingFillFailure until the caller can show it.
 */
#include "ProgramCounterRooms.h"

#include "Alert.h"
#include "CardNumber.h"
#include "CentralForwarder.h"
#include "FillSourcesOf.h"
#include "FingerTable.h"
#include "FingerprintCheck.h"
#include "Gbk.h"
#include "Nationality.h"
#include "ProgramFolder.h"
#include "ProgramWiring.h"
#include "TForm1.h"

#include <QDir>

ProgramCounterRooms::ProgramCounterRooms(TForm1& form, ProgramRooms& rooms) : m_form(form), m_rooms(rooms) {}

// A full disk names the program folder, in native separators, so the operator sees which disk is
// meant; every other fault reads as a busy database.
QString ProgramCounterRooms::pendingStatus(StoreOutcome::Fault fault)
{
    if (fault == StoreOutcome::Fault::DiskFull)
        return QStringLiteral("磁盘已满（%1），记录待保存").arg(QDir::toNativeSeparators(ProgramFolder::path()));
    return QStringLiteral("数据库忙，记录待保存");
}

bool ProgramCounterRooms::storeCheck(const CardRecordInput& record, QString* error)
{
    if (!m_rooms.store.isOpen())
        return true;  // the database failed to open at start; that was shown then
    // Once the pending queue exists (it is made when the store opens), every record goes through
    // it; before that the store is called directly.
    const StoreOutcome outcome =
        m_rooms.pending ? m_rooms.pending->store(record) : m_rooms.store.StoreCardRecord(record);
    // An empty lastCheckTime means no check row was written this time.
    m_rooms.lastCheckTime = outcome.checkStored ? outcome.checkTime : QString();
    if (outcome.checkStored && m_rooms.central)
        m_rooms.central->wake();
    bool ok = outcome.ok;
    if (outcome.fault != StoreOutcome::Fault::None) {
        // Kept for later: reading goes on, and the status line says the check is not stored yet.
        m_form.setStatus(pendingStatus(outcome.fault));
        // A kept check counts as success, so error is left untouched and the caller goes on as
        // after a normal store.
        ok = true;
    } else if (error) {
        *error = outcome.error;
    }
    // The check time the card service tells is the one the store wrote into the check row.
    lastCheck.stored = ok && !m_rooms.lastCheckTime.isEmpty();
    lastCheck.checkTime = ok ? m_rooms.lastCheckTime : QString();
    return ok;
}

// The scanner pointer is null when no scanner library was loaded; the form's fingerprint level and
// the form itself go along, and progress text goes to the status line.
QPair<int, int> ProgramCounterRooms::compareFingers(const QString& cardNumber, const unsigned char* fingerprints)
{
    const FingerprintCheckResult result =
        RunFingerprintCheck({m_rooms.scanner.get(), cardNumber, fingerprints, m_form.settings.nFPLevel, &m_form,
                             [this](const QString& text) { m_form.setStatus(text); }});
    return {result.fp1, result.fp2};
}

QString ProgramCounterRooms::fillFailure() const
{
    if (!m_rooms.filler)
        return {};
    // unanswered() gives the GBK bytes naming a target that did not answer, and is empty when all
    // of them answered.
    const QByteArray program = m_rooms.filler->unanswered();
    return program.isEmpty() ? QString() : QStringLiteral("填充失败：") + Gbk::toUnicode(program);
}

void ProgramCounterRooms::fill(const ShownCard& card)
{
    if (!m_rooms.filler)
        return;
    // Each read's fill overwrites the held failure, so a read where every target answers clears
    // one left from an earlier read.
    m_rooms.filler->FillTargets(FillKindOf(card), FillSourcesOf(card));
    pendingFillFailure = fillFailure();
}

void ProgramCounterRooms::fillNewAddress(const ShownCard& card)
{
    if (!m_rooms.filler)
        return;
    m_rooms.filler->afterNewAddress(Gbk::fromUnicode(card.newAddress));
    // Unlike fill, an empty result keeps the failure already held, so the new-address step cannot
    // hide one from the same read.
    if (const QString text = fillFailure(); !text.isEmpty())
        pendingFillFailure = text;
}

void ProgramCounterRooms::printAfterStore()
{
    // print stays empty until CreateQueryWindow sets it; a stored read before then prints nothing.
    if (print)
        print();
}

void ProgramCounterRooms::alert(int beep)
{
    PlayAlert(beep);
}

SerialPorts::Map ProgramCounterRooms::serialPortMap()
{
    return SerialPorts::systemMap();
}

int ProgramCounterRooms::chineseCountryName(const char* code, char* name)
{
    return GetChineseSName(code, name);
}

QByteArray ProgramCounterRooms::regionText(const QByteArray& cardNumber)
{
    // With the store closed, an empty RegionLookup is passed, so the text is made without the
    // database's region table.
    return CardNumber::RegionAndCheckText(cardNumber, m_rooms.store.isOpen() ? m_rooms.store.regionLookup()
                                                                             : CardNumber::RegionLookup());
}

QString ProgramCounterRooms::fingerprintSummary(const unsigned char* fingerprints)
{
    return FingerprintSummary(fingerprints);
}

QString ProgramCounterRooms::scannerVersion()
{
    return GetScannerVersion(m_rooms.scanner.get());
}
