#pragma once
#include <QTcpServer>

class QTcpSocket;

/// Listens on one loopback address and hands each connection on with its first request head,
/// read without a byte of any body: the socket's read buffer holds no more than the largest head,
/// so a client that sends more waits on its own side. A head that does not end within
/// HeadTimeoutMs, or grows past MaxHead, ends the connection.
class LoopbackListener : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

    /// Largest request head read; longer heads are refused.
    static constexpr qsizetype MaxHead = 8 * 1024;
    static constexpr int HeadTimeoutMs = 5000;

    /// Full: stop taking connections (they wait in the system's queue); any the system hands over
    /// meanwhile is closed at once.
    void setFull(bool full);

    /// True when the request head asks for a WebSocket upgrade.
    static bool isWebSocketUpgrade(const QByteArray& head);

signals:
    /// A connection was taken (it counts against the service's cap until it is destroyed).
    void accepted(QTcpSocket* socket);
    /// The head is complete (without its blank line). The socket still holds it unread.
    void headArrived(QTcpSocket* socket, const QByteArray& head);
    /// The head grew past MaxHead.
    void headTooLarge(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void sort(QTcpSocket* socket);

    bool m_full = false;
};
