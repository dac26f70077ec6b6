#pragma once
#include "FingerprintScanner.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QQueue>
#include <QStringList>

/// A fingerprint scanner that answers from queues and records every call by name
/// ("Init", "Match:<finger code of the record>", "GetFPBmpData", ...).
class ScriptedScanner final : public FingerprintScanner {
public:
    struct Sensor {
        int32_t result;  // Ok, NoFinger or an error code
        int32_t raw = 0; // the raw score for Ok
    };

    int32_t init() override;
    int32_t close() override;
    int32_t getFirmWareVersion(char* buffer) override;
    int32_t getBright(int32_t channel, int32_t* bright) override;
    int32_t getContrast(int32_t channel, int32_t* contrast) override;
    int32_t beginCapture(int32_t channel) override;
    int32_t endCapture(int32_t channel) override;
    int32_t matchCharFromSensor(const unsigned char* record512, int32_t* score) override;
    int32_t getFpBmpData(int32_t channel, unsigned char* bmp) override;
    int32_t getErrorInfo(int32_t code, char* text256) override;

    /// A 93,238-byte image whose pixel (x, y) has the grey value (x + y) % 256.
    static QByteArray testImage();

    QQueue<int32_t> initResults; // answers of Init in turn, then initResult
    int32_t initResult = Ok;
    int32_t versionResult = Ok;
    QByteArray version = "Ver2.01.07";
    QQueue<Sensor> sensor;                // NoFinger when empty
    QQueue<int32_t> imageResults;         // Ok when empty
    QMap<int32_t, QByteArray> errorTexts; // GBK; "error <code>" when missing
    QStringList calls;
    int opened = 0; // Init successes minus Close calls
};
