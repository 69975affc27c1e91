// Starting a program in a session of its own and watching it until it ends.
//
// QProcess either waits for a program (and ends it when the object goes) or
// lets it go at once without a word on how it ended. Run wants both: the
// program outlives Lumarc, but a program that fails while Lumarc is open is
// reported. So the program is spawned here directly: its error output goes to
// an unlinked temporary file (a pipe would break the program's writes once
// Lumarc is gone), and a pidfd tells the event loop when it ends; until then
// the watch costs nothing.
#include "platform/QtPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumarc {

namespace {

// The most of the error output read for its last line.
constexpr qint64 kErrorTailBytes = 64 * 1024;

// A file for the program's error output, already unlinked: it goes when the
// last descriptor on it is closed. -1 when none can be had.
int UnlinkedTemporaryFile()
{
    QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/lumarc-errors-XXXXXX"));
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(name.constData());
    return fd;
}

QByteArray ReadTail(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size <= 0)
        return QByteArray();
    const qint64 start = qMax<qint64>(0, info.st_size - kErrorTailBytes);
    QByteArray tail(info.st_size - start, '\0');
    const ssize_t got = pread(fd, tail.data(), tail.size(), start);
    tail.truncate(got > 0 ? got : 0);
    return tail;
}

int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

// One started program while Lumarc knows of it: reaps it when it ends and
// reports how it ended, whenever that is. Deleted once it is reaped (or with
// the starter).
//
// The report may show a message box, whose event loop runs this watch's
// notifier and deferred deletes again. So when the program has ended, the
// watch first switches its notifier off, reaps and marks itself done, and
// hands the report on with a queued call that holds nothing of the watch:
// the report runs from the event loop after the watch is gone, and nothing
// here runs after it.
class Watch final : public QObject {
public:
    Watch(pid_t pid, int errorFd, QObject* context, std::function<void(const ProcessEnd&)> watched, QObject* parent)
        : QObject(parent),
          m_pid(pid),
          m_errorFd(errorFd),
          m_context(context),
          m_hasContext(context != nullptr),
          m_watched(std::move(watched))
    {
        m_pidFd = OpenPidFd(pid);
        if (m_pidFd >= 0) {
            // Readable once the program has ended; nothing happens before.
            m_notifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, [this] { Look(); });
        } else {
            // A kernel without pidfds (before Linux 5.3): look now and then.
            m_poll = new QTimer(this);
            m_poll->setInterval(kPollMs);
            connect(m_poll, &QTimer::timeout, this, [this] { Look(); });
            m_poll->start();
        }
    }

    ~Watch() override
    {
        if (m_pidFd >= 0)
            close(m_pidFd);
        if (m_errorFd >= 0)
            close(m_errorFd);
    }

    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    static constexpr int kPollMs = 500;

    void Look()
    {
        if (m_done)
            return;
        int status = 0;
        const pid_t got = waitpid(m_pid, &status, WNOHANG);
        if (got == 0)
            return; // still running
        m_done = true;
        if (m_notifier)
            m_notifier->setEnabled(false);
        if (m_poll)
            m_poll->stop();
        if (got == m_pid)
            HandOn(EndOf(status));
        // else no longer a child of this process: nothing to tell.
        deleteLater();
    }

    ProcessEnd EndOf(int status) const
    {
        ProcessEnd end;
        if (WIFSIGNALED(status)) {
            end.kind = ProcessEnd::Signalled;
            end.code = WTERMSIG(status);
        } else {
            end.kind = ProcessEnd::Exited;
            end.code = WEXITSTATUS(status);
        }
        end.lastErrorLine = LastLine(ReadTail(m_errorFd));
        return end;
    }

    void HandOn(const ProcessEnd& end)
    {
        if (!m_watched || (m_hasContext && !m_context))
            return;
        // Queued on the context, so that it is dropped when the context goes
        // first; without one, on the starter's watches.
        QObject* receiver = m_hasContext ? m_context.data() : parent();
        QMetaObject::invokeMethod(
            receiver, [watched = std::move(m_watched), end] { watched(end); }, Qt::QueuedConnection);
    }

    pid_t m_pid;
    int m_errorFd;
    int m_pidFd = -1;
    QPointer<QObject> m_context;
    bool m_hasContext;
    std::function<void(const ProcessEnd&)> m_watched;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_poll = nullptr;
    bool m_done = false;
};

} // namespace

QtProcessStarter::QtProcessStarter() = default;

QtProcessStarter::~QtProcessStarter() = default;

bool QtProcessStarter::Start(const QString& program, const QStringList& arguments, QObject* context,
                             std::function<void(const ProcessEnd&)> watched)
{
    const QString path = QDir::current().absoluteFilePath(program);
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return false;

    std::vector<QByteArray> words;
    words.push_back(QFile::encodeName(path));
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const int errorFd = UnlinkedTemporaryFile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errorFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    // Nothing of Lumarc's own (its sockets above all) goes to the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    // Signals Lumarc ignores (a broken pipe) are the program's own again.
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        if (errorFd >= 0)
            close(errorFd);
        return false;
    }
    new Watch(pid, errorFd, context, std::move(watched), &m_watches);
    return true;
}

} // namespace lumarc
