// The settings file as a user may leave it: read every key the program reads, change one, save.
#include "IniFile.h"
#include "ProgramFolder.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Made once in LLVMFuzzerInitialize and kept for the whole run; ProgramFolder points at it, so the
// settings code reads and writes the file each input becomes.
static QTemporaryDir* folder;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/idvera-fuzz-ini-XXXXXX"));
    ProgramFolder::setPath(folder->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = folder->filePath(QStringLiteral("FillInfo.ini"));
    {
        QFile f(path);
        // Truncate replaces the previous input; the inner scope closes the file before the
        // settings are read.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    FillComponent settings;
    LoadSettings(settings);
    SaveSettings(settings);
    IniFile ini(path);
    // Every key found in the FillInfo section is read as an integer with default 0, whatever text
    // it holds.
    for (const QByteArray& key : ini.keys("FillInfo"))
        ini.readInteger("FillInfo", key.constData(), 0);
    // At most 64 bytes of the input become one value before the text is produced again.
    ini.setString("FillInfo", "sTest", QByteArray(reinterpret_cast<const char*>(data), int(size)).left(64));
    ini.text();
    return 0;
}
