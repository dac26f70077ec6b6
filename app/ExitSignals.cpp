/*
 * Turns SIGTERM and SIGINT into a call of the exit function inside the event loop. The constructor
 * makes a non-blocking socket pair and installs a handler that writes the signal number as one
 * byte into its write end. A QSocketNotifier on the read end calls arrived, which drains the pair
 * and runs the exit at most once. The destructor puts default handling back before it closes the
 * pair.
 */
#include "ExitSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {
#ifdef Q_OS_UNIX
// Shared by the signal handler, which can reach only globals, and the object; -1 means not open.
int g_pipe[2] = {-1, -1};

void onSignal(int number)
{
    // write may change errno, so it is saved and put back for the code the signal interrupted.
    const int saved = errno;
    const char byte = char(number);
    // Non-blocking: a burst of signals never blocks the handler; one byte is enough.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

const int HandledSignals[] = {SIGTERM, SIGINT};
#endif
}  // namespace

ExitSignals::ExitSignals(std::function<void()> exit, QObject* parent) : QObject(parent), m_exit(std::move(exit))
{
#ifdef Q_OS_UNIX
    // On failure the constructor returns with no notifier and no handlers, so installed() is false
    // and the signals keep their default effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignals::arrived);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by one of these signals resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : HandledSignals)
        ::sigaction(number, &action, nullptr);
#endif
}

ExitSignals::~ExitSignals()
{
#ifdef Q_OS_UNIX
    // Nothing was installed, so there is nothing to undo.
    if (!m_notifier)
        return;
    struct sigaction action = {};
    // Default handling goes back before the descriptors close, so no later signal runs a handler
    // that writes into a closed descriptor.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : HandledSignals)
        ::sigaction(number, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
#endif
}

void ExitSignals::arrived()
{
#ifdef Q_OS_UNIX
    char bytes[16];
    // Reads until the non-blocking read returns 0 or -1, so a burst of signals leaves no bytes
    // behind to fire the notifier again.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
#endif
    // A second signal while the exit runs (its message box open) changes nothing.
    if (m_exiting)
        return;
    // Set before the call, so a signal that arrives while m_exit runs returns early.
    m_exiting = true;
    if (m_exit)
        m_exit();
}
