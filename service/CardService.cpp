#include "CardService.h"

#include "CardMessage.h"
#include "Clock.h"
#include "DirectSettings.h"
#include "LoopbackListener.h"
#include "RequestHead.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace {
// An answer that is not read within this time is dropped with its connection.
constexpr int AnswerTimeoutMs = 10000;

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

// Compares without stopping at the first difference, so that timing tells nothing of the token.
bool sameSecret(const QByteArray& given, const QByteArray& secret)
{
    if (secret.isEmpty() || given.size() != secret.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < secret.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return diff == 0;
}
}  // namespace

ServiceSettings ServiceSettings::load()
{
    const IniFile ini = IniFile::programSettings();
    ServiceSettings s;
    s.enabled = DirectSettings::serviceEnabled(ini);
    const int port = DirectSettings::servicePort(ini);
    s.port = port > 0 && port <= 65535 ? quint16(port) : ServiceSettings().port;  // a damaged port: the default
    s.origins = DirectSettings::serviceOrigins(ini);
    s.token = DirectSettings::serviceToken(ini);
    if (s.token.isEmpty()) {
        s.token = CardService::newToken();
        // Swallowed: a refused write leaves this run with its token; the next start tries again.
        DirectSettings::setServiceToken(s.token);
    }
    return s;
}

CardService::CardService(QObject* parent) : QObject(parent) {}

CardService::~CardService()
{
    stop();
}

QByteArray CardService::newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

bool CardService::start(quint16 port, const QByteArray& origins, const QByteArray& token, QString* error,
                        bool* portInUse)
{
    stop();
    if (portInUse)
        *portInUse = false;
    m_webSockets = std::make_unique<QWebSocketServer>(QStringLiteral("Idvera"), QWebSocketServer::NonSecureMode);
    // The head was judged before the hand-over; the library's own origin check stays as a second lock.
    connect(m_webSockets.get(), &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator* request) {
                request->setAllowed(m_policy.originAllowed(request->origin()));
            });
    connect(m_webSockets.get(), &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* client = m_webSockets->nextPendingConnection()) {
            client->setMaxAllowedIncomingFrameSize(MaxIncomingMessage);
            client->setMaxAllowedIncomingMessageSize(MaxIncomingMessage);
            m_clients.append(client);
            connect(client, &QWebSocket::disconnected, this, [this, client] {
                m_clients.removeOne(client);
                client->deleteLater();
                emit clientCountChanged(clientCount());
            });
            emit clientCountChanged(clientCount());
        }
    });

    // Loopback only: the IPv4 address must be had; ::1 is added when the machine has IPv6.
    for (const QHostAddress& address :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        auto* listener = new LoopbackListener(this);
        if (!listener->listen(address, port)) {
            const QString why = listener->errorString();
            const bool inUse = listener->serverError() == QAbstractSocket::AddressInUseError;
            delete listener;
            if (address.protocol() == QAbstractSocket::IPv6Protocol && !inUse)
                continue;  // swallowed: no IPv6 loopback here, IPv4 serves
            if (portInUse)
                *portInUse = inUse;
            if (error)
                *error = QStringLiteral("Unable to listen on %1:%2: %3").arg(address.toString()).arg(port).arg(why);
            stop();
            return false;
        }
        port = listener->serverPort();  // the IPv6 listener takes the port the first one got
        connect(listener, &LoopbackListener::accepted, this, &CardService::track);
        connect(listener, &LoopbackListener::headArrived, this, &CardService::handleHead);
        connect(listener, &LoopbackListener::headTooLarge, this, [this](QTcpSocket* socket) {
            send(socket, {431, {}, {}, {}});
        });
        m_listeners.append(listener);
    }
    m_port = port;
    m_policy = OriginPolicy(origins, port);
    m_token = token;
    return true;
}

void CardService::stop()
{
    // Pages stop showing the holder when the service goes away.
    const QString clear = QString::fromUtf8(QJsonDocument(CardMessage::clear()).toJson(QJsonDocument::Compact));
    for (QWebSocket* client : std::as_const(m_clients)) {
        client->disconnect(this);
        client->sendTextMessage(clear);
        client->flush();
        client->close(QWebSocketProtocol::CloseCodeGoingAway);
        client->flush();
        client->deleteLater();
    }
    m_clients.clear();
    for (QObject* c : std::as_const(m_connections))
        c->disconnect(this);  // the list holds live ones only: each leaves it when destroyed
    m_connections.clear();
    for (LoopbackListener* l : std::as_const(m_listeners))
        delete l;  // with the connections still being read
    m_listeners.clear();
    m_webSockets.reset();
    m_port = 0;
}

bool CardService::isRunning() const
{
    return !m_listeners.isEmpty();
}

QStringList CardService::listenAddresses() const
{
    QStringList list;
    for (const LoopbackListener* l : m_listeners)
        list.append(l->serverAddress().toString());
    return list;
}

void CardService::track(QTcpSocket* socket)
{
    // A child of the socket stands for it: the WebSocket library cuts the socket's own
    // connections when it takes it over, but the child goes only when the socket goes.
    auto* guard = new QObject(socket);
    m_connections.append(guard);
    connect(guard, &QObject::destroyed, this, [this](QObject* g) { untrack(g); });
    // Past the cap new clients wait in the system's queue instead of costing a descriptor each.
    if (connectionCount() >= MaxClients)
        for (LoopbackListener* l : std::as_const(m_listeners))
            l->setFull(true);
}

