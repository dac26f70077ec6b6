#pragma once
#include "CardSnapshot.h"
#include "OriginPolicy.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class LoopbackListener;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

/// The settings of the card service ("FillInfo.ini", section Service).
struct ServiceSettings {
    bool enabled = false;
    quint16 port = 18900;
    QByteArray origins;  // comma-separated allow-list of web origins
    QByteArray token;    // the secret every request must present

    /// Reads the settings file beside the program; makes and stores the token on first use.
    static ServiceSettings load();
};

/// Local card service for browser counter software, on the loopback interface only.
/// WebSocket clients receive a "card" message after every read, a "check" message after its
/// follow-up and a "clear" message when the display empties; GET /card answers the card on
/// display (204 when none), GET /status the reader state. Every request names the token (query
/// parameter "token" or header X-Idvera-Token), else 401; origins not on the allow-list, foreign
/// Host names and no-cors or cross-site browser requests get 403. Everything is decided on the
/// request head: a request with a body is refused before any of it is read. At most MaxClients
/// connections are held (then accepting pauses); an HTTP connection closes after its answer.
/// No card data is ever logged. All calls from the UI thread.
class CardService : public QObject {
    Q_OBJECT
public:
    struct ReaderState {
        bool readingActive = false;
        QString statusText;
    };

    static constexpr int MaxClients = 32;
    /// Status line and tray notice when another program holds the port.
    static constexpr const char* PortInUseNotice = "本地卡片服务未启动：端口被占用";
    /// Largest WebSocket frame and message taken from a client; pages send nothing.
    static constexpr int MaxIncomingMessage = 1024;

    explicit CardService(QObject* parent = nullptr);
    ~CardService() override;

    /// Listens on 127.0.0.1 and, when the machine has it, ::1. Port 0 picks a free port
    /// (tests). Fails when 127.0.0.1 cannot be bound or either address is in use (another
    /// program there would answer pages in the service's name); *portInUse tells that case.
    bool start(quint16 port, const QByteArray& origins, const QByteArray& token, QString* error = nullptr,
               bool* portInUse = nullptr);
    void stop();
    bool isRunning() const;
    quint16 port() const { return m_port; }
    /// The addresses actually listened on.
    QStringList listenAddresses() const;
    int clientCount() const { return int(m_clients.size()); }
    /// Connections held: WebSocket clients and requests being read or answered.
    int connectionCount() const { return int(m_connections.size()); }

    void setReaderStateSource(std::function<ReaderState()> source) { m_readerState = std::move(source); }

    /// A read ended: remember the card for GET /card and push it to every client.
    void publishCard(const CardSnapshot& card);
    /// The follow-up of the last read ended.
    void publishCheck(const CheckSnapshot& check);
    /// The display was emptied: GET /card answers 204 again and clients hear "clear".
    void clearCard();

    /// A fresh random token, 32 hex digits.
    static QByteArray newToken();

signals:
    void clientCountChanged(int clients);

private:
    struct Reply {
        int status = 0;
        QByteArray body;
        QByteArray origin;  // echoed for CORS when set
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    void track(QTcpSocket* socket);
    void untrack(QObject* guard);
    void handleHead(QTcpSocket* socket, const QByteArray& head);
    Reply decide(const QByteArray& head, bool* upgrade) const;
    Reply route(const QByteArray& method, const QByteArray& path) const;
    void send(QTcpSocket* socket, const Reply& reply);
    void broadcast(const QJsonObject& message);

    std::unique_ptr<QWebSocketServer> m_webSockets;
    QList<LoopbackListener*> m_listeners;
    QList<QObject*> m_connections;  // one guard object per connection held
    QList<QWebSocket*> m_clients;
    OriginPolicy m_policy;
    QByteArray m_token;
    quint16 m_port = 0;
    qint64 m_sequence = 0;
    QJsonObject m_lastCard;  // empty when nothing is on display
    std::function<ReaderState()> m_readerState;
};
