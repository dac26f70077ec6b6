/*
 * Splits a request head into method, path, query and lower-cased headers, and refuses malformed or
 * ambiguous heads. It also answers the lookups the service makes on the result: single headers,
 * query parameters and whether a body was announced.
 */
#include "RequestHead.h"

bool RequestHead::parse(const QByteArray& head, RequestHead* out)
{
    *out = {};
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    const QList<QByteArray> request = lines.value(0).split(' ');
    // The request line must split on single spaces into exactly three parts: "GET /card?token=ab
    // HTTP/1.1" gives path "/card" and query "token=ab".
    if (request.size() != 3 || request[0].isEmpty() || !request[1].startsWith('/') || !request[2].startsWith("HTTP/1."))
        return false;
    out->method = request[0];
    const qsizetype q = request[1].indexOf('?');
    out->path = q < 0 ? request[1] : request[1].left(q);
    out->query = q < 0 ? QByteArray() : request[1].mid(q + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name.isEmpty() || line.left(colon) != line.left(colon).trimmed())
            return false;  // "Host :" is refused by every sound server; so here
        static const QList<QByteArray> single{
            "host",           "origin",        "x-idvera-token", "content-length", "transfer-encoding",
            "sec-fetch-mode", "sec-fetch-site"};
        // Other headers may repeat; value() then returns the first.
        if (single.contains(name) && out->has(name))
            return false;
        out->headers.append({name, line.mid(colon + 1).trimmed()});
    }
    return true;
}

bool RequestHead::has(const QByteArray& lowerName) const
{
    for (const auto& h : headers)
        if (h.first == lowerName)
            return true;
    return false;
}

QByteArray RequestHead::value(const QByteArray& lowerName) const
{
    for (const auto& h : headers)
        if (h.first == lowerName)
            return h.second;
    return {};
}

QByteArray RequestHead::queryItem(const QByteArray& name) const
{
    // The first matching key wins. '+' becomes a space only in the value, and before decoding, so
    // "token=a+b%2B" gives "a b+".
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = QByteArray::fromPercentEncoding(eq < 0 ? pair : pair.left(eq));
        if (key == name)
            return QByteArray::fromPercentEncoding(eq < 0 ? QByteArray() : pair.mid(eq + 1).replace('+', ' '));
    }
    return {};
}

bool RequestHead::announcesBody() const
{
    // Any Transfer-Encoding counts, whatever its value.
    if (has("transfer-encoding"))
        return true;
    if (!has("content-length"))
        return false;
    const QByteArray length = value("content-length");
    bool ok = false;
    // "Content-Length: 0" gives false; "Content-Length: abc" gives true.
    const qulonglong n = length.toULongLong(&ok);
    return !ok || n > 0;  // an unreadable length is treated as a body
}
