/*
 * Puts a test program on an X server that belongs to it, and runs command line tools for the
 * tests. XvfbServer forks and execs Xvfb and learns the display number through a pipe;
 * RunOnOwnXServer puts that name into DISPLAY before the QApplication is built, since Qt connects
 * there. The server is declared before the application and so outlives it. RunXTool wraps RunTool
 * and turns its error text into a test failure.
 */
#include "support/Xvfb.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumarc::test {

namespace {

// An Xvfb server that ends with this object, and with the test process should
// that be killed first.
class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { Stop(); }

    // Starts the server and gives its display name (":N"), or an error text.
    bool Start(const char* screen, QByteArray& display, QByteArray& error)
    {
        // The write end stays open across exec, as pipe() sets no close-on-exec flag, and keeps
        // its number in the child; that number is what -displayfd is given.
        int fds[2];
        if (pipe(fds) != 0) {
            error = "no pipe for the display number";
            return false;
        }
        // Everything the child needs is made before it exists.
        const QByteArray displayFd = QByteArray::number(fds[1]);
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid < 0) {
            close(fds[0]);
            close(fds[1]);
            error = "fork failed";
            return false;
        }
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            close(fds[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", displayFd.constData(), "-screen", "0", screen, "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        // With this copy open, read() would not see the end of the pipe when the server dies, and
        // the loop would sit out the whole deadline.
        close(fds[1]);
        // The server writes the display number it found free, then a newline.
        QByteArray number;
        QDeadlineTimer deadline(kXWaitMs);
        // The number may arrive in pieces, and the newline marks it complete: "9" and then "9\n"
        // make "99\n", which becomes ":99".
        while (!number.endsWith('\n')) {
            pollfd readable{fds[0], POLLIN, 0};
            // Takes the time that is left, so neither a partial read nor an interrupted poll
            // extends the total wait.
            const int ready = poll(&readable, 1, int(deadline.remainingTime()));
            if (ready < 0 && errno == EINTR)
                continue;
            char buffer[16];
            // 0 stands for a timeout or a closed pipe, and a negative value for a failed read;
            // each ends the loop without the newline, which is reported below.
            const ssize_t got = ready > 0 ? read(fds[0], buffer, sizeof buffer) : 0;
            if (got <= 0)
                break;
            number.append(buffer, got);
        }
        close(fds[0]);
        if (!number.endsWith('\n')) {
            error = "Xvfb did not report a display within the time allowed";
            return false;
        }
        display = ':' + number.trimmed();
        return true;
    }

private:
    void Stop()
    {
        // After a failed Start() past the fork, m_pid is still set, so the destructor ends that
        // server too.
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        for (QDeadlineTimer deadline(kXWaitMs); !deadline.hasExpired(); usleep(10000)) {
            if (waitpid(m_pid, nullptr, WNOHANG) != 0)
                return;
        }
        // SIGKILL cannot be caught, so the blocking wait that follows comes to an end.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

    pid_t m_pid = -1;
};

} // namespace

int RunOnOwnXServer(int argc, char** argv, const std::function<int()>& runTests, const char* screen)
{
    // The server needs just the first; the other two are looked for here so that a missing tool
    // shows before any test runs.
    for (const char* tool : {"Xvfb", "setxkbmap", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed; LUMARC_WITH_TESTS=1 scripts/install-deps installs it.\n", tool);
            return 1;
        }
    }
    XvfbServer server;
    QByteArray display;
    QByteArray error;
    if (!server.Start(screen, display, error)) {
        std::fprintf(stderr, "%s\n", error.constData());
        return 1;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return runTests();
}

std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments, QString& error)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(kXWaitMs);
    // waitForFinished() is also false for a program that could not be started, which is then
    // reported as not finished. A running one is killed and waited for, so that QProcess is not
    // destroyed with a live child.
    if (!finished) {
        process.kill();
        process.waitForFinished(kXWaitMs);
    }
    const QString command = program + u' ' + arguments.join(u' ');
    if (!finished) {
        error = command + QStringLiteral(" did not finish");
        return std::nullopt;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = command + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return std::nullopt;
    }
    // May be empty on success; the caller tells failure by nullopt, not by missing output.
    return process.readAllStandardOutput();
}

bool RunXTool(const QString& program, const QStringList& arguments)
{
    QString error;
    const bool done = RunTool(program, arguments, error).has_value();
    // Records the failure against the running test but cannot leave the test function; the caller
    // has to look at the answer and return.
    return QTest::qVerify(done, "succeeded", qPrintable(error), __FILE__, __LINE__);
}

} // namespace lumarc::test
