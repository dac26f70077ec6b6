#pragma once
#include "CardSnapshot.h"
#include "CounterRooms.h"

#include <functional>

struct ProgramRooms;
class TForm1;

/// The program's own answers to the counter session: the store with its pending checks, the
/// fingerprint scanner, target filling, the automatic print, the alert, this machine's serial
/// ports, the nationality library and the region table.
class ProgramCounterRooms final : public CounterRooms {
public:
    ProgramCounterRooms(TForm1& form, ProgramRooms& rooms);

    bool storeCheck(const CardRecordInput& record, QString* error) override;
    QPair<int, int> compareFingers(const QString& cardNumber, const unsigned char* fingerprints) override;
    void fill(const ShownCard& card) override;
    void fillNewAddress(const ShownCard& card) override;
    void printAfterStore() override;
    void alert(int beep) override;
    SerialPorts::Map serialPortMap() override;
    int chineseCountryName(const char* code, char* name) override;
    QByteArray regionText(const QByteArray& cardNumber) override;
    QString fingerprintSummary(const unsigned char* fingerprints) override;
    QString scannerVersion() override;

    /// The print after a stored read; set once the query window and its reports exist.
    std::function<void()> print;
    /// What the last store did with the check, for the card service; emptied at each read.
    CheckSnapshot lastCheck;
    /// A fill target that did not answer during the read, told once the follow-up is done.
    QString pendingFillFailure;

    /// The status text while a check waits for the database.
    static QString pendingStatus(StoreOutcome::Fault fault);
    /// The fill failure to tell, empty when every target answered.
    QString fillFailure() const;

private:
    TForm1& m_form;
    ProgramRooms& m_rooms;
};
