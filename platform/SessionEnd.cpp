#include "platform/SessionEnd.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lumarc {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The write end of the listening instance's pipe; -1 while none listens.
volatile sig_atomic_t g_signalPipe = -1;

// Async-signal-safe: one byte into the pipe, errno as it was. A full pipe
// already holds a request.
void OnSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    if (g_signalPipe >= 0)
        (void)!::write(g_signalPipe, &byte, 1);
    errno = saved;
}

} // namespace

QtSessionEnd::QtSessionEnd() = default;

QtSessionEnd::~QtSessionEnd() { StopListening(); }

void QtSessionEnd::SetHandler(std::function<void(SessionEndRequest)> handler)
{
    m_handler = std::move(handler);
    if (m_handler && !m_notifier)
        Listen();
    else if (!m_handler)
        StopListening();
}

void QtSessionEnd::Listen()
{
    if (g_signalPipe >= 0 || ::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // another instance listens, or no pipe: the signals stay as they are
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QtSessionEnd::SignalArrived);
    g_signalPipe = m_pipe[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &m_old[i]);

    // The session manager's requests come from the event loop; what they
    // keep must be kept before they return, so the connection is direct.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_sessionConnections << connect(gui, &QGuiApplication::commitDataRequest, this, &QtSessionEnd::SessionSaves,
                                        Qt::DirectConnection)
                             << connect(gui, &QGuiApplication::saveStateRequest, this, &QtSessionEnd::SessionSaves,
                                        Qt::DirectConnection);
    }
}

void QtSessionEnd::StopListening()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &m_old[i], nullptr);
    g_signalPipe = -1;
    for (const QMetaObject::Connection& connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
    m_pipe[0] = m_pipe[1] = -1;
}

void QtSessionEnd::SignalArrived()
{
    char bytes[64];
    while (::read(m_pipe[0], bytes, sizeof bytes) > 0) {
    }
    // A second signal while the first is handled changes nothing.
    if (m_ending)
        return;
    m_ending = true;
    if (m_handler)
        m_handler(SessionEndRequest::End);
    // Every event loop ends, a modal box's too; none runs again.
    QCoreApplication::exit(0);
}

void QtSessionEnd::SessionSaves(QSessionManager& manager)
{
    // Lumarc restores no session: a restart command would hand it the
    // session's own options as a ROM name at the next login.
    manager.setRestartHint(QSessionManager::RestartNever);
    if (m_handler && !m_ending)
        m_handler(SessionEndRequest::Save);
}

} // namespace lumarc
