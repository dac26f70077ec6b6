/*
 * Compares the settings captured when the setup dialog opened with the settings now, and lists the
 * names of the keys that differ. The constructor stores the record and the file as given. changed
 * first compares each record field with the stored one, then compares each key that the dialog
 * writes directly by its stored text. A key's name is appended in that fixed order.
 */
#include "SettingsChanges.h"

#include "SettingKey.h"

SettingsChanges::SettingsChanges(const FillComponent& record, const IniFile& file) : m_record(record), m_file(file) {}

QStringList SettingsChanges::changed(const FillComponent& record, const IniFile& file) const
{
    QStringList keys;
    // A name is appended only when differs is true, so an unchanged setting leaves no entry, and
    // an empty list means nothing changed.
    auto field = [&keys](bool differs, const SettingKey& key) {
        if (differs)
            keys.append(QLatin1String(key.name));
    };
    // a is the state stored at construction; b is the state passed in now.
    const FillComponent& a = m_record;
    const FillComponent& b = record;
    namespace K = SettingKeys;
    field(a.AutoFill != b.AutoFill, K::AutoFill);
    field(a.AutoPushDatabase != b.AutoPushDatabase, K::AutoPushDatabase);
    field(a.bAutoHide != b.bAutoHide, K::bAutoHide);
    field(a.nAutoHideTime != b.nAutoHideTime, K::nAutoHideTime);
    field(a.bAutoClear != b.bAutoClear, K::bAutoClear);
    field(a.nAutoClearTime != b.nAutoClearTime, K::nAutoClearTime);
    field(a.bReadNewAddr != b.bReadNewAddr, K::bReadNewAddr);
    field(a.bReadFP != b.bReadFP, K::bReadFP);
    field(a.nFPLevel != b.nFPLevel, K::nFPLevel);
    field(a.CurBAUD != b.CurBAUD, K::CurBAUD);
    field(a.BEEP != b.BEEP, K::BEEP);
    field(a.MaxRecord != b.MaxRecord, K::MaxRecord);
    // Written to the file by the dialog itself.
    for (const SettingKey* key : {&K::bContinueRead, &K::bAutoPrint, &K::bSaveSrv, &K::ServiceEnabled, &K::bkPic,
                                  &K::LogoPic, &K::nKeepDays, &K::bMaskExport})
        // compared as the file's text, whatever the key's type
        field(m_file.readString(key->section, key->name, QByteArray()) !=
                  file.readString(key->section, key->name, QByteArray()),
              *key);
    return keys;
}
