#pragma once
#include "IniFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Keys outside the settings record, read and written by their users one key at a time.
// A reader takes the file it should look in; by default it reads "FillInfo.ini" afresh. Pass one
// IniFile to read several keys in one go. A writer reads the file afresh and replaces it at once.
// Values are GBK bytes; a writer's failure is "Unable to write to <path>".
namespace DirectSettings {
// BackGround / bkPic and LogoPic: picture file paths for the main window.
QByteArray bkPic(const IniFile& ini = IniFile::programSettings());
QByteArray LogoPic(const IniFile& ini = IniFile::programSettings());
bool setBkPic(const QByteArray& path, QString* error = nullptr);
bool setLogoPic(const QByteArray& path, QString* error = nullptr);

// RarelyFont / Font: face name of the rare-character font; never written by the program.
QByteArray RarelyFont(const IniFile& ini = IniFile::programSettings());

// COMM / bSaveSrv (raw card data to Data/), bAutoPrint (print after each read), bContinueRead.
bool bSaveSrv(const IniFile& ini = IniFile::programSettings());
bool bAutoPrint(const IniFile& ini = IniFile::programSettings());
bool bContinueRead(const IniFile& ini = IniFile::programSettings());
bool setSaveSrv(bool on, QString* error = nullptr);
bool setAutoPrint(bool on, QString* error = nullptr);
bool setContinueRead(bool on, QString* error = nullptr);

// repot / menu: the report kind last chosen ("N3", "N5", "N6", "N7"), as stored.
QByteArray reportMenu(const IniFile& ini = IniFile::programSettings());
bool setReportMenu(const QByteArray& item, QString* error = nullptr);

// BackupMdb: Num and the numbered date/mdb pairs of the backup list.
struct Backup {
    int number = 0;
    QByteArray date;  // "yyyy-mm-dd hh:nn:ss"
    QByteArray mdb;   // path of the backup file
};
int backupNum(const IniFile& ini = IniFile::programSettings());
/// The entries numbered 1 to Num that have an mdb key, in number order (an entry without a path
/// names no file and never shows in the list); a missing date is empty.
QList<Backup> backups(const IniFile& ini = IniFile::programSettings());
/// Records one more backup: Num + 1, then its date and path, all in one replacement of the file,
/// so that a refused write never leaves a counted entry without its path. Returns the new
/// number, or 0 on failure.
int appendBackup(const QByteArray& date, const QByteArray& mdb, QString* error = nullptr);

// Service / bEnabled, nPort, Origins, Token: the local card service (Origins as stored,
// comma-separated; Token the secret pages present, empty until the first start makes one).
bool serviceEnabled(const IniFile& ini = IniFile::programSettings());
int servicePort(const IniFile& ini = IniFile::programSettings());
QByteArray serviceOrigins(const IniFile& ini = IniFile::programSettings());
bool setServiceEnabled(bool on, QString* error = nullptr);
QByteArray serviceToken(const IniFile& ini = IniFile::programSettings());
bool setServiceToken(const QByteArray& token, QString* error = nullptr);

// Central / bEnabled, Connection, Station: the central database this counter feeds.
struct Central {
    bool enabled = false;
    QString connection;  // libpq connection string, without a password
    QString station;     // this counter's name; the host name when the key is empty
};
Central central(const IniFile& ini = IniFile::programSettings());
/// The three keys in one replacement of the file.
bool setCentral(const Central& central, QString* error = nullptr);
// Privacy / AdminHash: the administrator password's hash in libsodium's string form; empty = none.
QByteArray adminHash(const IniFile& ini = IniFile::programSettings());
bool setAdminHash(const QByteArray& hash, QString* error = nullptr);
// Privacy / nKeepDays: days checks are kept, 0 (and anything below) = forever.
int keepDays(const IniFile& ini = IniFile::programSettings());
bool setKeepDays(int days, QString* error = nullptr);
// Privacy / bMaskExport: exports and outputs de-identified.
bool maskExport(const IniFile& ini = IniFile::programSettings());
bool setMaskExport(bool on, QString* error = nullptr);
}  // namespace DirectSettings
