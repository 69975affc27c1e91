#pragma once
// The end of the desktop session as Lumarc hears it: SIGTERM, SIGHUP and
// SIGINT through a self-pipe read by a socket notifier (the signal handler
// only writes one byte), and the session manager's save requests.
#include "platform/Platform.h"

#include <QObject>
#include <csignal>
#include <functional>

class QSessionManager;
class QSocketNotifier;

namespace lumarc {

class QtSessionEnd final : public QObject, public ISessionEnd {
    Q_OBJECT

public:
    QtSessionEnd();
    ~QtSessionEnd() override; // the signals act again as before
    QtSessionEnd(const QtSessionEnd&) = delete;
    QtSessionEnd& operator=(const QtSessionEnd&) = delete;

    // One instance listens at a time: the signals have one handler per
    // process.
    void SetHandler(std::function<void(SessionEndRequest)> handler) override;
    bool IsListening() const { return m_notifier != nullptr; }

private:
    void Listen();
    void StopListening();
    void SignalArrived();                        // the notifier: bytes in the pipe
    void SessionSaves(QSessionManager& manager); // commitDataRequest, saveStateRequest

    std::function<void(SessionEndRequest)> m_handler;
    QSocketNotifier* m_notifier = nullptr;
    int m_pipe[2] = {-1, -1};
    struct sigaction m_old[3]{};
    QList<QMetaObject::Connection> m_sessionConnections;
    bool m_ending = false;
};

} // namespace lumarc
