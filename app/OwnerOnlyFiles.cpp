#include "OwnerOnlyFiles.h"

#include "DirectSettings.h"
#include "Gbk.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {
// Failures are ignored: a file of another account or on a file system without modes stays as it is.
void ownerOnly(const QString& path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return;  // a link is not followed: it could point anywhere
    const mode_t wanted = st.st_mode & (S_ISDIR(st.st_mode) ? 0700 : 0600);
    if ((st.st_mode & 07777) != wanted)
        ::chmod(name.constData(), wanted);
}

void withCompanions(const QString& database)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ownerOnly(database + QLatin1String(suffix));
}
}  // namespace

namespace OwnerOnlyFiles {
void restrictNewFiles()
{
    ::umask(077);
}

void tightenExisting()
{
    withCompanions(ProgramFolder::file(QStringLiteral("qlid.mdb")));
    for (const char* name : {"FillInfo.ini", "a.wlt", "b.bmp"})
        ownerOnly(ProgramFolder::file(QLatin1String(name)));
    // Working files of a read: a time stamp of digits and the photo's extensions.
    const QDir home(ProgramFolder::path());
    for (const QFileInfo& f : home.entryInfoList(
             {QStringLiteral("*.wlt"), QStringLiteral("*.bmp"), QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden)) {
        bool digits = false;
        f.completeBaseName().toLongLong(&digits);
        if (digits)
            ownerOnly(f.filePath());
    }
    const QString data = ProgramFolder::file(QStringLiteral("Data"));
    ownerOnly(data);
    QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ownerOnly(it.next());
    for (const DirectSettings::Backup& b : DirectSettings::backups())
        withCompanions(Gbk::toUnicode(b.mdb));  // stored as the settings file's other texts
}
}  // namespace OwnerOnlyFiles
