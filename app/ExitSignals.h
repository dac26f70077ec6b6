#pragma once
#include <QObject>

#include <functional>

class QSocketNotifier;

/// SIGTERM (log-out, shutdown) and SIGINT end the program as its exit button does. The handler
/// only writes a byte into a pipe; the exit itself runs in the event loop, where it is safe.
class ExitSignals final : public QObject {
public:
    explicit ExitSignals(std::function<void()> exit, QObject* parent = nullptr);
    ~ExitSignals() override;
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

    /// False when the pipe could not be made; the signals then end the program as before.
    bool installed() const { return m_notifier != nullptr; }

private:
    void arrived();

    std::function<void()> m_exit;
    QSocketNotifier* m_notifier = nullptr;
    bool m_exiting = false;
};
