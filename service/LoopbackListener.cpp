/*
 * Accepts loopback connections, limits how much of each one is buffered, and waits until a whole
 * request head has arrived before handing the socket on through headArrived or headTooLarge. The
 * head is only peeked, so the receiver can read the same bytes again. A timer aborts sockets whose
 * head never completes.
 */
#include "LoopbackListener.h"

#include <QTcpSocket>
#include <QTimer>

bool LoopbackListener::isWebSocketUpgrade(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).trimmed().toLower() != "upgrade")
            continue;
        // The header may list several protocols, so "Upgrade: h2c, websocket" yields true.
        for (const QByteArray& token : line.mid(colon + 1).split(','))
            if (token.trimmed().toLower() == "websocket")
                return true;
    }
    return false;
}

void LoopbackListener::setFull(bool full)
{
    m_full = full;
    if (full)
        pauseAccepting();
    else
        resumeAccepting();
}

void LoopbackListener::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor) || m_full) {
        socket->abort();
        delete socket;
        return;
    }
    // Qt would otherwise read whatever the client sends into memory, a body of any size included.
    socket->setReadBufferSize(MaxHead + 4);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { sort(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A client that never finishes its head does not keep the socket.
    QTimer::singleShot(HeadTimeoutMs, socket, [socket] {
        // sort sets "sorted" once the head is decided either way, so only undecided sockets are
        // aborted.
        if (socket->property("sorted").isNull())
            socket->abort();
    });
    emit accepted(socket);
}

void LoopbackListener::sort(QTcpSocket* socket)
{
    const QByteArray head = socket->peek(MaxHead + 4);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > MaxHead) {
            socket->setProperty("sorted", true);
            socket->disconnect(this);
            emit headTooLarge(socket);
        }
        return;
    }
    socket->setProperty("sorted", true);
    socket->disconnect(this);
    // Once the head is whole, the receiver owns the socket's lifetime.
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    emit headArrived(socket, head.left(end));
}
