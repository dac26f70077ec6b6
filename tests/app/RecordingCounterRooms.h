/*
 * Records each call the counter session makes into its rooms and answers from public fields the
 * test sets beforehand. A test fills the answer fields, lets the session run, then reads the call
 * lists and counters to see what happened. Nothing here clears the lists, so a fresh object, or
 * assigning {}, starts clean. Country names go through the real GetChineseSName lookup rather than
 * a canned answer.
 */
#pragma once
#include "CounterRooms.h"
#include "Nationality.h"

#include <QStringList>

/// The counter session's rooms for tests: every call recorded, every answer set by the test.
class RecordingCounterRooms final : public CounterRooms {
public:
    bool storeCheck(const CardRecordInput& record, QString* error) override
    {
        // The record is kept even when refused, so a test sees attempted stores as well as
        // accepted ones.
        stored.append(record);
        // An empty refusal means success; any text is copied into error and the call returns
        // false.
        if (!storeRefusal.isEmpty())
            *error = storeRefusal;
        return storeRefusal.isEmpty();
    }
    QPair<int, int> compareFingers(const QString& cardNumber, const unsigned char*) override
    {
        compared.append(cardNumber);
        return fingerResults;
    }
    void fill(const ShownCard& card) override { filled.append(card); }
    void fillNewAddress(const ShownCard& card) override { newAddressesFilled.append(card.newAddress); }
    void printAfterStore() override { ++prints; }
    void alert(int beep) override { alerts.append(beep); }
    SerialPorts::Map serialPortMap() override
    {
        ++serialMapReads;
        return serialMap;
    }
    int chineseCountryName(const char* code, char* name) override { return GetChineseSName(code, name); }
    QByteArray regionText(const QByteArray& cardNumber) override
    {
        // With regionOf set, "12" gives "12-region"; otherwise the answer is an empty array.
        return regionOf ? cardNumber + "-region" : QByteArray();
    }
    // The summary is the seventh byte as a decimal number, so fingerprints must hold at least
    // seven bytes.
    QString fingerprintSummary(const unsigned char* fingerprints) override { return QString::number(fingerprints[6]); }
    QString scannerVersion() override { return version; }

    // Answers
    QString storeRefusal; // empty: the store takes the check
    QPair<int, int> fingerResults{-1, -1};
    SerialPorts::Map serialMap;
    bool regionOf = false;
    QString version;

    // Calls
    QList<CardRecordInput> stored;
    QStringList compared;
    QList<ShownCard> filled;
    QStringList newAddressesFilled;
    int prints = 0;
    QList<int> alerts;
    int serialMapReads = 0;
};
