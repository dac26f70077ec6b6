#pragma once
#include "CardStore.h"
#include "SerialPorts.h"
#include "ShownCard.h"

#include <QString>

/// Everything the counter session asks of the rooms around it, in one place: the program's own
/// implementation is wired in ProgramWiring, tests record the calls. Each call has a sensible
/// answer when the room behind it is missing.
class CounterRooms {
public:
    virtual ~CounterRooms() = default;

    /// Stores the check just followed up; false with error when the store refused it.
    virtual bool storeCheck(const CardRecordInput& record, QString* error) = 0;
    /// Compares the holder's fingers with the card's two fingerprints, modally; the two results,
    /// -1 when not compared.
    virtual QPair<int, int> compareFingers(const QString& cardNumber, const unsigned char* fingerprints) = 0;
    /// Fills the marked input boxes of the other application with the card on display.
    virtual void fill(const ShownCard& card) = 0;
    /// Fills the newest address, read after the card, into its own target.
    virtual void fillNewAddress(const ShownCard& card) = 0;
    /// Prints the card just stored (posted: runs after the tick).
    virtual void printAfterStore() = 0;
    /// One alert tone after the sound choice.
    virtual void alert(int beep) = 0;
    /// The serial ports discovery probes after the USB ones.
    virtual SerialPorts::Map serialPortMap() = 0;
    /// The nationality library's Chinese short name of a country code (GBK into name).
    virtual int chineseCountryName(const char* code, char* name) = 0;
    /// The region and number-check line under a card number.
    virtual QByteArray regionText(const QByteArray& cardNumber) = 0;
    /// Fingers and quality of the card's fingerprints, for the status line.
    virtual QString fingerprintSummary(const unsigned char* fingerprints) = 0;
    /// The fingerprint scanner's firmware version; empty without a scanner.
    virtual QString scannerVersion() = 0;
};
