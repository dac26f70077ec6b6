#pragma once
#include <QByteArray>
#include <QStringList>

/// Who may talk to the card service. Browsers name the page's origin on every WebSocket upgrade
/// and cross-origin request: only origins on the allow-list pass (empty list: none). A request
/// without an Origin comes from a local program, not a web page, and passes. The Host header must
/// name the loopback address itself, so that a foreign site whose name was re-pointed at
/// 127.0.0.1 cannot read the service as a same-origin page.
class OriginPolicy {
public:
    OriginPolicy() = default;
    OriginPolicy(const QByteArray& commaSeparatedOrigins, quint16 port);

    /// "http://host[:port]" in the browser's serialisation: lower-case scheme and host, no path,
    /// no trailing slash; default ports dropped. Entries that are not an origin are ignored.
    static QString normalise(const QString& origin);

    bool originAllowed(const QString& origin) const;  // empty origin: no browser page
    bool hostAllowed(const QByteArray& hostHeader) const;
    bool allows(const QString& origin, const QByteArray& hostHeader) const
    {
        return originAllowed(origin) && hostAllowed(hostHeader);
    }
    const QStringList& origins() const { return m_origins; }

private:
    QStringList m_origins;
    quint16 m_port = 0;
};
