#include "core/WholeFile.h"

#include "core/StateFolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

WholeFileRead ReadPlainFile(const QByteArray& native, qint64 maxBytes)
{
    WholeFileRead result;
    // Non-blocking, so that opening a FIFO does not wait for a writer; the
    // type is then checked on what was opened.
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

QString Quoted(const QByteArray& path) { return QLatin1Char('"') + QFile::decodeName(path) + QLatin1Char('"'); }

// Syncs a folder, so that a rename or a removal in it reaches the disk. Some
// file systems cannot sync a folder; that is no failure.
int SyncFolder(const QByteArray& folder)
{
    Descriptor directory(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid())
        return errno;
    if (::fsync(directory.get()) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    return directory.Close();
}

// The real path of a file, links and dots resolved; empty when there is none.
QByteArray RealPath(const QByteArray& path)
{
    char* real = ::realpath(path.constData(), nullptr);
    if (!real)
        return QByteArray();
    QByteArray result(real);
    ::free(real);
    return result;
}

// The rollback journal of a file rewritten in place: the old bytes, kept in
// Lumarc's state folder until the new ones are all on the disk. It belongs
// to one file, named by its device and inode (the journal's name) and by its
// real path (inside), and it records a digest of the new bytes, so that a
// save that went through is told from one that was cut short.
//
// "LUMARC-SAVE-JOURNAL 1 <old size> <new size> <new digest> <path length>\n",
// the path, the old bytes.
const QByteArray kJournalMagic = "LUMARC-SAVE-JOURNAL";

QByteArray JournalPath(dev_t device, ino_t inode)
{
    return QFile::encodeName(StateFolderPath()) + "/save-" + QByteArray::number(quint64(device)) + '-'
        + QByteArray::number(quint64(inode)) + ".journal";
}

QByteArray Digest(QByteArrayView bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

struct Journal {
    QByteArray path; // the file it belongs to
    QByteArray oldBytes;
    qint64 newSize = 0;
    QByteArray newDigest;
};

// Reads the journal at journalPath; false when it is not there or not whole
// (a journal is only ever renamed into place whole).
bool ReadJournal(const QByteArray& journalPath, Journal& journal)
{
    const WholeFileRead read = ReadPlainFile(journalPath, kMaxWholeFileBytes + 8192);
    if (!read.error.isEmpty())
        return false;
    const QByteArray& bytes = read.bytes;
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        return false;
    const QList<QByteArray> fields = bytes.left(end).split(' ');
    if (fields.size() != 6 || fields[0] != kJournalMagic || fields[1] != "1")
        return false;
    bool ok[3] = {};
    const qint64 oldSize = fields[2].toLongLong(&ok[0]);
    journal.newSize = fields[3].toLongLong(&ok[1]);
    journal.newDigest = fields[4];
    const qint64 pathLength = fields[5].toLongLong(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || oldSize < 0 || pathLength <= 0 || bytes.size() - end - 1 != pathLength + oldSize)
        return false;
    journal.path = bytes.mid(end + 1, pathLength);
    journal.oldBytes = bytes.mid(end + 1 + pathLength);
    return true;
}

// Writes the journal whole: a new file in the state folder, synced, renamed
// into place, and the folder synced. Answers why it could not.
QString WriteJournal(const QByteArray& journalPath, const Journal& journal)
{
    if (const QString failure = EnsureStateFolder(); !failure.isEmpty())
        return failure;
    const QByteArray partial = journalPath + ".part";
    Descriptor fd(::open(partial.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        return Reason(errno);
    const QByteArray head = kJournalMagic + " 1 " + QByteArray::number(journal.oldBytes.size()) + ' '
        + QByteArray::number(journal.newSize) + ' ' + journal.newDigest + ' ' + QByteArray::number(journal.path.size())
        + '\n' + journal.path;
    int error = WriteAll(fd.get(), head.constData(), head.size());
    if (error == 0)
        error = WriteAll(fd.get(), journal.oldBytes.constData(), journal.oldBytes.size());
    if (error == 0 && ::fdatasync(fd.get()) != 0)
        error = errno;
    if (const int closed = fd.Close(); error == 0)
        error = closed;
    if (error == 0 && ::rename(partial.constData(), journalPath.constData()) != 0)
        error = errno;
    if (error == 0)
        error = SyncFolder(DirectoryOf(journalPath));
    if (error != 0) {
        ::unlink(partial.constData());
        ::unlink(journalPath.constData());
        return Reason(error);
    }
    return QString();
}

// Removes a journal whose file is whole again; 0 or the error.
int RemoveJournal(const QByteArray& journalPath)
{
    if (::unlink(journalPath.constData()) != 0)
        return errno == ENOENT ? 0 : errno;
    return SyncFolder(DirectoryOf(journalPath));
}

// Puts bytes into the open file where it stands, cut to their size, and syncs
// it; 0 or the error.
int Overwrite(int fd, const QByteArray& bytes)
{
    int error = WriteAllAtStart(fd, bytes.constData(), bytes.size());
    if (error == 0 && ::ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    return error;
}

// Where a save in place was cut short (the process killed, the machine off),
// puts the old bytes back, so that the file is the old one or the new one,
// whole. Answers why it could not; empty when there was nothing to do or it
// was done.
QString RollBackInterruptedSave(const QByteArray& native)
{
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return QString();
    const QByteArray journalPath = JournalPath(info.st_dev, info.st_ino);
    if (::access(journalPath.constData(), F_OK) != 0) {
        // A journal cut short while it was written: the file was not yet
        // touched.
        if (const QByteArray partial = journalPath + ".part"; ::access(partial.constData(), F_OK) == 0)
            ::unlink(partial.constData());
        return QString();
    }
    Journal journal;
    // Another file's journal (an inode used again) is left alone.
    if (!ReadJournal(journalPath, journal) || journal.path != RealPath(native))
        return QString();
    const auto cannot = [&](int error) {
        return QStringLiteral("A save of it was cut short, and its old contents, kept in %1, cannot be put back: %2")
            .arg(Quoted(journalPath), Reason(error));
    };
    Descriptor fd(::open(native.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return cannot(errno);
    // A save that went through before it could remove its journal.
    if (info.st_size == journal.newSize) {
        const WholeFileRead now = ReadPlainFile(native, kMaxWholeFileBytes);
        if (now.error.isEmpty() && Digest(now.bytes) == journal.newDigest) {
            RemoveJournal(journalPath);
            return QString();
        }
    }
    if (const int error = Overwrite(fd.get(), journal.oldBytes); error != 0)
        return cannot(error);
    if (const int closed = fd.Close(); closed != 0)
        return cannot(closed);
    RemoveJournal(journalPath);
    return QString();
}

// Asks the file system for room for the file to grow from `from` to `to`
// bytes. Where it cannot reserve room without writing (ext2, FUSE file
// systems such as NTFS and exFAT, NFS), zeros are written past the end and
// synced. 0 or the error; on an error the file may have grown.
int Reserve(int fd, off_t from, off_t to)
{
    int error = 0;
    if (::fallocate(fd, 0, 0, to) != 0) {
        error = errno;
        if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
            static const QByteArray zeros(64 * 1024, '\0');
            off_t offset = from;
            error = 0;
            while (error == 0 && offset < to)
                error = WriteAll(fd, zeros.constData(), qsizetype(std::min<off_t>(zeros.size(), to - offset)), &offset);
            if (error == 0 && ::fdatasync(fd) != 0)
                error = errno;
        }
    }
    return error;
}

// Writes the file where it stands, for a folder in which no new file can be
// made. The old bytes go to a journal in Lumarc's state folder first, so that
// a save cut short is rolled back by the next read of the file; the room for
// the new bytes is then reserved before a byte of the file changes, so that
// a full disk fails with the old bytes untouched; a write that fails later
// puts the old bytes back.
QString SaveInPlace(const QByteArray& target, const QByteArray& bytes)
{
    const QString folder = Quoted(DirectoryOf(target));
    // This read also rolls back an earlier save that was cut short.
    const WholeFileRead old = ReadWholeFile(QFile::decodeName(target));
    if (!old.error.isEmpty())
        return old.error;
    // Read as well as write: some ways of reserving room read the file.
    Descriptor fd(::open(target.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return Reason(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return Reason(errno);
    if (!S_ISREG(info.st_mode))
        return NotRegular();
    if (bytes == old.bytes)
        return QString();

    const QByteArray journalPath = JournalPath(info.st_dev, info.st_ino);
    const Journal journal{RealPath(target), old.bytes, bytes.size(), Digest(bytes)};
    if (const QString failure = WriteJournal(journalPath, journal); !failure.isEmpty()) {
        return QStringLiteral("The folder %1 cannot be written, and Lumarc's own folder %2 cannot keep the old "
                              "contents while the file is rewritten in place: %3")
            .arg(folder, Quoted(QFile::encodeName(StateFolderPath())), failure);
    }
    if (bytes.size() > old.bytes.size()) {
        if (const int error = Reserve(fd.get(), off_t(old.bytes.size()), off_t(bytes.size())); error != 0) {
            // Back to the old size (the old bytes were not touched); where
            // even that fails, the journal stays for the next read.
            if (::ftruncate(fd.get(), off_t(old.bytes.size())) == 0 && ::fdatasync(fd.get()) == 0)
                RemoveJournal(journalPath);
            return QStringLiteral("The folder %1 cannot be written and the file system cannot reserve room for the "
                                  "%2 bytes of the new file in place: %3")
                .arg(folder)
                .arg(bytes.size())
                .arg(Reason(error));
        }
    }
    // Once the new bytes are synced they are on the disk; what close says
    // after that changes nothing.
    if (const int error = Overwrite(fd.get(), bytes); error != 0) {
        // The old bytes fit where they stood; where even they cannot be put
        // back, the journal stays for the next read.
        if (Overwrite(fd.get(), old.bytes) == 0)
            RemoveJournal(journalPath);
        return QStringLiteral("The folder %1 cannot be written, and the file could not be rewritten in place: %2")
            .arg(folder, Reason(error));
    }
    RemoveJournal(journalPath);
    return QString();
}

// The prefix of the names of new files made beside the target.
QByteArray PrefixBeside(const QByteArray& target) { return "." + NameOf(target) + ".lumarc-"; }

// A unique name for a new file beside the target.
QByteArray NameBeside(const QByteArray& target)
{
    return DirectoryOf(target) + "/" + PrefixBeside(target)
        + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// Removes the new files that earlier saves of the target left beside it when
// they were cut short (where a file system cannot make a file without a name).
void RemoveLeftovers(const QByteArray& target)
{
    DIR* folder = ::opendir(DirectoryOf(target).constData());
    if (!folder)
        return;
    const QByteArray prefix = PrefixBeside(target);
    std::vector<QByteArray> leftovers;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith(prefix) && name.size() > prefix.size())
            leftovers.push_back(name);
    }
    const int fd = ::dirfd(folder);
    for (const QByteArray& name : leftovers)
        ::unlinkat(fd, name.constData(), 0);
    ::closedir(folder);
}

// A new file beside the target, or -1 with errno set. Where the file system
// allows, the file has no name until it is complete (anonymous is then set),
// so that a process killed while writing leaves nothing behind.
int CreateBeside(const QByteArray& target, QByteArray& name, bool& anonymous)
{
    const int fd = ::openat(AT_FDCWD, DirectoryOf(target).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        anonymous = true;
        return fd;
    }
    anonymous = false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = NameBeside(target);
        const int named = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    const QByteArray native = QFile::encodeName(path);
    if (const QString failure = RollBackInterruptedSave(native); !failure.isEmpty()) {
        WholeFileRead result;
        result.error = failure;
        return result;
    }
    return ReadPlainFile(native, maxBytes);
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

    RemoveLeftovers(target);
    QByteArray temporaryName;
    bool anonymous = false;
    Descriptor fd(CreateBeside(target, temporaryName, anonymous));
    if (!fd.valid()) {
        const int error = errno;
        // A file the user may write in a folder the user may not.
        if (!exists || (error != EACCES && error != EPERM))
            return Reason(error);
        QByteArray bytes;
        source([&bytes](const char* data, qsizetype size) { bytes.append(data, size); });
        return SaveInPlace(target, bytes);
    }
    if (exists) {
        // The new file takes the old one's permissions and, where it may,
        // its owner. Where the owner cannot be kept (another user's file in
        // a folder this user may write; NTFS or exFAT, where the mount gives
        // every file its owner) the file is still replaced whole: it is then
        // the user's own.
        ::fchmod(fd.get(), old.st_mode & 07777);
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            && ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            // Kept as the user's own.
        }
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
    // A journal of the replaced file, left by a save in place that was cut
    // short and never read back since, belongs to no file any more.
    if (exists)
        ::unlink(JournalPath(old.st_dev, old.st_ino).constData());
    // The rename itself reaches the disk with the folder.
    if (const int synced = SyncFolder(DirectoryOf(target)); synced != 0 && synced != ENOENT && synced != EACCES)
        return Reason(synced);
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
