#include "platform/SingleInstance.h"

#include "core/AppIdentity.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumarc {

namespace {

// How long a later start keeps trying to reach the running one (which may
// still be between taking the lock and listening), and waits for its answer.
constexpr int kHandOverMs = 5000;
const QByteArray kAnswer = "ok\n";

// Files in the runtime directory that are not touched for hours may be
// cleaned away; the sticky bit asks to keep them.
constexpr mode_t kKeptPrivateFile = S_ISVTX | S_IRUSR | S_IWUSR;

// What travels on the line: the path's UTF-8 with "%" and the newline
// escaped, so that a file name holding a newline arrives whole.
QByteArray LineOf(const QString& rom)
{
    QByteArray line = rom.toUtf8();
    line.replace('%', "%25").replace('\n', "%0A");
    return line + '\n';
}

QString RomOfLine(const QByteArray& lineWithoutNewline)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(lineWithoutNewline));
}

void CloseDescriptor(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// One peer of the listening socket, on a descriptor of its own: what it has
// sent so far, and the time it has left to send its line. Goes with its
// parent, or by deleteLater once it is done.
class PeerConnection final : public QObject {
public:
    PeerConnection(int fd, QObject* parent, int& open) : QObject(parent), m_fd(fd), m_open(open)
    {
        ++m_open;
        m_readable = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        m_silence = new QTimer(this);
        m_silence->setSingleShot(true);
    }
    ~PeerConnection() override { Close(); }

    int fd() const { return m_fd; }
    QSocketNotifier* Readable() const { return m_readable; }
    QTimer* Silence() const { return m_silence; }
    QByteArray& Received() { return m_received; }

    // Closes the connection; the object goes from the event loop.
    void Close()
    {
        if (m_fd < 0)
            return;
        m_readable->setEnabled(false);
        m_silence->stop();
        CloseDescriptor(m_fd);
        --m_open;
        deleteLater();
    }

private:
    int m_fd;
    int& m_open;
    QSocketNotifier* m_readable;
    QTimer* m_silence;
    QByteArray m_received;
};

} // namespace

struct LocalSingleInstance::Private {
    QString directory;
    int lockFd = -1;
    int listenFd = -1;
    // Held back for the moment the process has no descriptor left: given up,
    // it makes room to take a waiting peer and close it at once.
    int spareFd = -1;
    std::unique_ptr<QSocketNotifier> incoming;
    // The parent of the open connections, and the context of the deliveries
    // and of the retry after descriptors ran out.
    std::unique_ptr<QObject> connections;
    std::function<void(const QString&)> receiver;
    QStringList waiting; // handed over before there was a receiver
    int openConnections = 0;

    QString Path(const QString& name) const { return directory + u'/' + name; }

    bool TryLock()
    {
        if (lockFd < 0) {
            const QByteArray path = QFile::encodeName(Path(QLatin1String(kDesktopId) + QStringLiteral(".lock")));
            lockFd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (lockFd >= 0)
                fchmod(lockFd, kKeptPrivateFile);
        }
        return lockFd >= 0 && flock(lockFd, LOCK_EX | LOCK_NB) == 0;
    }

    // Lets the next start be the one (closing the file drops the lock).
    void ReleaseLock() { CloseDescriptor(lockFd); }

