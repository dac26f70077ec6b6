#pragma once
#include <QTcpServer>

class QTcpSocket;

/// Listens on one loopback address and sorts each connection by its first request head: a
/// WebSocket upgrade goes to webSocketArrived, anything else is queued as this server's pending
/// connection for the HTTP server bound to it. One port serves both, and each kind is handled by
/// its own library (the HTTP server would otherwise take upgrades itself, past the origin check).
class LoopbackListener : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

    /// Largest request head read before sorting; longer heads are dropped.
    static constexpr qsizetype MaxHead = 16 * 1024;
    static constexpr int HeadTimeoutMs = 5000;

    /// True when the request head asks for a WebSocket upgrade.
    static bool isWebSocketUpgrade(const QByteArray& head);

signals:
    void webSocketArrived(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void sort(QTcpSocket* socket);
};
