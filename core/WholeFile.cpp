#include "core/WholeFile.h"

#include "core/StateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lumarc {

namespace {

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.'); }

QString NotRegular() { return QStringLiteral("It is not a regular file."); }

} // namespace

QString NotEnoughMemory() { return QStringLiteral("There is not enough memory for it."); }

QString TooLargeToWrite(qint64 size)
{
    return QStringLiteral("It would be %1 bytes, more than the %2 bytes (%3 MiB) that Lumarc reads back.")
        .arg(size)
        .arg(kMaxWholeFileBytes)
        .arg(kMaxWholeFileBytes / (1024 * 1024));
}

QString TooLargeToRead(qint64 maxBytes)
{
    return QStringLiteral("It is larger than %1 MiB, more than any configuration holds.").arg(maxBytes / (1024 * 1024));
}

namespace {

QString TooLarge(qint64 maxBytes) { return TooLargeToRead(maxBytes); }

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

FileStamp StampOfStatus(const struct stat& info)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.regular = S_ISREG(info.st_mode);
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = Nanoseconds(info.st_mtim);
    stamp.changedNs = Nanoseconds(info.st_ctim);
    return stamp;
}

FileToReplace ToReplace(const QByteArray& target, const struct stat* old, bool inPlace)
{
    FileToReplace file;
    file.path = target;
    file.inPlace = inPlace;
    if (!old)
        return file;
    file.existed = true;
    file.device = old->st_dev;
    file.inode = old->st_ino;
    file.links = old->st_nlink;
    file.owner = old->st_uid;
    file.size = old->st_size;
    file.modifiedNs = Nanoseconds(old->st_mtim);
    file.changedNs = Nanoseconds(old->st_ctim);
    return file;
}

QByteArray DirectoryOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// Reads the open file to its end, within maxBytes, into result; size is the
// size it had when it was opened.
void ReadOpenFile(int fd, qint64 size, qint64 maxBytes, WholeFileRead& result)
{
    // The size may change while it is read: read to the end, within the bound.
    QByteArray bytes(qsizetype(size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > maxBytes) {
                result.error = TooLarge(maxBytes);
                return;
            }
            bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, qint64(bytes.size()) * 2 + 4096)));
        }
        const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = Reason(errno);
            return;
        }
        if (got == 0)
            break;
        used += got;
    }
    if (used > maxBytes) {
        result.error = TooLarge(maxBytes);
        return;
    }
    bytes.truncate(used);
    result.bytes = std::move(bytes);
}

