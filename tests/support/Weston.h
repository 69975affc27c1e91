#pragma once
// Tests that need a real Wayland compositor: each starts a weston of its own,
// on a socket in a private runtime directory. RunOnOwnWeston runs the test's
// application on a headless one (no keyboard) with Qt's wayland platform
// (the title bar drawn by Qt); WestonOnX is one with a keyboard, for the
// real program driven by keys.
#include <QByteArray>
#include <QDir>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace lumarc::test {

// The longest any step waits: the compositor's socket, an answer to a request.
inline constexpr int kWaylandWaitMs = 10000;

// The main() of such a test: checks that weston and Qt's wayland platform
// are installed, starts the compositor, creates the application on it, and
// answers what runTests (the test's qExec) answers; 1 when the compositor
// cannot be had. The compositor ends with the function, and with the process
// should that be killed first.
int RunOnOwnWeston(int argc, char** argv, const std::function<int()>& runTests);

class WestonServer;

// A weston of the test's own whose output is a window on the test's X
// display (its X11 backend, at 1024 x 768): a program started with Use()'s
// environment puts its windows there, and the keys that Keys() presses on
// that window go to the Wayland window that has the focus, as a player's
// keyboard does. The compositor ends with this object.
class WestonOnX {
public:
    // Starts it on $DISPLAY; when it cannot be had, the test has failed
    // saying why and Started() is false.
    WestonOnX();
    ~WestonOnX();
    WestonOnX(const WestonOnX&) = delete;
    WestonOnX& operator=(const WestonOnX&) = delete;
    bool Started() const { return m_started; }

    // Makes the environment a program's of this compositor: its socket, Qt's
    // wayland platform, no X display to fall back on.
    void Use(QProcessEnvironment& environment) const;
    // Presses the keys (xdotool key words: "alt+i", "Tab") one after the
    // other, on the keyboard the compositor reads.
    bool Keys(const QStringList& keys) const;
    // What the compositor wrote: for failure messages.
    QByteArray Log() const;

private:
    bool Launch(QString& why);

    QTemporaryDir m_runtime{QDir::tempPath() + QStringLiteral("/lumarc-weston-XXXXXX")};
    std::unique_ptr<WestonServer> m_server;
    QString m_socket; // its full path
    QString m_window; // the X window of its output
    bool m_started = false;
};

} // namespace lumarc::test
