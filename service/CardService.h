#pragma once
#include "CardSnapshot.h"
#include "OriginPolicy.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class LoopbackListener;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

/// The settings of the card service ("FillInfo.ini", section Service).
struct ServiceSettings {
    bool enabled = false;
    quint16 port = 18900;
    QByteArray origins;  // comma-separated allow-list of web origins

    /// Reads the settings file beside the program.
    static ServiceSettings load();
};

/// Local card service for browser counter software, on the loopback interface only.
/// WebSocket clients receive a "card" message after every read and a "check" message after its
/// follow-up; GET /card answers the card on display (204 when none), GET /status the reader
/// state. Origins not on the allow-list are refused with 403. No card data is ever logged.
/// All calls from the UI thread.
class CardService : public QObject {
    Q_OBJECT
public:
    struct ReaderState {
        bool readingActive = false;
        QString statusText;
    };

    explicit CardService(QObject* parent = nullptr);
    ~CardService() override;

    /// Listens on 127.0.0.1 and, when the machine has it, ::1. Port 0 picks a free port
    /// (tests). Fails when 127.0.0.1 cannot be bound.
    bool start(quint16 port, const QByteArray& origins, QString* error = nullptr);
    void stop();
    bool isRunning() const;
    quint16 port() const { return m_port; }
    /// The addresses actually listened on.
    QStringList listenAddresses() const;
    int clientCount() const { return int(m_clients.size()); }

    void setReaderStateSource(std::function<ReaderState()> source) { m_readerState = std::move(source); }

    /// A read ended: remember the card for GET /card and push it to every client.
    void publishCard(const CardSnapshot& card);
    /// The follow-up of the last read ended.
    void publishCheck(const CheckSnapshot& check);
    /// The display was emptied: GET /card answers 204 again.
    void clearCard();

signals:
    void clientCountChanged(int clients);

private:
    void acceptWebSocket(QTcpSocket* socket);
    void broadcast(const QJsonObject& message);
    QHttpServerResponse answer(const QHttpServerRequest& request, const std::function<QHttpServerResponse()>& body);

    std::unique_ptr<QWebSocketServer> m_webSockets;
    std::unique_ptr<QHttpServer> m_http;
    QList<LoopbackListener*> m_listeners;
    QList<QWebSocket*> m_clients;
    OriginPolicy m_policy;
    quint16 m_port = 0;
    qint64 m_sequence = 0;
    QJsonObject m_lastCard;  // empty when nothing is on display
    std::function<ReaderState()> m_readerState;
};
