#pragma once
#include <QtGlobal>

#include <array>

/// One key of the settings file: where it lives, how it is read, and what a missing or
/// unreadable value yields. Every key the program touches is listed once in SettingKeys.
struct SettingKey {
    enum class Type { Bool, Int, String };
    const char* section;  // nullptr for the fill-target keys: each target has its own section
    const char* name;
    Type type;
    qint32 number;     // default of Bool (non-zero = true) and Int keys
    const char* text;  // default of String keys, GBK
};

namespace SettingKeys {
using T = SettingKey::Type;

// The settings record, in record order.
inline constexpr SettingKey AutoFill{"Program", "AutoFill", T::Bool, 0, ""};
inline constexpr SettingKey AutoPushDatabase{"Program", "AutoPushDatabase", T::Bool, 1, ""};
inline constexpr SettingKey ProgramName{"Program", "ProgramName", T::String, 0, ""};
inline constexpr SettingKey bAutoHide{"AutoHide", "bAutoHide", T::Bool, 0, ""};
inline constexpr SettingKey nAutoHideTime{"AutoHide", "nAutoHideTime", T::Int, 5, ""};
inline constexpr SettingKey bAutoClear{"AutoClear", "bAutoClear", T::Bool, 0, ""};
inline constexpr SettingKey nAutoClearTime{"AutoClear", "nAutoClearTime", T::Int, 15, ""};
inline constexpr SettingKey bReadNewAddr{"NewAddr", "bReadNewAddr", T::Bool, 0, ""};
inline constexpr SettingKey bReadFP{"COMM", "bReadFP", T::Bool, 1, ""};
inline constexpr SettingKey nFPLevel{"COMM", "nFPLevel", T::Int, 40, ""};
inline constexpr SettingKey CurBAUD{"COMM", "CurBAUD", T::Int, 115200, ""};
inline constexpr SettingKey BEEP{"COMM", "BEEP", T::Int, 1, ""};
inline constexpr SettingKey MaxRecord{"DateBase", "MaxRecord", T::Int, 10000, ""};
inline constexpr SettingKey bContinueRead{"COMM", "bContinueRead", T::Bool, 1, ""};

// The six keys of one fill target; the section is the target's (TargetSections).
inline constexpr SettingKey TargetProgramName{nullptr, "ProgramName", T::String, 0, "sErr"};
inline constexpr SettingKey TargetClassName{nullptr, "ClassName", T::String, 0, "sErr"};
inline constexpr SettingKey TargetcName{nullptr, "cName", T::String, 0, "sErr"};
inline constexpr SettingKey TargetCanFill{nullptr, "CanFill", T::Bool, 0, ""};
inline constexpr SettingKey TargetX{nullptr, "X", T::Int, 0, ""};
inline constexpr SettingKey TargetY{nullptr, "Y", T::Int, 0, ""};

// The thirteen fill targets' sections, in slot order (markers S1 to S13).
inline constexpr std::array<const char*, 13> TargetSections{
    "Name", "Sex", "Folk", "Birth", "Addr", "ID", "Issue", "Begin", "End", "NewAddr", "CardIIN", "CardSN", "CardDN"};

// Keys outside the record, read and written one at a time by their users.
inline constexpr SettingKey bkPic{"BackGround", "bkPic", T::String, 0, ""};
inline constexpr SettingKey LogoPic{"BackGround", "LogoPic", T::String, 0, ""};
inline constexpr SettingKey RarelyFont{"RarelyFont", "Font", T::String, 0, "\xCB\xCE\xCC\xE5"};  // 宋体
inline constexpr SettingKey bSaveSrv{"COMM", "bSaveSrv", T::Bool, 1, ""};
inline constexpr SettingKey bAutoPrint{"COMM", "bAutoPrint", T::Bool, 0, ""};
inline constexpr SettingKey ReportMenu{"repot", "menu", T::String, 0, "N6"};
inline constexpr SettingKey BackupNum{"BackupMdb", "Num", T::Int, 0, ""};
// Numbered keys: the name is followed by the backup's number (date1, mdb1, ...).
inline constexpr SettingKey BackupDate{"BackupMdb", "date", T::String, 0, ""};
inline constexpr SettingKey BackupMdbPath{"BackupMdb", "mdb", T::String, 0, ""};
// Local card service for browser counter software: off by default; Origins is a comma-separated
// allow-list of web origins, empty = every browser origin refused.
inline constexpr SettingKey ServiceEnabled{"Service", "bEnabled", T::Bool, 0, ""};
inline constexpr SettingKey ServicePort{"Service", "nPort", T::Int, 18900, ""};
inline constexpr SettingKey ServiceOrigins{"Service", "Origins", T::String, 0, ""};
inline constexpr SettingKey ServiceToken{"Service", "Token", T::String, 0, ""};
// The central database every counter feeds: off by default; Connection is a libpq connection
// string (the password comes from ~/.pgpass or PGPASSFILE, never from here); Station names this
// counter, empty = the host name.
inline constexpr SettingKey CentralEnabled{"Central", "bEnabled", T::Bool, 0, ""};
inline constexpr SettingKey CentralConnection{"Central", "Connection", T::String, 0, ""};
inline constexpr SettingKey CentralStation{"Central", "Station", T::String, 0, ""};
// Personal data: the administrator password's Argon2id hash (empty: no password, nothing asks).
inline constexpr SettingKey AdminHash{"Privacy", "AdminHash", T::String, 0, ""};
// Days checks are kept (0: forever), and whether what leaves the counter is de-identified.
inline constexpr SettingKey nKeepDays{"Privacy", "nKeepDays", T::Int, 0, ""};
inline constexpr SettingKey bMaskExport{"Privacy", "bMaskExport", T::Bool, 0, ""};
}  // namespace SettingKeys
