#include "ProgramWiring.h"

#include "Alert.h"
#include "CardNumber.h"
#include "FingerTable.h"
#include "FingerprintCheck.h"
#include "Gbk.h"
#include "IdFprCapScanner.h"
#include "Nationality.h"
#include "TForm1.h"
#include "ui/Dialogs.h"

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
}
