#include "ProgramWiring.h"

#include "Alert.h"
#include "CardNumber.h"
#include "CardService.h"
#include "Clock.h"
#include "FingerTable.h"
#include "FingerprintCheck.h"
#include "Gbk.h"
#include "IdFprCapScanner.h"
#include "Nationality.h"
#include "TForm1.h"
#include "ui/Dialogs.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {
CardRecordInput recordOf(TForm1& form)
{
    auto shown = [&form](const char* name) { return Gbk::fromUnicode(form.shownText(name)); };
    CardRecordInput in;
    in.idCardNum = shown("esID");
    in.name = shown("esName");
    in.sex = shown("esSex");
    in.folk = shown("esFolk");
    in.birthDay = form.readCycle().strInfo.birth;
    in.address = shown("esAddr");
    in.newAddress = shown("esNewAddr");
    in.issueOrgan = shown("esIssue");
    in.availabilityBegin = shown("esBegin");
    in.availabilityEnd = shown("esEnd");
    if (form.readCycle().lastWasForeigner()) {
        in.englishName = shown("lblFenglishName");
        in.nation = shown("lblFNational");
    }
    in.samPart1 = form.SamPart1;
    in.samPart2 = form.SamPart2;
    in.fp1 = form.Fp1;
    in.fp2 = form.Fp2;
    in.photoFile = form.readCycle().workFile(QStringLiteral(".jpg"));
    in.maxRecord = form.settings.MaxRecord;
    return in;
}

// The local card service for browser counter software, when the settings switch it on. It lives
// as long as the main window and hears the window's reads, follow-ups and clears.
void wireCardService(TForm1& form)
{
    const ServiceSettings settings = ServiceSettings::load();
    if (!settings.enabled)
        return;
    auto* service = new CardService(&form);
    QString error;
    if (!service->start(settings.port, settings.origins, &error)) {
        // Swallowed: the counter works without the service; the reason goes to the console only.
        qWarning("Card service not started: %s", qPrintable(error));
        delete service;
        return;
    }
    service->setReaderStateSource([&form] { return CardService::ReaderState{form.ReadingActive, form.statusText()}; });

    // The photo goes out only when this read wrote the JPEG working file afresh: a failed
    // decoding leaves the previous holder's file behind.
    struct ReadState {
        QDateTime photoWritten;
        CheckSnapshot check;
    };
    auto state = std::make_shared<ReadState>();
    auto photoStamp = [&form] { return QFileInfo(form.readCycle().workFile(QStringLiteral(".jpg"))).lastModified(); };
    QObject::connect(&form, &TForm1::cardCleared, service, [service, state, photoStamp] {
        service->clearCard();
        state->photoWritten = photoStamp();
    });
    QObject::connect(&form, &TForm1::cardRead, service, [&form, service, state, photoStamp] {
        auto shown = [&form](const char* name) { return form.shownText(name); };
        CardSnapshot c;
        c.foreigner = form.readCycle().lastWasForeigner();
        c.name = shown(c.foreigner ? "lblFchineseName" : "esName");
        c.sex = shown("esSex");
        c.birth = shown(c.foreigner ? "lblFBirth" : "esBirth");
        c.birthDate = Gbk::toUnicode(form.readCycle().strInfo.birth);
        c.cardNumber = shown("esID");
        c.issuer = shown("esIssue");
        c.validFrom = shown("esBegin");
        c.validTo = shown("esEnd");
        if (c.foreigner) {
            c.englishName = shown("lblFenglishName");
            c.nationality = shown("lblFNational");
            c.validity = shown("lblFValidyDate");
        } else {
            c.nation = shown("esFolk");
            c.address = shown("esAddr");
            c.newAddress = shown("esNewAddr");
            c.region = shown("Label25");
        }
        if (form.hooks.fingerprintSummary)
            c.fingerprints = form.hooks.fingerprintSummary(form.reader().fingerprints());
        const QDateTime written = photoStamp();
        if (written.isValid() && written != state->photoWritten) {
            QFile photo(form.readCycle().workFile(QStringLiteral(".jpg")));
            if (photo.open(QIODevice::ReadOnly))
                c.photoJpeg = photo.readAll();
        }
        state->check = {};
        service->publishCard(c);
    });
    // The check time is the one the store writes: taken from the same clock just before it.
    auto store = form.hooks.storeCardRecord;
    if (store) {
        form.hooks.storeCardRecord = [store, state](QString* error) {
            const QString now = Clock::current().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const bool ok = store(error);
            state->check.stored = ok;
            state->check.checkTime = ok ? now : QString();
            return ok;
        };
    }
    QObject::connect(&form, &TForm1::followUpDone, service, [&form, service, state] {
        state->check.fp1 = form.Fp1;
        state->check.fp2 = form.Fp2;
        service->publishCheck(state->check);
    });
}
}  // namespace

void WireProgramRooms(TForm1& form, ProgramRooms& rooms)
{
    form.hooks.playAlert = [](int beep) { PlayAlert(beep); };
    form.hooks.chineseCountryName = [](const char* code, char* name) { return GetChineseSName(code, name); };
    form.hooks.regionText = [&rooms](const QByteArray& number) {
        return CardNumber::RegionAndCheckText(number, rooms.store.isOpen() ? rooms.store.regionLookup()
                                                                           : CardNumber::RegionLookup());
    };
    form.hooks.ensureSchema = [&rooms](QString* error) {
        if (!rooms.store.open(error))
            return false;
        rooms.store.EnsureSchema();
        return true;
    };
    rooms.store.setRecordLimitHandler([&form](const RecordLimitWarning& warning) {
        Dialogs::current().messageBox(warning.message, QString::fromUtf8(CardStore::RecordLimitCaption),
                                      Dialogs::Icon::Warning);
        form.setStatus(warning.status);
    });
    form.hooks.storeCardRecord = [&form, &rooms](QString* error) {
        if (!rooms.store.isOpen())
            return true;  // the database failed to open at start; that was shown then
        const StoreOutcome outcome = rooms.store.StoreCardRecord(recordOf(form));
        if (error)
            *error = outcome.error;
        return outcome.ok;
    };

    // Fingerprint verification. Swallowed: without the scanner library there is simply no comparison.
    rooms.scanner = IdFprCapScanner::load();
    form.hooks.scannerVersion = [&rooms] { return GetScannerVersion(rooms.scanner.get()); };
    form.hooks.fingerprintSummary = [](const unsigned char* fingerprints) { return FingerprintSummary(fingerprints); };
    form.hooks.fingerprintCheck = [&form, &rooms] {
        const FingerprintCheckResult result =
            RunFingerprintCheck({rooms.scanner.get(), form.shownText("esID"), form.reader().fingerprints(),
                                 form.settings.nFPLevel, &form, [&form](const QString& text) { form.setStatus(text); }});
        form.Fp1 = result.fp1;
        form.Fp2 = result.fp2;
    };

    wireCardService(form);
}
