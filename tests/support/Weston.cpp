#include "support/Weston.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumarc::test {

namespace {

// A headless weston that ends with this object, and with the test process
// should that be killed first.
class WestonServer {
public:
    WestonServer() = default;
    WestonServer(const WestonServer&) = delete;
    WestonServer& operator=(const WestonServer&) = delete;
    ~WestonServer() { Stop(); }

    // Starts the compositor with its socket in the runtime directory, and
    // waits until the socket is there. An error text when it is not.
    bool Start(const QString& runtimeDir, const QByteArray& socket, QByteArray& error)
    {
        const QByteArray runtime = QFile::encodeName(runtimeDir);
        const QByteArray socketArgument = "--socket=" + socket;
        const QByteArray logPath = runtime + "/weston.log";
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid < 0) {
            error = "fork failed";
            return false;
        }
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            const int log = open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("DISPLAY");
            execlp("weston", "weston", "--backend=headless-backend.so", socketArgument.constData(), "--no-config",
                   "--idle-time=0", static_cast<char*>(nullptr));
            _exit(127);
        }
        const QString socketPath = runtimeDir + u'/' + QString::fromLatin1(socket);
        for (QDeadlineTimer deadline(kWaylandWaitMs); !deadline.hasExpired(); usleep(10000)) {
            if (QFileInfo(socketPath).exists())
                return true;
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                error = "weston ended before it made its socket; its log: " + logPath;
                return false;
            }
        }
        error = "weston made no socket within the time allowed; its log: " + logPath;
        return false;
    }

private:
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        for (QDeadlineTimer deadline(kWaylandWaitMs); !deadline.hasExpired(); usleep(10000)) {
            if (waitpid(m_pid, nullptr, WNOHANG) != 0)
                return;
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

    pid_t m_pid = -1;
};

bool HasWaylandPlatform()
{
    const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !plugins.entryList({QStringLiteral("libqwayland-generic.so")}, QDir::Files).isEmpty();
}

} // namespace

int RunOnOwnWeston(int argc, char** argv, const std::function<int()>& runTests)
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()) {
        std::fprintf(stderr, "weston is not installed; LUMARC_WITH_TESTS=1 scripts/install-deps installs it.\n");
        return 1;
    }
    if (!HasWaylandPlatform()) {
        std::fprintf(stderr,
                     "Qt's wayland platform is not installed (qt6-wayland); LUMARC_WITH_TESTS=1 scripts/install-deps "
                     "installs it.\n");
        return 1;
    }
    // The runtime directory must be the user's own and closed to others.
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/lumarc-wayland-XXXXXX"));
    if (!runtime.isValid()
        || !QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "no private runtime directory for weston\n");
        return 1;
    }
    const QByteArray socket = "lumarc-test-" + QByteArray::number(getpid());
    WestonServer server;
    QByteArray error;
    if (!server.Start(runtime.path(), socket, error)) {
        std::fprintf(stderr, "%s\n", error.constData());
        runtime.setAutoRemove(false); // keeps the log
        return 1;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("WAYLAND_DISPLAY", socket);
    qputenv("QT_QPA_PLATFORM", "wayland");
    qunsetenv("QT_WAYLAND_DISABLE_WINDOWDECORATION");
    QApplication app(argc, argv);
    return runTests();
}

} // namespace lumarc::test
