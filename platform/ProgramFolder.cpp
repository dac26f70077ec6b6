/*
 * Finds the program folder from an override, then $IDVERA_HOME, then the executable's folder, and
 * lists where libraries are searched.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString& overridePath()
{
    // Empty means no override is set.
    static QString p;
    return p;
}
}  // namespace

QString ProgramFolder::path()
{
    if (!overridePath().isEmpty())
        return overridePath();
    const QByteArray env = qgetenv("IDVERA_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    return QCoreApplication::applicationDirPath();
}

QString ProgramFolder::file(const QString& name)
{
    return path() + QLatin1Char('/') + name;
}

QStringList ProgramFolder::libraryFolders()
{
    QStringList folders{path()};
    const QString extra = QString::fromLocal8Bit(qgetenv("IDVERA_LIBRARY_PATH"));
    // Extra folders are cleaned and skipped when already listed, so the program folder stays first
    // and each folder appears once.
    for (const QString& folder : extra.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        const QString clean = QDir::cleanPath(folder);
        if (!folders.contains(clean))
            folders << clean;
    }
    return folders;
}

void ProgramFolder::setPath(const QString& folder)
{
    // Cleaning drops a trailing slash, so "/opt/app/" becomes "/opt/app" and file() adds exactly
    // one '/'.
    overridePath() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}
