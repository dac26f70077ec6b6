/*
 * Holds the normalised origin allow-list and the service port, and checks a request's Origin and
 * Host headers against them. normalise puts configured entries and incoming origins into one
 * serialisation, so the two compare as plain strings.
 */
#include "OriginPolicy.h"

#include <QUrl>

OriginPolicy::OriginPolicy(const QByteArray& commaSeparatedOrigins, quint16 port) : m_port(port)
{
    for (const QByteArray& entry : commaSeparatedOrigins.split(',')) {
        const QString origin = normalise(QString::fromLatin1(entry.trimmed()));
        if (!origin.isEmpty() && !m_origins.contains(origin))
            m_origins.append(origin);
    }
}

QString OriginPolicy::normalise(const QString& origin)
{
    const QUrl url(origin.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return {};
    if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return {};
    const int defaultPort = scheme == QLatin1String("http") ? 80 : 443;
    const int port = url.port(defaultPort);
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString result = scheme + QLatin1String("://") + host;
    if (port != defaultPort)
        result += QLatin1Char(':') + QString::number(port);
    return result;
}

bool OriginPolicy::originAllowed(const QString& origin) const
{
    if (origin.isEmpty())
        return true;
    // "null" (files, sandboxed frames) never normalises to an entry, so it is refused.
    const QString normal = normalise(origin);
    return !normal.isEmpty() && m_origins.contains(normal);
}

bool OriginPolicy::hostAllowed(const QByteArray& hostHeader) const
{
    const QByteArray host = hostHeader.trimmed().toLower();
    if (host.isEmpty())
        return true;  // HTTP/1.0 clients send none; they are local programs
    const QByteArray port = ':' + QByteArray::number(m_port);
    // Only these three names with the exact port match. With port 18900, "localhost:18900" passes
    // but "localhost" does not, because a browser sends the bare name only for port 80.
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
        if (host == QByteArray(name) + port || (m_port == 80 && host == name))
            return true;
    }
    return false;
}
