#include "SettingsFile.h"

#include "IniFile.h"

namespace K = SettingKeys;

bool LoadSettings(FillComponent& s, QString* error)
{
    IniFile ini = IniFile::programSettings();
    s.AutoFill = ini.readBool(K::AutoFill);
    s.AutoPushDatabase = ini.readBool(K::AutoPushDatabase);
    s.ProgramName = ini.readString(K::ProgramName);
    for (int i = 0; i < FillComponent::TargetCount; ++i) {
        const char* section = K::TargetSections[size_t(i)];
        FillComponentInfo& t = s.Targets[size_t(i)];
        t.ProgramName = ini.readString(K::TargetProgramName, section);
        t.ClassName = ini.readString(K::TargetClassName, section);
        t.cName = ini.readString(K::TargetcName, section);
        t.CanFill = ini.readBool(K::TargetCanFill, section);
        t.X = ini.readInteger(K::TargetX, section);
        t.Y = ini.readInteger(K::TargetY, section);
    }
    s.bAutoHide = ini.readBool(K::bAutoHide);
    s.nAutoHideTime = ini.readInteger(K::nAutoHideTime);  // zero and below are kept: hide at once
    s.bAutoClear = ini.readBool(K::bAutoClear);
    s.nAutoClearTime = ini.readInteger(K::nAutoClearTime);
    if (s.nAutoClearTime < 1)
        s.nAutoClearTime = K::nAutoClearTime.number;
    // Written back whether or not it changed. A refused write does not stop loading: the rest of
    // the record is still read, so the program runs with the file's settings and the caller
    // reports the error.
    ini.set(K::nAutoClearTime, s.nAutoClearTime);
    const bool written = ini.save(error);
    s.CurBAUD = ini.readInteger(K::CurBAUD);
    s.bReadNewAddr = ini.readBool(K::bReadNewAddr);
    s.bReadFP = ini.readBool(K::bReadFP);
    s.nFPLevel = ini.readInteger(K::nFPLevel);
    s.BEEP = ini.readInteger(K::BEEP);
    s.MaxRecord = ini.readInteger(K::MaxRecord);
    s.bContinueRead = ini.readBool(K::bContinueRead);
    return written;
}

bool SaveSettings(const FillComponent& s, QString* error)
{
    IniFile ini = IniFile::programSettings();
    ini.set(K::ProgramName, s.ProgramName);
    ini.set(K::AutoFill, s.AutoFill);
    ini.set(K::AutoPushDatabase, s.AutoPushDatabase);
    for (int i = 0; i < FillComponent::TargetCount; ++i) {
        const char* section = K::TargetSections[size_t(i)];
        const FillComponentInfo& t = s.Targets[size_t(i)];
        ini.set(K::TargetProgramName, t.ProgramName, section);
        ini.set(K::TargetClassName, t.ClassName, section);
        ini.set(K::TargetcName, t.cName, section);
        ini.set(K::TargetCanFill, t.CanFill, section);
        ini.set(K::TargetX, t.X, section);
        ini.set(K::TargetY, t.Y, section);
    }
    ini.set(K::bAutoHide, s.bAutoHide);
    ini.set(K::nAutoHideTime, s.nAutoHideTime);
    ini.set(K::bAutoClear, s.bAutoClear);
    ini.set(K::nAutoClearTime, s.nAutoClearTime);
    ini.set(K::CurBAUD, s.CurBAUD);
    ini.set(K::bReadNewAddr, s.bReadNewAddr);
    ini.set(K::bReadFP, s.bReadFP);
    ini.set(K::nFPLevel, s.nFPLevel);
    ini.set(K::BEEP, s.BEEP);
    ini.set(K::MaxRecord, s.MaxRecord);
    // One replacement for the whole record: a refused or interrupted save leaves the old file.
    return ini.save(error);
}

bool SaveAndReloadSettings(FillComponent& s, QString* error)
{
    if (!SaveSettings(s, error))
        return false;
    return LoadSettings(s, error);
}
