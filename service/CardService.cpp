#include "CardService.h"

#include "CardMessage.h"
#include "Clock.h"
#include "DirectSettings.h"
#include "LoopbackListener.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

ServiceSettings ServiceSettings::load()
{
    const IniFile ini = IniFile::programSettings();
    ServiceSettings s;
    s.enabled = DirectSettings::serviceEnabled(ini);
    const int port = DirectSettings::servicePort(ini);
    s.port = port > 0 && port <= 65535 ? quint16(port) : ServiceSettings().port;  // a damaged port: the default
    s.origins = DirectSettings::serviceOrigins(ini);
    return s;
}

CardService::CardService(QObject* parent) : QObject(parent) {}

CardService::~CardService()
{
    stop();
}

bool CardService::start(quint16 port, const QByteArray& origins, QString* error)
{
    stop();
    m_webSockets = std::make_unique<QWebSocketServer>(QStringLiteral("Idvera"), QWebSocketServer::NonSecureMode);
    // Refused origins get "403" from the WebSocket library before any upgrade.
    connect(m_webSockets.get(), &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator* request) {
                request->setAllowed(m_policy.originAllowed(request->origin()));
            });
    connect(m_webSockets.get(), &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* client = m_webSockets->nextPendingConnection()) {
            if (!m_policy.hostAllowed(client->request().rawHeader("Host"))) {
                client->close(QWebSocketProtocol::CloseCodePolicyViolated);
                client->deleteLater();
                continue;
            }
            m_clients.append(client);
            connect(client, &QWebSocket::disconnected, this, [this, client] {
                m_clients.removeOne(client);
                client->deleteLater();
                emit clientCountChanged(clientCount());
            });
            emit clientCountChanged(clientCount());
        }
    });

    m_http = std::make_unique<QHttpServer>();
    m_http->route(QStringLiteral("/card"), QHttpServerRequest::Method::Get, [this](const QHttpServerRequest& r) {
        return answer(r, [this] {
            if (m_lastCard.isEmpty())
                return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
            return QHttpServerResponse(m_lastCard);
        });
    });
    m_http->route(QStringLiteral("/status"), QHttpServerRequest::Method::Get, [this](const QHttpServerRequest& r) {
        return answer(r, [this] {
            const ReaderState state = m_readerState ? m_readerState() : ReaderState();
            return QHttpServerResponse(
                CardMessage::status(state.readingActive, state.statusText, clientCount(), !m_lastCard.isEmpty()));
        });
    });

    // Loopback only: the IPv4 address must be had; ::1 is added when the machine has IPv6.
    for (const QHostAddress& address : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        auto* listener = new LoopbackListener(this);
        if (!listener->listen(address, port)) {
            const QString why = listener->errorString();
            delete listener;
            if (address.protocol() == QAbstractSocket::IPv6Protocol)
                continue;  // swallowed: no IPv6 loopback here, IPv4 serves
            if (error)
                *error = QStringLiteral("Unable to listen on %1:%2: %3").arg(address.toString()).arg(port).arg(why);
            stop();
            return false;
        }
        port = listener->serverPort();  // the IPv6 listener takes the port the first one got
        connect(listener, &LoopbackListener::webSocketArrived, this, &CardService::acceptWebSocket);
        m_http->bind(listener);
        m_listeners.append(listener);
    }
    m_port = port;
    m_policy = OriginPolicy(origins, port);
    return true;
}

void CardService::stop()
{
    for (QWebSocket* client : std::as_const(m_clients)) {
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
    m_clients.clear();
    m_http.reset();  // owns the listeners it is bound to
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

void CardService::acceptWebSocket(QTcpSocket* socket)
{
    if (m_webSockets)
        m_webSockets->handleConnection(socket);
    else
        socket->deleteLater();
}

QHttpServerResponse CardService::answer(const QHttpServerRequest& request,
                                        const std::function<QHttpServerResponse()>& body)
{
    const QString origin = QString::fromLatin1(request.value("Origin"));
    if (!m_policy.allows(origin, request.value("Host")))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::Forbidden);
    QHttpServerResponse response = body();
    response.setHeader("Cache-Control", "no-store");
    if (!origin.isEmpty()) {
        response.setHeader("Access-Control-Allow-Origin", origin.toLatin1());
        response.setHeader("Vary", "Origin");
    }
    return response;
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
    m_lastCard = {};
}
