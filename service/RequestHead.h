#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>

/// One HTTP/1.x request head as the card service sees it: method, path, query and headers.
/// Parsing refuses what a plain browser or program never sends: a malformed request line, a
/// header line without a colon, and Host, Origin, token or body headers given twice (two
/// readers could otherwise disagree on which counts).
struct RequestHead {
    QByteArray method;
    QByteArray path;                               // without the query
    QByteArray query;                              // after '?', still encoded
    QList<QPair<QByteArray, QByteArray>> headers;  // names lower-case, values trimmed

    static bool parse(const QByteArray& head, RequestHead* out);

    bool has(const QByteArray& lowerName) const;
    QByteArray value(const QByteArray& lowerName) const;
    /// The value of one query parameter, percent-decoded; empty when absent.
    QByteArray queryItem(const QByteArray& name) const;
    /// True when the request says a body follows (Content-Length above 0, or any Transfer-Encoding).
    bool announcesBody() const;
};
