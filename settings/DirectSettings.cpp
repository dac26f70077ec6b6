/*
 * Reads and writes single keys of the program's settings file that lie outside the settings
 * record. Readers take an IniFile, so a caller can read several keys from one loaded copy. Writers
 * load IniFile::programSettings() afresh, change their keys and save at once, returning the result
 * of the save. appendBackup and setCentral set all their keys before one save, so they reach the
 * file together. The backup list is built from the numbered keys the section really holds, limited
 * by Num, instead of counting up to Num.
 */
#include "DirectSettings.h"

#include "Gbk.h"

#include <QSysInfo>

#include <algorithm>
#include <limits>

namespace K = SettingKeys;

namespace {
// Loads the current file, so other keys keep their values on disk, sets one key and returns
// whether saving succeeded.
template <typename Value> bool writeOne(const SettingKey& key, Value value, QString* error)
{
    IniFile ini = IniFile::programSettings();
    ini.set(key, value);
    return ini.save(error);
}

// The key's name followed by the decimal number; for example, n = 12 appends "12".
QByteArray numbered(const SettingKey& key, int n)
{
    return QByteArray(key.name) + QByteArray::number(n);
}
}  // namespace

namespace DirectSettings {
QByteArray bkPic(const IniFile& ini)
{
    return ini.readString(K::bkPic);
}

QByteArray LogoPic(const IniFile& ini)
{
    return ini.readString(K::LogoPic);
}

bool setBkPic(const QByteArray& path, QString* error)
{
    return writeOne(K::bkPic, path, error);
}

bool setLogoPic(const QByteArray& path, QString* error)
{
    return writeOne(K::LogoPic, path, error);
}

QByteArray RarelyFont(const IniFile& ini)
{
    return ini.readString(K::RarelyFont);
}

bool bSaveSrv(const IniFile& ini)
{
    return ini.readBool(K::bSaveSrv);
}

bool bAutoPrint(const IniFile& ini)
{
    return ini.readBool(K::bAutoPrint);
}

bool bContinueRead(const IniFile& ini)
{
    return ini.readBool(K::bContinueRead);
}

bool setSaveSrv(bool on, QString* error)
{
    return writeOne(K::bSaveSrv, on, error);
}

bool setAutoPrint(bool on, QString* error)
{
    return writeOne(K::bAutoPrint, on, error);
}

bool setContinueRead(bool on, QString* error)
{
    return writeOne(K::bContinueRead, on, error);
}

QByteArray reportMenu(const IniFile& ini)
{
    return ini.readString(K::ReportMenu);
}

bool setReportMenu(const QByteArray& item, QString* error)
{
    return writeOne(K::ReportMenu, item, error);
}

int backupNum(const IniFile& ini)
{
    return ini.readInteger(K::BackupNum);
}

QList<Backup> backups(const IniFile& ini)
{
    // Walk the numbers the file really holds rather than 1..Num: a damaged Num of two billion
    // must not stall the backup list.
    const int count = backupNum(ini);
    // Names are compared in upper case, so the key's case in the file does not matter.
    const QByteArray prefix = QByteArray(K::BackupMdbPath.name).toUpper();
    QList<int> numbers;
    for (const QByteArray& name : ini.keys(K::BackupMdbPath.section)) {
        qint32 n = 0;
        const QByteArray digits = name.mid(prefix.size());
        // Only digits without a leading zero pass: "07" or "7a" are skipped, so each number has
        // one spelling.
        const bool plainNumber = !digits.isEmpty() && digits[0] != '0' &&
                                 std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Example: Num 3 and suffixes 1, 3 and 5 give the numbers 1 and 3.
        if (name.toUpper().startsWith(prefix) && plainNumber && IniFile::parseInteger(digits, &n) && n <= count &&
            !numbers.contains(n))
            numbers.append(n);
    }
    std::sort(numbers.begin(), numbers.end());
    QList<Backup> list;
    for (int n : numbers) {
        // A missing date or path falls back to the key table's default text.
        list.append({n,
                     ini.readString(K::BackupDate.section, numbered(K::BackupDate, n).constData(), K::BackupDate.text),
                     ini.readString(K::BackupMdbPath.section, numbered(K::BackupMdbPath, n).constData(),
                                    K::BackupMdbPath.text)});
    }
    return list;
}

int appendBackup(const QByteArray& date, const QByteArray& mdb, QString* error)
{
    IniFile ini = IniFile::programSettings();
    const int num = backupNum(ini);
    // Num 4 gives 5. A negative Num restarts at 1, and the largest int is reused instead of
    // overflowing.
    const int n = num < 0 ? 1 : (num == std::numeric_limits<int>::max() ? num : num + 1);
    ini.set(K::BackupNum, n);
    ini.setString(K::BackupDate.section, numbered(K::BackupDate, n).constData(), date);
    ini.setString(K::BackupMdbPath.section, numbered(K::BackupMdbPath, n).constData(), mdb);
    return ini.save(error) ? n : 0;
}

bool serviceEnabled(const IniFile& ini)
{
    return ini.readBool(K::ServiceEnabled);
}

int servicePort(const IniFile& ini)
{
    return ini.readInteger(K::ServicePort);
}

QByteArray serviceOrigins(const IniFile& ini)
{
    return ini.readString(K::ServiceOrigins);
}

bool setServiceEnabled(bool on, QString* error)
{
    return writeOne(K::ServiceEnabled, on, error);
}

QByteArray serviceToken(const IniFile& ini)
{
    // Trimmed, so whitespace around the stored value is not part of the token.
    return ini.readString(K::ServiceToken).trimmed();
}

bool setServiceToken(const QByteArray& token, QString* error)
{
    return writeOne(K::ServiceToken, token, error);
}

Central central(const IniFile& ini)
{
    Central c;
    c.enabled = ini.readBool(K::CentralEnabled);
    c.connection = Gbk::toUnicode(ini.readString(K::CentralConnection)).trimmed();
    c.station = Gbk::toUnicode(ini.readString(K::CentralStation)).trimmed();
    // The host name is substituted only in what is returned; nothing is written back.
    if (c.station.isEmpty())
        c.station = QSysInfo::machineHostName();
    return c;
}

bool setCentral(const Central& central, QString* error)
{
    IniFile ini = IniFile::programSettings();
    ini.set(K::CentralEnabled, central.enabled);
    // Values are trimmed before conversion to GBK, matching the trimming central() does on
    // reading.
    ini.set(K::CentralConnection, Gbk::fromUnicode(central.connection.trimmed()));
    ini.set(K::CentralStation, Gbk::fromUnicode(central.station.trimmed()));
    return ini.save(error);
}

QByteArray adminHash(const IniFile& ini)
{
    return ini.readString(K::AdminHash).trimmed();
}

bool setAdminHash(const QByteArray& hash, QString* error)
{
    return writeOne(K::AdminHash, hash, error);
}

int keepDays(const IniFile& ini)
{
    // A stored -5 reads as 0.
    return std::max(0, int(ini.readInteger(K::nKeepDays)));
}

bool setKeepDays(int days, QString* error)
{
    // Negative days are stored as 0, so the file never holds a value below it.
    return writeOne(K::nKeepDays, std::max(0, days), error);
}

bool maskExport(const IniFile& ini)
{
    return ini.readBool(K::bMaskExport);
}

bool setMaskExport(bool on, QString* error)
{
    return writeOne(K::bMaskExport, on, error);
}
}  // namespace DirectSettings
