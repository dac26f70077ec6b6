#pragma once
#include <QObject>
#include <QString>

#include <memory>

class CentralView;
class QToolButton;
class QWidget;
class TFreport;

// The query window's switch "本机 / 中心库": the window's lists, counts, export and reports read
// either the counter's own database or, read-only, the central database every counter feeds.
// Present only while the central database is on. Backup, emptying and backup viewing concern
// the counter's own file and are off in the central view; the check grid names each check's
// counter there. A server out of reach is told in a message box and the window stays on 本机.
// Owned by the window; all calls from the UI thread.
class CentralSwitch : public QObject {
    Q_OBJECT
public:
    explicit CentralSwitch(TFreport* window);
    ~CentralSwitch() override;

    /// Makes the switch present, for the central database the libpq connection string names.
    void setConnection(const QString& connection);
    bool isPresent() const { return !m_connection.isEmpty(); }
    bool showingCentral() const { return m_central; }
    /// Seconds a connection attempt waits for the server.
    void setConnectTimeout(int seconds) { m_timeoutSeconds = seconds; }

    /// 中心库: false, with the Chinese reason told, when the central database cannot be read.
    bool showCentral();
    /// 本机: the counter's own database, as the window shows it at every showing.
    void showLocal();

private:
    void build();
    void setChecked(bool central);
    void setFileButtons(bool central);

    TFreport* m_window;
    std::unique_ptr<CentralView> m_view;
    QString m_connection;
    int m_timeoutSeconds = 5;
    bool m_central = false;
    QWidget* m_box = nullptr;
    QToolButton* m_local = nullptr;
    QToolButton* m_centralButton = nullptr;
};