    // Listens on the socket in the directory, in place of whatever file a
    // run that ended without closing it left there. An empty answer on
    // success, else what failed.
    QString Listen()
    {
        const QByteArray path = QFile::encodeName(Path(SocketName()));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof address.sun_path)
            return QStringLiteral("the path is longer than the %1 bytes a local socket's name may have")
                .arg(sizeof address.sun_path - 1);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return QString::fromLocal8Bit(strerror(errno));
        unlink(path.constData()); // only the holder of the lock gets here
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const QString error = QString::fromLocal8Bit(strerror(errno));
            close(fd);
            return error;
        }
        // The directory is this user's alone; the mode says so once more.
        if (chmod(path.constData(), kKeptPrivateFile | S_IXUSR) != 0 || listen(fd, SOMAXCONN) != 0) {
            const QString error = QString::fromLocal8Bit(strerror(errno));
            close(fd);
            unlink(path.constData());
            return error;
        }
        listenFd = fd;
        if (spareFd < 0)
            spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (!connections)
            connections = std::make_unique<QObject>();
        incoming = std::make_unique<QSocketNotifier>(listenFd, QSocketNotifier::Read);
        QObject::connect(incoming.get(), &QSocketNotifier::activated, incoming.get(), [this] { Accept(); });
        return QString();
    }

    // insideNotifier: called from the notifier's own signal, which must not
    // delete it there.
    void StopListening(bool insideNotifier = false)
    {
        if (incoming && insideNotifier) {
            incoming->setEnabled(false);
            incoming.release()->deleteLater();
        }
        incoming.reset();
        if (listenFd >= 0) {
            CloseDescriptor(listenFd);
            unlink(QFile::encodeName(Path(SocketName())).constData());
        }
    }

    // The listening socket failed (failure: the error): it is made anew, or
    // this Lumarc goes on alone and lets the next start be the one.
    void ListenAgain(int failure)
    {
        qWarning("Lumarc: the socket %s failed: %s; listening anew", qPrintable(Path(SocketName())), strerror(failure));
        StopListening(true);
        const QString error = Listen();
        if (error.isEmpty())
            return;
        qWarning("Lumarc: cannot listen on %s again: %s; this Lumarc runs alone", qPrintable(Path(SocketName())),
                 qPrintable(error));
        ReleaseLock();
    }

    int OpenConnections() const { return openConnections; }

    // Takes the peers that wait, a bounded number in one turn so that the
    // window stays responsive; the notifier comes back for the rest.
    void Accept()
    {
        for (int turn = 0; turn < 4 * kMaxConnections && listenFd >= 0; ++turn) {
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                Serve(fd);
                continue;
            }
            switch (errno) {
            case EINTR:
            case ECONNABORTED: // the peer left before it was taken
                continue;
            case EAGAIN:
                return;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                if (DropOnePeer())
                    continue;
                WaitForDescriptors();
                return;
            default:
                ListenAgain(errno);
                return;
            }
        }
    }

    // No descriptor is left for the peer that waits: the spare one makes
    // room to take it and close it, so that it hears at once and the
    // listener is not woken for it again. False when there was no spare.
    bool DropOnePeer()
    {
        if (spareFd < 0)
            return false;
        CloseDescriptor(spareFd);
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            close(fd);
        spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        return true;
    }

    // Neither a descriptor nor a spare: the listener rests for a moment
    // rather than being woken for the same peer without end.
    void WaitForDescriptors()
    {
        if (!incoming || !incoming->isEnabled())
            return;
        incoming->setEnabled(false);
        QTimer::singleShot(kDescriptorRetryMs, connections.get(), [this] {
            if (spareFd < 0)
                spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (incoming)
                incoming->setEnabled(true);
        });
    }

    // One peer: a line within the limit, ended by its newline, within the
    // time allowed. Anything else closes the connection and hands nothing
    // over.
    void Serve(int fd)
    {
        if (OpenConnections() >= kMaxConnections) {
            close(fd); // enough peers already: this one is turned away at once
            return;
        }
        auto* peer = new PeerConnection(fd, connections.get(), openConnections);
        QObject::connect(peer->Silence(), &QTimer::timeout, peer, [peer] { peer->Close(); });
        peer->Silence()->start(kSilenceMs);
        QObject::connect(peer->Readable(), &QSocketNotifier::activated, peer, [this, peer] { Receive(peer); });
    }

    // What the peer sent since: its line is answered and handed over once it
    // is whole; a line too long, an end without a line or an error closes the
    // connection.
    void Receive(PeerConnection* peer)
    {
        QByteArray& received = peer->Received();
        for (;;) {
            // One byte more than a line may have tells a line that is too long.
            const qsizetype room = kMaxLine + 1 - received.size();
            if (room <= 0)
                break;
            char buffer[4096];
            const ssize_t got = recv(peer->fd(), buffer, size_t(std::min<qsizetype>(room, sizeof buffer)), 0);
            if (got > 0) {
                received.append(buffer, got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            peer->Close(); // ended, or failed, before its line was whole
            return;
        }
        const qsizetype end = received.indexOf('\n');
        if (end < 0) {
            if (received.size() >= kMaxLine)
                peer->Close(); // no room left for the newline
            return;
        }
        if (end + 1 > kMaxLine) {
            peer->Close();
            return;
        }
        const QByteArray line = received.left(end);
        send(peer->fd(), kAnswer.constData(), size_t(kAnswer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        peer->Close();
        Deliver(RomOfLine(line));
    }

    // The receiver is called from the event loop, never from inside a
    // socket's signal: it may run a message box, in whose loop the socket
    // could go.
    void Deliver(const QString& rom)
    {
        if (!connections)
            return;
        QMetaObject::invokeMethod(
            connections.get(),
            [this, rom] {
                if (!receiver) {
                    waiting << rom;
                    return;
                }
                const std::function<void(const QString&)> call = receiver;
                call(rom);
            },
            Qt::QueuedConnection);
    }

    bool HandOver(const QString& rom)
    {
        const QByteArray path = QFile::encodeName(Path(SocketName()));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        // The connection waits at most this long for room in the running
        // one's queue, and so does a send.
        const timeval connectLimit{0, 500 * 1000};
        const timeval sendLimit{kHandOverMs / 1000, (kHandOverMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connectLimit, sizeof connectLimit);
        int connected;
        do {
            connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } while (connected != 0 && errno == EINTR);
        const QByteArray line = LineOf(rom);
        bool sent = connected == 0;
        if (sent)
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        for (qsizetype done = 0; sent && done < line.size();) {
            const ssize_t n = send(fd, line.constData() + done, size_t(line.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            sent = n > 0;
            done += sent ? n : 0;
        }
        QByteArray answer;
        const QDeadlineTimer deadline(kHandOverMs);
        while (sent && answer.size() < kAnswer.size() && !deadline.hasExpired()) {
            pollfd readable{fd, POLLIN, 0};
            const int ready = poll(&readable, 1, int(deadline.remainingTime()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            char buffer[16];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            answer.append(buffer, n);
        }
        CloseDescriptor(fd);
        return answer.startsWith(kAnswer);
    }
};

LocalSingleInstance::LocalSingleInstance(QString directory) : d(std::make_unique<Private>())
{
    d->directory = std::move(directory);
}

LocalSingleInstance::~LocalSingleInstance()
{
    d->StopListening(); // removes the socket file
    d->connections.reset();
    CloseDescriptor(d->spareFd);
    d->ReleaseLock();
}

QString LocalSingleInstance::RuntimeDirectory()
{
    // A relative path is no runtime directory (XDG's rules): each start would
    // take it from where it was started.
    if (const QString variable = qEnvironmentVariable("XDG_RUNTIME_DIR");
        !variable.isEmpty() && QDir::isRelativePath(variable))
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool LocalSingleInstance::IsPrivateDirectory(const QString& directory)
{
    struct stat info {};
    return !directory.isEmpty() && lstat(QFile::encodeName(directory).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

QString LocalSingleInstance::SocketName() { return QLatin1String(kDesktopId) + QStringLiteral(".socket"); }

bool LocalSingleInstance::IsListening() const { return d->listenFd >= 0; }

ISingleInstance::Claim LocalSingleInstance::ClaimOrHandOver(const QString& rom)
{
    if (d->directory.isEmpty())
        d->directory = RuntimeDirectory();
    if (d->directory.isEmpty()) {
        qWarning("Lumarc: XDG_RUNTIME_DIR is the relative path \"%s\", which names no runtime folder; other starts of "
                 "Lumarc are not looked for, and this one runs alone",
                 qPrintable(qEnvironmentVariable("XDG_RUNTIME_DIR")));
        return Claim::First;
    }
    if (!IsPrivateDirectory(d->directory)) {
        qWarning("Lumarc: \"%s\" is not a folder of this user's alone; other starts of Lumarc are not looked for",
                 qPrintable(d->directory));
        return Claim::First;
    }
    const QDeadlineTimer deadline(kHandOverMs);
    for (;;) {
        if (d->TryLock()) {
            const QString error = d->Listen();
            if (!error.isEmpty()) {
                // Holding the lock without listening would make every later
                // start wait in vain.
                qWarning("Lumarc: cannot listen on %s: %s; this Lumarc runs alone", qPrintable(d->Path(SocketName())),
                         qPrintable(error));
                d->ReleaseLock();
            }
            return Claim::First;
        }
        if (d->lockFd < 0) {
            qWarning("Lumarc: cannot open the lock file in \"%s\"", qPrintable(d->directory));
            return Claim::First;
        }
        if (d->HandOver(rom))
            return Claim::HandedOver;
        if (deadline.hasExpired())
            return Claim::Failed;
        QThread::msleep(100); // no window yet: nothing waits for this start but its user
    }
}

void LocalSingleInstance::SetReceiver(std::function<void(const QString& rom)> receiver)
{
    d->receiver = std::move(receiver);
    if (!d->receiver)
        return;
    const QStringList waiting = std::exchange(d->waiting, {});
    for (const QString& rom : waiting)
        d->Deliver(rom);
}

} // namespace lumarc
