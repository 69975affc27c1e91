// Starting a program in a session of its own and watching it until it ends.
//
// QProcess either waits for a program (and ends it when the object goes) or
// lets it go at once without a word on how it ended. Run wants both: the
// program outlives Lumarc, but a program that fails while Lumarc is open is
// reported. So the program is spawned here directly: its output and its error
// output go to two unlinked temporary files (a pipe would break the program's
// writes once Lumarc is gone; two files, as the last line of the error output
// names a failure), and a pidfd tells the event loop when it ends; until then
// the watch costs nothing. Each run is put into the run log when it starts
// and when it ends.
//
// Only the last kRunOutputTailBytes of each file are ever read, so a program
// that writes for hours must not fill the temporary folder with the rest:
// inotify tells when the files are written, and all but their last part is
// given back to the file system (a hole punched from their start; the files
// keep their size, so the program writes on where it was). The writes are
// looked at no more often than every kCaptureLookMs, and not at all while the
// program is quiet.
#include "platform/QtPlatform.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumarc {

namespace {

// A file for the program's output or error output, already unlinked: it goes
// when the last descriptor on it is closed. -1 when none can be had.
int UnlinkedTemporaryFile()
{
    QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/lumarc-output-XXXXXX"));
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(name.constData());
    return fd;
}

// The last kRunOutputTailBytes the file holds, and how much it holds.
QByteArray ReadTail(int fd, qint64& size)
{
    struct stat info {};
    size = 0;
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size <= 0)
        return QByteArray();
    size = info.st_size;
    const qint64 start = qMax<qint64>(0, info.st_size - kRunOutputTailBytes);
    QByteArray tail(info.st_size - start, '\0');
    const ssize_t got = pread(fd, tail.data(), tail.size(), start);
    tail.truncate(got > 0 ? got : 0);
    return tail;
}

// Keeps the two capture files of a run to about their last part on the disk
// while it lives. Without inotify or holes (a file system that has none) the
// files grow as they did.
class CaptureBound final : public QObject {
public:
    // How often the writes are looked at, at most.
    static constexpr int kCaptureLookMs = 250;
    // How far a file may grow past its kept part before it is cut back.
    static constexpr qint64 kCaptureSlackBytes = 256 * 1024;

    CaptureBound(std::initializer_list<int> fds, QObject* parent) : QObject(parent)
    {
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0)
            return;
        for (const int fd : fds) {
            if (fd < 0)
                continue;
            // The files are unlinked: they are reached through the
            // descriptors' own links.
            const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
            if (inotify_add_watch(m_inotify, link.constData(), IN_MODIFY) >= 0)
                m_files.push_back(File{fd, 0});
        }
        m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { Written(); });
        m_rest.setSingleShot(true);
        m_rest.setInterval(kCaptureLookMs);
        connect(&m_rest, &QTimer::timeout, this, [this] {
            if (m_notifier)
                m_notifier->setEnabled(true);
        });
    }

    ~CaptureBound() override
    {
        delete m_notifier;
        if (m_inotify >= 0)
            close(m_inotify);
    }

    CaptureBound(const CaptureBound&) = delete;
    CaptureBound& operator=(const CaptureBound&) = delete;

    // The run has ended or is left: nothing more is looked at.
    void Stop()
    {
        m_rest.stop();
        delete m_notifier;
        m_notifier = nullptr;
    }

private:
    struct File {
        int fd;
        qint64 freedUpTo; // the start of the file given back so far
    };

    void Written()
    {
        char events[4096];
        while (read(m_inotify, events, sizeof events) > 0) {
        }
        for (File& file : m_files)
            Bound(file);
        // Writes meanwhile wait in the queue, as one event per file.
        m_notifier->setEnabled(false);
        m_rest.start();
    }

    void Bound(File& file)
    {
        struct stat info {};
        if (fstat(file.fd, &info) != 0 || info.st_size - file.freedUpTo <= kRunOutputTailBytes + kCaptureSlackBytes)
            return;
        const qint64 block = info.st_blksize > 0 ? info.st_blksize : 4096;
        const qint64 end = (info.st_size - kRunOutputTailBytes) / block * block;
        if (end <= file.freedUpTo)
            return;
        if (fallocate(file.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, file.freedUpTo, end - file.freedUpTo) == 0)
            file.freedUpTo = end;
        else if (errno == EOPNOTSUPP || errno == ENOSYS)
            Stop(); // holes are not to be had here
    }

    int m_inotify = -1;
    std::vector<File> m_files;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_rest;
};

