#pragma once
// The benchmarks' command-line options: "--name value".
#include <QString>
#include <QStringList>

// The text after the option name, or fallback when the option is not given.
inline QString argText(const QStringList& args, const char* name, const QString& fallback = {})
{
    const int at = int(args.indexOf(QString::fromLatin1(name)));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// The whole number after the option name, or fallback when the option is not given.
inline int argValue(const QStringList& args, const char* name, int fallback)
{
    const QString text = argText(args, name);
    return text.isNull() ? fallback : text.toInt();
}
