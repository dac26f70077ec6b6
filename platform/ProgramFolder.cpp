#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString& overridePath()
{
    static QString p;
    return p;
}
}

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

void ProgramFolder::setPath(const QString& folder)
{
    overridePath() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}