void PutRun(const RunLog& log, const RunRecord& run)
{
    if (const QString error = log.Put(run); !error.isEmpty())
        qWarning("%s", qUtf8Printable(error));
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

// One started program while Lumarc knows of it: reaps it when it ends, puts
// the run into the log and reports how it ended, whenever that is. Deleted
// once it is reaped (or with the starter, after Abandon).
//
// The report may show a message box, whose event loop runs this watch's
// notifier and deferred deletes again. So when the program has ended, the
// watch first switches its notifier off, reaps and marks itself done, and
// hands the report on with a queued call that holds nothing of the watch:
// the report runs from the event loop after the watch is gone, and nothing
// here runs after it.
class Watch final : public QObject {
public:
    Watch(pid_t pid, int outputFd, int errorFd, RunRecord run, const QElapsedTimer& clock, const RunLog& log,
          QObject* context, std::function<void(const ProcessEnd&)> watched, QObject* parent)
        : QObject(parent),
          m_pid(pid),
          m_outputFd(outputFd),
          m_errorFd(errorFd),
          m_run(std::move(run)),
          m_clock(clock),
          m_log(log),
          m_context(context),
          m_hasContext(context != nullptr),
          m_watched(std::move(watched)),
          m_capture(new CaptureBound({outputFd, errorFd}, this))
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
        if (m_outputFd >= 0)
            close(m_outputFd);
        if (m_errorFd >= 0)
            close(m_errorFd);
    }

    // Lumarc closes while the program runs: it is left to run on, and the
    // run is kept as it stands.
    void Abandon()
    {
        if (m_done)
            return;
        m_done = true;
        StopLooking();
        m_run.state = RunRecord::State::LeftRunning;
        TakeOutput();
        PutRun(m_log, m_run);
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
        StopLooking();
        if (got == m_pid) {
            const ProcessEnd end = EndOf(status);
            PutRun(m_log, end.run);
            HandOn(end);
        } else {
            // No longer a child of this process: its end is not known, and
            // nothing is told; the run is kept with what it wrote.
            TakeOutput();
            PutRun(m_log, m_run);
        }
        deleteLater();
    }

    void StopLooking()
    {
        if (m_notifier)
            m_notifier->setEnabled(false);
        if (m_poll)
            m_poll->stop();
        m_capture->Stop();
    }

    void TakeOutput()
    {
        m_run.durationMs = m_clock.elapsed();
        m_run.output = ReadTail(m_outputFd, m_run.outputBytes);
        m_run.errorOutput = ReadTail(m_errorFd, m_run.errorOutputBytes);
    }

    ProcessEnd EndOf(int status)
    {
        ProcessEnd end;
        if (WIFSIGNALED(status)) {
            end.kind = ProcessEnd::Signalled;
            end.code = WTERMSIG(status);
            m_run.state = RunRecord::State::Signalled;
        } else {
            end.kind = ProcessEnd::Exited;
            end.code = WEXITSTATUS(status);
            m_run.state = RunRecord::State::Exited;
        }
        m_run.code = end.code;
        TakeOutput();
        end.lastErrorLine = LastLine(m_run.errorOutput);
        end.run = m_run;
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
    int m_outputFd;
    int m_errorFd;
    RunRecord m_run;
    QElapsedTimer m_clock;
    const RunLog& m_log;
    int m_pidFd = -1;
    QPointer<QObject> m_context;
    bool m_hasContext;
    std::function<void(const ProcessEnd&)> m_watched;
    CaptureBound* m_capture;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_poll = nullptr;
    bool m_done = false;
};

} // namespace

QtProcessStarter::QtProcessStarter(const QString& runLogPath)
    : m_log(runLogPath.isEmpty() ? RunLog() : RunLog(runLogPath))
{
}

QtProcessStarter::~QtProcessStarter() { LeaveRunsRunning(); }

void QtProcessStarter::LeaveRunsRunning()
{
    for (QObject* child : m_watches.children()) {
        if (auto* watch = dynamic_cast<Watch*>(child))
            watch->Abandon();
    }
}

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

    const int outputFd = UnlinkedTemporaryFile();
    const int errorFd = UnlinkedTemporaryFile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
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

    RunRecord run;
    run.id = NewRunId();
    run.program = path;
    run.arguments = arguments;
    run.started = QDateTime::currentDateTimeUtc();
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        for (const int fd : {outputFd, errorFd}) {
            if (fd >= 0)
                close(fd);
        }
        return false;
    }
    run.pid = pid;
    // Kept before anything else: the program runs already.
    PutRun(m_log, run);
    new Watch(pid, outputFd, errorFd, std::move(run), clock, m_log, context, std::move(watched), &m_watches);
    return true;
}

} // namespace lumarc
