#include "core/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lumarc {

namespace {

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.'); }

QString NotRegular() { return QStringLiteral("It is not a regular file."); }

QString TooLarge(qint64 maxBytes)
{
    return QStringLiteral("It is larger than %1 MiB, more than any configuration holds.").arg(maxBytes / (1024 * 1024));
}

// Closes a descriptor once; the result of the first close is kept.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // 0, or the error of close(); a close is never repeated, even on EINTR:
    // the descriptor is gone either way.
    int Close()
    {
        if (m_fd < 0)
            return 0;
        const int result = ::close(std::exchange(m_fd, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// 0, or the error of the first write that failed. With an offset, the bytes
// go there (pwrite) instead of to the file position.
int WriteAll(int fd, const char* data, qsizetype size, off_t* offset = nullptr)
{
    while (size > 0) {
        const ssize_t written = offset ? ::pwrite(fd, data, size_t(size), *offset) : ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        size -= written;
        if (offset)
            *offset += written;
    }
    return 0;
}

int WriteAllAtStart(int fd, const char* data, qsizetype size)
{
    off_t offset = 0;
    return WriteAll(fd, data, size, &offset);
}

qint64 Nanoseconds(const timespec& time) { return qint64(time.tv_sec) * 1000000000 + time.tv_nsec; }

QByteArray DirectoryOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// Writes the file where it stands, for a folder in which no new file can be
// made. The room for the new bytes is reserved before anything is written,
// so a full disk fails with the old bytes untouched; a write that fails
// later puts the old bytes back.
QString SaveInPlace(const QByteArray& target, const QByteArray& bytes)
{
    const WholeFileRead old = ReadWholeFile(QFile::decodeName(target));
    if (!old.error.isEmpty())
        return old.error;
    Descriptor fd(::open(target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return Reason(errno);
    if (bytes.size() > old.bytes.size()) {
        const int reserved = ::posix_fallocate(fd.get(), 0, off_t(bytes.size()));
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
            return Reason(reserved);
    }
    int error = WriteAllAtStart(fd.get(), bytes.constData(), bytes.size());
    if (error == 0 && ::ftruncate(fd.get(), off_t(bytes.size())) != 0)
        error = errno;
    if (error == 0 && ::fdatasync(fd.get()) != 0)
        error = errno;
    if (error != 0) {
        // Best effort: the old bytes fit where they stood.
        if (WriteAllAtStart(fd.get(), old.bytes.constData(), old.bytes.size()) == 0
            && ::ftruncate(fd.get(), off_t(old.bytes.size())) == 0) {
            ::fdatasync(fd.get());
        }
        return Reason(error);
    }
    if (const int closed = fd.Close(); closed != 0)
        return Reason(closed);
    return QString();
}

// A unique name for a new file beside the target.
QByteArray NameBeside(const QByteArray& target)
{
    return DirectoryOf(target) + "/." + NameOf(target) + ".lumarc-"
        + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// A new file beside the target, or -1 with errno set. Where the file system
// allows, the file has no name until it is complete (anonymous is then set),
// so that a process killed while writing leaves nothing behind.
int CreateBeside(const QByteArray& target, QByteArray& name, bool& anonymous)
{
    const int fd = ::open(DirectoryOf(target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        anonymous = true;
        return fd;
    }
    anonymous = false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = NameBeside(target);
        const int named = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (named >= 0 || errno != EEXIST)
            return named;
    }
    return -1;
}

// Gives an anonymous file a name beside the target; 0 or the error.
int NameFile(int fd, const QByteArray& target, QByteArray& name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = NameBeside(target);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

} // namespace

WholeFileRead ReadWholeFile(const QString& path, qint64 maxBytes)
{
    WholeFileRead result;
    // Non-blocking, so that opening a FIFO does not wait for a writer; the
    // type is then checked on what was opened.
    const QByteArray native = QFile::encodeName(path);
    Descriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        const int error = errno;
        // A socket cannot be opened at all; it is no file either.
        struct stat info {};
        result.error = ::stat(native.constData(), &info) == 0 && !S_ISREG(info.st_mode) ? NotRegular() : Reason(error);
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        result.error = Reason(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = NotRegular();
        return result;
    }
    if (info.st_size > maxBytes) {
        result.error = TooLarge(maxBytes);
        return result;
    }
    // The size may change while it is read: read to the end, within the bound.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > maxBytes) {
                result.error = TooLarge(maxBytes);
                return result;
            }
            bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, qint64(bytes.size()) * 2 + 4096)));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + used, size_t(bytes.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = Reason(errno);
            return result;
        }
        if (got == 0)
            break;
        used += got;
    }
    if (used > maxBytes) {
        result.error = TooLarge(maxBytes);
        return result;
    }
    bytes.truncate(used);
    result.bytes = std::move(bytes);
    return result;
}

QString SaveWholeFile(const QString& path, const ByteSource& source)
{
    // A link is followed: the file it points to is replaced.
    QString resolved = path;
    if (QFileInfo info(path); info.isSymLink()) {
        if (const QString target = info.canonicalFilePath(); !target.isEmpty())
            resolved = target;
    }
    const QByteArray target = QFile::encodeName(resolved);
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return NotRegular();

    QByteArray temporaryName;
    bool anonymous = false;
    Descriptor fd(CreateBeside(target, temporaryName, anonymous));
    bool inPlace = false;
    if (!fd.valid()) {
        const int error = errno;
        // A file the user may write in a folder the user may not.
        if (!exists || (error != EACCES && error != EPERM))
            return Reason(error);
        inPlace = true;
    } else if (exists) {
        // The new file takes the old one's permissions and owner; where the
        // owner cannot be kept (another user's file), it is written in place.
        ::fchmod(fd.get(), old.st_mode & 07777);
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            && ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            fd.Close();
            if (!anonymous)
                ::unlink(temporaryName.constData());
            inPlace = true;
        }
    }
    if (inPlace) {
        QByteArray bytes;
        source([&bytes](const char* data, qsizetype size) { bytes.append(data, size); });
        return SaveInPlace(target, bytes);
    }

    int error = 0;
    source([&](const char* data, qsizetype size) {
        if (error == 0)
            error = WriteAll(fd.get(), data, size);
    });
    if (error == 0 && ::fdatasync(fd.get()) != 0)
        error = errno;
    if (error == 0 && anonymous)
        error = NameFile(fd.get(), target, temporaryName);
    const bool named = !anonymous || error == 0;
    if (const int closed = fd.Close(); error == 0)
        error = closed;
    if (error == 0 && ::rename(temporaryName.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        if (named)
            ::unlink(temporaryName.constData());
        return Reason(error);
    }
    // The rename itself reaches the disk with the directory.
    Descriptor directory(::open(DirectoryOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid())
        return QString();
    // Some file systems cannot sync a directory; that is no failure.
    if (::fsync(directory.get()) != 0 && errno != EINVAL && errno != EROFS)
        return Reason(errno);
    if (const int closed = directory.Close(); closed != 0)
        return Reason(closed);
    return QString();
}

QString SaveWholeFile(const QString& path, QByteArrayView bytes)
{
    return SaveWholeFile(path, [bytes](const ByteSink& sink) {
        if (!bytes.isEmpty())
            sink(bytes.data(), bytes.size());
    });
}

FileStamp StampOf(const QString& path)
{
    FileStamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.regular = S_ISREG(info.st_mode);
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = Nanoseconds(info.st_mtim);
    stamp.changedNs = Nanoseconds(info.st_ctim);
    return stamp;
}

} // namespace lumarc