void CardService::untrack(QObject* guard)
{
    if (!m_connections.removeOne(guard))
        return;
    if (connectionCount() < MaxClients)
        for (LoopbackListener* l : std::as_const(m_listeners))
            l->setFull(false);
}

void CardService::handleHead(QTcpSocket* socket, const QByteArray& head)
{
    bool upgrade = false;
    const Reply reply = decide(head, &upgrade);
    if (!upgrade) {
        send(socket, reply);
        return;
    }
    // The WebSocket library owns the socket from here; a client it keeps counts until it goes.
    socket->setParent(nullptr);
    socket->setReadBufferSize(0);
    m_webSockets->handleConnection(socket);
    if (socket->bytesAvailable() > 0)
        emit socket->readyRead();  // the head already arrived
}

CardService::Reply CardService::decide(const QByteArray& head, bool* upgrade) const
{
    RequestHead r;
    if (!RequestHead::parse(head, &r))
        return {400, {}, {}, {}};
    if (r.announcesBody())
        return {413, {}, {}, {}};
    const QByteArray origin = r.value("origin");
    const bool originOk = m_policy.originAllowed(QString::fromLatin1(origin));
    const bool hostOk = m_policy.hostAllowed(r.value("host"));
    // A browser asks before it sends the token header from another origin; the question carries no token.
    if (r.method == "OPTIONS") {
        if (origin.isEmpty() || !originOk || !hostOk)
            return {403, {}, {}, {}};
        Reply preflight{204,
                        {},
                        origin,
                        {{"Access-Control-Allow-Methods", "GET"},
                         {"Access-Control-Allow-Headers", "X-Idvera-Token"},
                         {"Access-Control-Max-Age", "600"}}};
        if (r.value("access-control-request-private-network") == "true")
            preflight.headers.append(qMakePair(QByteArray("Access-Control-Allow-Private-Network"), QByteArray("true")));
        return preflight;
    }
    const QByteArray given = r.has("x-idvera-token") ? r.value("x-idvera-token") : r.queryItem("token");
    if (!sameSecret(given, m_token))
        return {401, {}, {}, {}};
    const QByteArray mode = r.value("sec-fetch-mode").toLower();
    const QByteArray site = r.value("sec-fetch-site").toLower();
    // no-cors: a <script>, <img> or opaque fetch would learn from load or error whether a card is shown.
    if (!hostOk || !originOk || mode == "no-cors" || (site == "cross-site" && origin.isEmpty()))
        return {403, {}, {}, {}};
    if (LoopbackListener::isWebSocketUpgrade(head)) {
        if (r.method != "GET" || r.path != "/")
            return {404, {}, {}, {}};
        *upgrade = true;
        return {};
    }
    Reply reply = route(r.method, r.path);
    reply.origin = origin;
    return reply;
}

CardService::Reply CardService::route(const QByteArray& method, const QByteArray& path) const
{
    if (path != "/card" && path != "/status")
        return {404, {}, {}, {}};
    if (method != "GET")
        return {405, {}, {}, {{"Allow", "GET"}}};
    if (path == "/card")
        return m_lastCard.isEmpty() ? Reply{204, {}, {}, {}}
                                    : Reply{200, QJsonDocument(m_lastCard).toJson(QJsonDocument::Compact), {}, {}};
    const ReaderState state = m_readerState ? m_readerState() : ReaderState();
    const QJsonObject status =
        CardMessage::status(state.readingActive, state.statusText, clientCount(), !m_lastCard.isEmpty());
    return {200, QJsonDocument(status).toJson(QJsonDocument::Compact), {}, {}};
}

void CardService::send(QTcpSocket* socket, const Reply& reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    if (!reply.body.isEmpty())
        out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
    if (!reply.origin.isEmpty())
        out += "Access-Control-Allow-Origin: " + reply.origin + "\r\nVary: Origin\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n" + reply.body;
    // One answer per connection; whatever the client sent beyond the head stays unread.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(out);
    socket->disconnectFromHost();
    QTimer::singleShot(AnswerTimeoutMs, socket, [socket] { socket->abort(); });
}

void CardService::broadcast(const QJsonObject& message)
{
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    for (QWebSocket* client : std::as_const(m_clients))
        client->sendTextMessage(text);
}

void CardService::publishCard(const CardSnapshot& card)
{
    m_lastCard = CardMessage::card(card, Clock::current().today(), ++m_sequence);
    broadcast(m_lastCard);
}

void CardService::publishCheck(const CheckSnapshot& check)
{
    if (m_lastCard.isEmpty())
        return;  // the display was cleared before the follow-up: nothing to attach it to
    const QJsonObject message = CardMessage::check(check, m_sequence);
    m_lastCard.insert(QStringLiteral("check"), message);
    broadcast(message);
}

void CardService::clearCard()
{
    if (m_lastCard.isEmpty())
        return;  // nothing shown, nothing for pages to take away
    m_lastCard = {};
    broadcast(CardMessage::clear());
}
