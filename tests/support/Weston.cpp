#include "support/Weston.h"

#include "support/Xvfb.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumarc::test {

// A weston that ends with this object, and with the test process should
// that be killed first.
class WestonServer {
public:
    WestonServer() = default;
    // A copy would own the same pid, and both destructors would signal and reap it.
    WestonServer(const WestonServer&) = delete;
    WestonServer& operator=(const WestonServer&) = delete;
    ~WestonServer() { Stop(); }

    // Starts the compositor with its socket in the runtime directory, and
    // waits until the socket is there. An error text when it is not. With
    // an X display, its output is a window there (the X11 backend, with the
    // keyboard of that display) and it reads its settings from the file;
    // otherwise it is headless, with no input, and reads none.
    bool Start(const QString& runtimeDir, const QByteArray& socket, QByteArray& error, const QByteArray& xDisplay = {},
               const QString& config = {})
    {
        const QByteArray runtime = QFile::encodeName(runtimeDir);
        const QByteArray socketArgument = "--socket=" + socket;
        const QByteArray logPath = runtime + "/weston.log";
        const QByteArray configArgument = "--config=" + QFile::encodeName(config);
        // Everything the child needs is made before it exists.
        std::vector<const char*> arguments{"weston", socketArgument.constData(), "--idle-time=0"};
        if (xDisplay.isEmpty()) {
            arguments.insert(arguments.end(), {"--backend=headless-backend.so", "--no-config"});
        } else {
            arguments.insert(arguments.end(),
                             {"--backend=x11-backend.so", "--use-pixman", "--width=1024", "--height=768",
                              configArgument.constData()});
        }
        arguments.push_back(nullptr);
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
            if (xDisplay.isEmpty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", xDisplay.constData(), 1);
            execvp("weston", const_cast<char* const*>(arguments.data()));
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
        // Also keeps kill() from getting 0 or -1, which address a process group or every process
        // that may be signalled.
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        for (QDeadlineTimer deadline(kWaylandWaitMs); !deadline.hasExpired(); usleep(10000)) {
            // 0 means still running; the pid or -1 means there is nothing left to wait for.
            if (waitpid(m_pid, nullptr, WNOHANG) != 0)
                return;
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

    pid_t m_pid = -1;
};

namespace {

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

WestonOnX::WestonOnX() : m_server(std::make_unique<WestonServer>())
{
    QString why;
    m_started = Launch(why);
    QTest::qVerify(m_started, "weston", qPrintable(why + QStringLiteral("\n") + QString::fromLocal8Bit(Log())),
                   __FILE__, __LINE__);
}

WestonOnX::~WestonOnX() = default;

bool WestonOnX::Launch(QString& why)
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty() || !HasWaylandPlatform()) {
        why = QStringLiteral("weston or Qt's wayland platform (qt6-wayland) is not installed; "
                             "LUMARC_WITH_TESTS=1 scripts/install-deps installs them");
        return false;
    }
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        why = QStringLiteral("no X display to show the compositor on");
        return false;
    }
    if (!m_runtime.isValid()
        || !QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        why = QStringLiteral("no private runtime directory for weston");
        return false;
    }
    // The desktop shell without its panel, which would take keys of its
    // own; no on-screen keyboard; the keys as an American keyboard gives
    // them, like the X server's; no key repeat. A Wayland program repeats a
    // key itself, by its own clock, until it reads the key's release: a
    // program busy opening the dialog that Alt+K opens would press the
    // dialog's Alt+K (OK) too.
    const QString config = m_runtime.filePath(QStringLiteral("weston.ini"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write("[core]\nshell=desktop-shell.so\n\n[shell]\npanel-position=none\n\n"
                      "[input-method]\npath=\n\n[keyboard]\nkeymap_layout=us\nrepeat-rate=0\n")
            < 0) {
        why = QStringLiteral("cannot write ") + config;
        return false;
    }
    file.close();
    const QByteArray socket = "lumarc-test-" + QByteArray::number(getpid());
    QByteArray error;
    if (!m_server->Start(m_runtime.path(), socket, error, display, config)) {
        why = QString::fromLocal8Bit(error);
        return false;
    }
    m_socket = m_runtime.filePath(QString::fromLatin1(socket));
    // The compositor's output: the one window of its class on the display.
    QString toolError;
    const bool found = QTest::qWaitFor(
        [&] {
            const std::optional<QByteArray> windows =
                RunTool(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("^Weston Compositor$")},
                        toolError);
            m_window = windows ? QString::fromLatin1(windows->trimmed()) : QString();
            return !m_window.isEmpty() && !m_window.contains(u'\n');
        },
        kWaylandWaitMs);
    if (!found) {
        why = QStringLiteral("weston's window did not come on the X display: ") + toolError;
        return false;
    }
    // The keyboard's focus, for good.
    if (!RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window},
                 toolError)) {
        why = toolError;
        return false;
    }
    return true;
}

void WestonOnX::Use(QProcessEnvironment& environment) const
{
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.remove(QStringLiteral("QT_WAYLAND_DISABLE_WINDOWDECORATION"));
    environment.remove(QStringLiteral("DISPLAY"));
}

bool WestonOnX::Keys(const QStringList& keys) const
{
    // The window has had the X focus since the start, and nothing else on
    // the display takes it: focusing it again would have the compositor
    // take the keyboard from the Wayland window and give it back.
    QString error;
    bool done = true;
    for (qsizetype i = 0; done && i < keys.size(); ++i)
        done = RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys.at(i)}, error).has_value();
    return QTest::qVerify(done, "keys to weston", qPrintable(error), __FILE__, __LINE__);
}

QByteArray WestonOnX::Log() const
{
    QFile log(m_runtime.filePath(QStringLiteral("weston.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

} // namespace lumarc::test
