#include "platform/SingleInstance.h"

#include "core/AppIdentity.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumarc {

namespace {

// How long a later start keeps trying to reach the running one (which may
// still be between taking the lock and listening), and waits for its answer.
constexpr int kHandOverMs = 5000;
// The longest line a running Lumarc reads from a later start.
constexpr qsizetype kMaxLine = 64 * 1024;
const QByteArray kAnswer = "ok\n";

} // namespace

struct LocalSingleInstance::Private {
    QString directory;
    int lockFd = -1;
    std::unique_ptr<QLocalServer> server;
    std::function<void(const QString&)> receiver;
    QStringList waiting; // handed over before there was a receiver

    QString Path(const QString& name) const { return directory + u'/' + name; }

    bool TryLock()
    {
        if (lockFd < 0)
            lockFd = open(QFile::encodeName(Path(QLatin1String(kDesktopId) + QStringLiteral(".lock"))).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        return lockFd >= 0 && flock(lockFd, LOCK_EX | LOCK_NB) == 0;
    }

    void Listen()
    {
        const QString path = Path(SocketName());
        QLocalServer::removeServer(path); // left by a run that ended without closing it
        server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(path)) {
            qWarning("Lumarc: cannot listen on %s: %s", qPrintable(path), qPrintable(server->errorString()));
            server.reset();
            return;
        }
        QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] {
            while (QLocalSocket* socket = server->nextPendingConnection())
                Serve(socket);
        });
    }

    void Serve(QLocalSocket* socket)
    {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxLine)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxLine + 1);
            QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
            socket->write(kAnswer);
            socket->disconnectFromServer();
            Deliver(QString::fromUtf8(line.chopped(1)));
        });
    }

    void Deliver(const QString& rom)
    {
        if (receiver)
            receiver(rom);
        else
            waiting << rom;
    }

    bool HandOver(const QString& rom)
    {
        QLocalSocket socket;
        socket.connectToServer(Path(SocketName()));
        if (!socket.waitForConnected(500))
            return false;
        socket.write(rom.toUtf8() + '\n');
        if (!socket.waitForBytesWritten(kHandOverMs))
            return false;
        QByteArray answer;
        const QDeadlineTimer deadline(kHandOverMs);
        while (answer.size() < kAnswer.size() && socket.waitForReadyRead(int(deadline.remainingTime())))
            answer += socket.readAll();
        return answer.startsWith(kAnswer);
    }
};

LocalSingleInstance::LocalSingleInstance(QString directory) : d(std::make_unique<Private>())
{
    d->directory = std::move(directory);
}

LocalSingleInstance::~LocalSingleInstance()
{
    d->server.reset(); // removes the socket file
    if (d->lockFd >= 0)
        close(d->lockFd); // and with it the lock
}

QString LocalSingleInstance::RuntimeDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool LocalSingleInstance::IsPrivateDirectory(const QString& directory)
{
    struct stat info {};
    return !directory.isEmpty() && lstat(QFile::encodeName(directory).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

QString LocalSingleInstance::SocketName() { return QLatin1String(kDesktopId) + QStringLiteral(".socket"); }

ISingleInstance::Claim LocalSingleInstance::ClaimOrHandOver(const QString& rom)
{
    if (d->directory.isEmpty())
        d->directory = RuntimeDirectory();
    if (!IsPrivateDirectory(d->directory)) {
        qWarning("Lumarc: \"%s\" is not a folder of this user's alone; other starts of Lumarc are not looked for",
                 qPrintable(d->directory));
        return Claim::First;
    }
    const QDeadlineTimer deadline(kHandOverMs);
    for (;;) {
        if (d->TryLock()) {
            d->Listen();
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
        d->receiver(rom);
}

} // namespace lumarc