// "It is a link to ..., which does not exist." for a link whose target is
// not there; empty for anything else.
QString DanglingLink(const QByteArray& native)
{
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return QString();
    if (::stat(native.constData(), &info) == 0 || errno != ENOENT)
        return QString();
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
    if (length < 0)
        return QString();
    target.truncate(length);
    return QStringLiteral("It is a link to \"%1\", which does not exist.").arg(QFile::decodeName(target));
}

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
        if (::stat(native.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            result.error = NotRegular();
        else if (const QString dangling = DanglingLink(native); error == ENOENT && !dangling.isEmpty())
            result.error = dangling;
        else
            result.error = Reason(error);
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
    result.stamp = StampOfStatus(info);
    try {
        ReadOpenFile(fd.get(), info.st_size, maxBytes, result);
    } catch (const std::bad_alloc&) {
        result = WholeFileRead();
        result.error = NotEnoughMemory();
    }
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

// The rollback journal of a file rewritten in place: the old bytes and the
// new, kept in Lumarc's state folder until the new ones are all on the disk.
// It belongs to one file, named by its device and inode (in the journal's
// name and inside it) and by its real path, and it is applied to that file
// only while the file holds what the save it belongs to could have left
// there (see MayBeLeftBy).
//
// "LUMARC-SAVE-JOURNAL 2 <device> <inode> <old size> <new size> <path
// length>\n", the path, the old bytes, the new bytes.
const QByteArray kJournalMagic = "LUMARC-SAVE-JOURNAL";
constexpr qint64 kMaxJournalBytes = 2 * kMaxWholeFileBytes + 8192;

QByteArray JournalName(dev_t device, ino_t inode) { return SaveJournalName(device, inode); }

using Journal = SaveJournal;

QByteArray EncodeJournal(const Journal& journal) { return EncodeSaveJournal(journal); }

} // namespace

QByteArray SaveJournalName(dev_t device, ino_t inode)
{
    return "save-" + QByteArray::number(quint64(device)) + '-' + QByteArray::number(quint64(inode)) + ".journal";
}

QByteArray EncodeSaveJournal(const SaveJournal& journal)
{
    QByteArray bytes = kJournalMagic + " 2 " + QByteArray::number(quint64(journal.device)) + ' '
        + QByteArray::number(quint64(journal.inode)) + ' ' + QByteArray::number(journal.oldBytes.size()) + ' '
        + QByteArray::number(journal.newBytes.size()) + ' ' + QByteArray::number(journal.path.size()) + '\n';
    bytes.reserve(bytes.size() + journal.path.size() + journal.oldBytes.size() + journal.newBytes.size());
    bytes += journal.path;
    bytes += journal.oldBytes;
    bytes += journal.newBytes;
    return bytes;
}

namespace {

// The journal in the bytes; nullopt when they are not one whole (a journal is
// only ever renamed into place whole).
std::optional<Journal> DecodeJournal(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> fields = bytes.left(end).split(' ');
    if (fields.size() != 7 || fields[0] != kJournalMagic || fields[1] != "2")
        return std::nullopt;
    bool ok[5] = {};
    Journal journal;
    journal.device = dev_t(fields[2].toULongLong(&ok[0]));
    journal.inode = ino_t(fields[3].toULongLong(&ok[1]));
    const qint64 oldSize = fields[4].toLongLong(&ok[2]);
    const qint64 newSize = fields[5].toLongLong(&ok[3]);
    const qint64 pathLength = fields[6].toLongLong(&ok[4]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || oldSize < 0 || newSize < 0
        || pathLength <= 0 || bytes.size() - end - 1 != pathLength + oldSize + newSize)
        return std::nullopt;
    journal.path = bytes.mid(end + 1, pathLength);
    journal.oldBytes = bytes.mid(end + 1 + pathLength, oldSize);
    journal.newBytes = bytes.mid(end + 1 + pathLength + oldSize);
    return journal;
}

// Whether a save in place from oldBytes to newBytes, cut short anywhere (the
// process killed, the machine off with some pages on the disk and others
// not), can have left the file holding present: a size from the smaller of
// the two to the larger, and each byte the old one, the new one, or a zero
// of the room reserved beyond the old end. Anything else was written by
// someone else since.
bool MayBeLeftBy(QByteArrayView present, QByteArrayView oldBytes, QByteArrayView newBytes)
{
    const qsizetype size = present.size();
    if (size < std::min(oldBytes.size(), newBytes.size()) || size > std::max(oldBytes.size(), newBytes.size()))
        return false;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = present[i];
        const bool asOld = i < oldBytes.size() ? c == oldBytes[i] : c == '\0';
        if (!asOld && !(i < newBytes.size() && c == newBytes[i]))
            return false;
    }
    return true;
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
// whole. Only a journal of Lumarc's own state folder counts, and only for the
// file it names, while the file holds what that save could have left. Answers
// why it could not; empty when there was nothing to do or it was done.
QString RollBackInterruptedSave(const QByteArray& native)
{
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return QString();
    const LumarcFolder state = LumarcFolder::State();
    if (!state.Usable())
        return QString(); // no journal can be trusted there
    const QByteArray name = JournalName(info.st_dev, info.st_ino);
    const OwnFileRead read = state.Read(name, kMaxJournalBytes);
    if (!read.found || !read.error.isEmpty())
        return QString();
    const std::optional<Journal> journal = DecodeJournal(read.bytes);
    // Another file's journal (an inode used again) is left alone.
    if (!journal || journal->device != info.st_dev || journal->inode != info.st_ino
        || journal->path != RealPath(native))
        return QString();
    const auto cannot = [&](int error) {
        return QStringLiteral("A save of it was cut short, and its old contents, kept in %1, cannot be put back: %2")
            .arg(Quoted(QFile::encodeName(state.FilePath(name))), Reason(error));
    };
    Descriptor fd(::open(native.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return cannot(errno);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        return cannot(errno);
    if (opened.st_dev != journal->device || opened.st_ino != journal->inode || !S_ISREG(opened.st_mode))
        return QString(); // replaced meanwhile: not the journal's file
    const qint64 largest = std::max(journal->oldBytes.size(), journal->newBytes.size());
    if (opened.st_size > largest) {
        state.Remove(name); // larger than the save left it: written since
        return QString();
    }
    const WholeFileRead now = ReadPlainFile(native, largest);
    if (!now.error.isEmpty())
        return QString();
    // The save went through (or never touched the file), or someone wrote
    // the file since: the journal has nothing to put back.
    if (now.bytes == journal->newBytes || now.bytes == journal->oldBytes
        || !MayBeLeftBy(now.bytes, journal->oldBytes, journal->newBytes)) {
        state.Remove(name);
        return QString();
    }
    if (const int error = Overwrite(fd.get(), journal->oldBytes); error != 0)
        return cannot(error);
    if (const int closed = fd.Close(); closed != 0)
        return cannot(closed);
    state.Remove(name);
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
QString SaveInPlace(const QByteArray& target, const QByteArray& bytes, const BeforeReplace& beforeReplace)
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
    if (beforeReplace) {
        if (const QString refused = beforeReplace(ToReplace(target, &info, true)); !refused.isEmpty())
            return refused;
    }
    if (bytes == old.bytes)
        return QString();

    const LumarcFolder state = LumarcFolder::State(LumarcFolder::Make::Yes);
    const QByteArray journalName = JournalName(info.st_dev, info.st_ino);
    const Journal journal{info.st_dev, info.st_ino, RealPath(target), old.bytes, bytes};
    QString failure = state.Problem();
    if (state.Usable()) {
        if (const QString error = state.Save(journalName, EncodeJournal(journal)); !error.isEmpty())
            failure = QStringLiteral("the journal %1 cannot be written: %2")
                          .arg(Quoted(QFile::encodeName(state.FilePath(journalName))), error);
    }
    if (!failure.isEmpty()) {
        return QStringLiteral("The folder %1 cannot be written, and Lumarc's own folder cannot keep the old "
                              "contents while the file is rewritten in place: %2")
            .arg(folder, failure);
    }
    const auto removeJournal = [&] { state.Remove(journalName); };
    if (bytes.size() > old.bytes.size()) {
        if (const int error = Reserve(fd.get(), off_t(old.bytes.size()), off_t(bytes.size())); error != 0) {
            // Back to the old size (the old bytes were not touched); where
            // even that fails, the journal stays for the next read.
            if (::ftruncate(fd.get(), off_t(old.bytes.size())) == 0 && ::fdatasync(fd.get()) == 0)
                removeJournal();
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
            removeJournal();
        return QStringLiteral("The folder %1 cannot be written, and the file could not be rewritten in place: %2")
            .arg(folder, Reason(error));
    }
    removeJournal();
    return QString();
}

// The prefix of the names of new files made beside the target.
QByteArray PrefixBeside(const QByteArray& target) { return "." + NameOf(target) + ".lumarc-"; }

// A unique name for a new file beside the target.
QByteArray NameBeside(const QByteArray& target)
{
    return DirectoryOf(target) + "/" + SaveLeftoverName(PrefixBeside(target));
}

// Removes the new files that earlier saves of the target left beside it when
// they were cut short: those with the owner of `made`, the new file of this
// save.
void RemoveLeftovers(const QByteArray& target, int made)
{
    struct stat own {};
    if (::fstat(made, &own) != 0)
        return;
    Descriptor folder(::open(DirectoryOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        RemoveSaveLeftovers(folder.get(), PrefixBeside(target), own.st_uid);
}

bool IsBase36(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

// Whether the part of a leftover's name after the prefix names a save that
// can no longer finish: its process has ended (or the name, of an older
// save, names none). Any other name is not a save's.
bool LeftByEndedSave(QByteArrayView rest)
{
    const qsizetype dash = rest.indexOf('-');
    if (dash < 0)
        return IsBase36(rest);
    const QByteArrayView number = rest.first(dash);
    if (number.isEmpty() || number.size() > 10 || !IsBase36(rest.sliced(dash + 1))
        || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    bool ok = false;
    const qint64 pid = number.toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid_t(pid) == ::getpid())
        return false;
    // Another user's process (EPERM) is alive as well.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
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

// Gives the new file the extended attributes of the file at path (its access
// control lists among them, and its other attributes the user may set).
// Attributes the file system does not have, or that only the system may set
// (a security label), are left to it. 0 or the error.
int CopyExtendedAttributes(const QByteArray& path, int to)
{
    const auto list = [&](QByteArray& names) -> ssize_t {
        for (;;) {
            const ssize_t size = ::listxattr(path.constData(), nullptr, 0);
            if (size <= 0)
                return size;
            names.resize(size);
            const ssize_t got = ::listxattr(path.constData(), names.data(), size_t(names.size()));
            if (got >= 0 || errno != ERANGE)
                return got;
        }
    };
    QByteArray names;
    const ssize_t listed = list(names);
    if (listed < 0)
        return errno == ENOTSUP || errno == ENOSYS ? 0 : errno;
    names.truncate(listed);
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        ssize_t size = 0;
        for (;;) {
            size = ::getxattr(path.constData(), name.constData(), nullptr, 0);
            if (size < 0)
                break;
            value.resize(size);
            size = ::getxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
            if (size >= 0 || errno != ERANGE)
                break;
        }
        if (size < 0) {
            if (errno == ENODATA)
                continue; // gone meanwhile
            return errno;
        }
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(size), 0) != 0) {
            const int error = errno;
            if (error == ENOTSUP || error == EPERM || error == EACCES)
                continue;
            return error;
        }
    }
    return 0;
}

} // namespace

QByteArray SaveLeftoverName(QByteArrayView prefix)
{
    return prefix.toByteArray() + QByteArray::number(qint64(::getpid())) + '-'
        + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

void RemoveSaveLeftovers(int folder, QByteArrayView prefix, uid_t owner)
{
    const int listed = ::dup(folder);
    if (listed < 0)
        return;
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    // The copy shares its position with the folder's descriptor: from the
    // start, whatever an earlier listing left.
    ::rewinddir(entries);
    std::vector<QByteArray> leftovers;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArrayView name(entry->d_name);
        if (name.size() > prefix.size() && name.startsWith(prefix) && LeftByEndedSave(name.sliced(prefix.size())))
            leftovers.emplace_back(name.toByteArray());
    }
    ::closedir(entries);
    for (const QByteArray& name : leftovers) {
        struct stat info {};
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && info.st_uid == owner)
            ::unlinkat(folder, name.constData(), 0);
    }
}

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

QString SaveWholeFile(const QString& path, const ByteSource& source) { return SaveWholeFile(path, source, nullptr); }

QString SaveWholeFile(const QString& path, const ByteSource& source, const BeforeReplace& beforeReplace)
{
    // A link is followed: the file it points to is replaced. A link to
    // nothing is no file to replace.
    QString resolved = path;
    if (QFileInfo info(path); info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (target.isEmpty()) {
            const QString dangling = DanglingLink(QFile::encodeName(path));
            return dangling.isEmpty() ? Reason(ENOENT) : dangling;
        }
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
    if (fd.valid())
        RemoveLeftovers(target, fd.get());
    if (!fd.valid()) {
        const int error = errno;
        // A file the user may write in a folder the user may not.
        if (!exists || (error != EACCES && error != EPERM))
            return Reason(error);
        QByteArray bytes;
        source([&bytes](const char* data, qsizetype size) { bytes.append(data, size); });
        return SaveInPlace(target, bytes, beforeReplace);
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

    int error = exists ? CopyExtendedAttributes(target, fd.get()) : 0;
    if (error != 0) {
        if (!anonymous)
            ::unlink(temporaryName.constData());
        return QStringLiteral("Its extended attributes cannot be given to the new file: %1").arg(Reason(error));
    }
    source([&](const char* data, qsizetype size) {
        if (error == 0)
            error = WriteAll(fd.get(), data, size);
    });
    QString refused;
    if (error == 0 && beforeReplace) {
        // The new bytes start on their way to the disk while the step runs
        // (it syncs files of its own); the sync below waits for them.
        ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        refused = beforeReplace(ToReplace(target, exists ? &old : nullptr, false));
    }
    if (!refused.isEmpty()) {
        if (!anonymous)
            ::unlink(temporaryName.constData());
        return refused;
    }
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
    if (exists) {
        if (const LumarcFolder state = LumarcFolder::State(); state.Usable())
            state.Remove(JournalName(old.st_dev, old.st_ino));
    }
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
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileStamp();
    return StampOfStatus(info);
}

} // namespace lumarc
