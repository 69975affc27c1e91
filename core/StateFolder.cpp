/*
 * Finds a per-user folder from the environment, opens it once, and judges it by what the open
 * descriptor reports. File work then goes through that descriptor with calls such as openat and
 * renameat, so a path that is later swapped for another folder does not redirect it. The
 * descriptor doubles as the state: -1 means not usable, and the problem text says why, or is empty
 * when the folder is simply not there. Saving goes from a partial file through a data sync and a
 * rename to a folder sync, in that order. Operations that return text answer with an empty string
 * for success.
 */
#include "core/StateFolder.h"

#include "core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lumarc {

namespace {

// The added full stop lets the system's text close a sentence after a colon, or stand alone as
// one.
QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.'); }

QString Quoted(const QString& path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

// "the user bob", or "the user with the number 1001" when it has no name.
QString UserText(uid_t uid)
{
    // The found entry points into this buffer, so the name is converted while the buffer still
    // lives. If the buffer is too small the lookup fails and the number is shown instead.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QStringLiteral("the user %1").arg(QString::fromLocal8Bit(found->pw_name));
    return QStringLiteral("the user with the number %1").arg(uid);
}

// The mask drops the file type bits and the width pads to three octal digits: 040775 becomes 775
// and shows as "0775", and mode 0 shows as "0000".
QString ModeText(mode_t mode) { return QStringLiteral("0%1").arg(uint(mode & 07777), 3, 8, QLatin1Char('0')); }

// Why a file or folder of that status is not one of the user's own, or empty.
QString NotOwn(const struct stat& info)
{
    // The effective user counts, because files the process creates belong to that user.
    if (info.st_uid != ::geteuid())
        return QStringLiteral("it belongs to %1").arg(UserText(info.st_uid));
    return QString();
}

bool IsPlainName(QByteArrayView name)
{
    // Without "/" a name cannot lead out of the folder. A zero byte is refused because the system
    // calls take C strings: "a", a zero byte and "b" would otherwise act on the file "a".
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

// Opens a name relative to the folder and returns -1 with errno set on failure. A link as the name
// fails because of O_NOFOLLOW. The mode 0600 matters only when the flags create a file. The view
// need not end in a zero byte, hence the copy.
int OpenFile(int folder, QByteArrayView name, int flags)
{
    const QByteArray terminated = name.toByteArray();
    int fd;
    do {
        fd = ::openat(folder, terminated.constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Returns 0 or an errno value. A write may take only part of the data: of 10 bytes with 4 written,
// the next round starts at byte 4 with 6 left.
int WriteAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // No progress and no error would repeat forever, so it counts as an input/output error.
        if (written == 0)
            return EIO;
        data += written;
        size -= written;
    }
    return 0;
}

// Syncs the folder, so that a rename or a removal in it reaches the disk.
// Some file systems cannot sync a folder; that is no failure.
int SyncFolderFd(int folder)
{
    if (::fsync(folder) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    return 0;
}

} // namespace

QString XdgFolder(const char* variable, const QString& homeDefault)
{
    const QString base = qEnvironmentVariable(variable);
    // A relative path in the variable is not to be used.
    if (!base.isEmpty() && !QDir::isRelativePath(base))
        return QDir::cleanPath(base);
    const QString home = qEnvironmentVariable("HOME");
    // A relative HOME would make the folder depend on the working directory, so it counts as none.
    if (home.isEmpty() || QDir::isRelativePath(home))
        return QString();
    return QDir::cleanPath(home + u'/' + homeDefault);
}

QString StateFolderPath()
{
    const QString base = XdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
    // An empty base must stay empty: with "/Lumarc" appended it would become an absolute path
    // directly under the root.
    return base.isEmpty() ? QString() : QDir::cleanPath(base + QStringLiteral("/Lumarc"));
}

QString SettingsFolderPath()
{
    const QString base = XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    return base.isEmpty() ? QString() : QDir::cleanPath(base + QStringLiteral("/Lumarc"));
}

LumarcFolder::LumarcFolder(QString path, int fd, QString problem)
    : m_path(std::move(path)), m_fd(fd), m_problem(std::move(problem))
{
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this object.
LumarcFolder::LumarcFolder(LumarcFolder&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)), m_problem(std::move(other.m_problem))
{
}

LumarcFolder& LumarcFolder::operator=(LumarcFolder&& other) noexcept
{
    // Moving an object onto itself would otherwise close its own descriptor and then leave it
    // unusable.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_problem = std::move(other.m_problem);
    }
    return *this;
}

LumarcFolder::~LumarcFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

LumarcFolder LumarcFolder::State(Make make)
{
    const QString label = QStringLiteral("Lumarc's state folder");
    const QString path = StateFolderPath();
    if (path.isEmpty())
        return LumarcFolder(
            path, -1, QStringLiteral("%1 has no place: neither XDG_STATE_HOME nor HOME names a folder.").arg(label));
    return At(path, label, make);
}

// Makes the folder if asked, opens it without following a link, then checks owner and mode on the
// open descriptor. Each failure gives an object with descriptor -1.
LumarcFolder LumarcFolder::At(const QString& path, const QString& label, Make make)
{
    const QString named = label + u' ' + Quoted(path);
    if (path.isEmpty() || QDir::isRelativePath(path))
        return LumarcFolder(path, -1, QStringLiteral("%1 has no place: there is no home folder.").arg(label));
    const QByteArray native = QFile::encodeName(path);
    bool made = false;
    if (make == Make::Yes) {
        struct stat existing {};
        // lstat sees a link itself, even one that leads nowhere, so nothing is made in its place
        // and the open below reports it.
        if (::lstat(native.constData(), &existing) != 0 && errno == ENOENT) {
            const QString parent = QFileInfo(path).path();
            if (!QDir().mkpath(parent))
                return LumarcFolder(
                    path, -1,
                    QStringLiteral("%1 cannot be made: the folder %2 cannot be made.").arg(named, Quoted(parent)));
            // Only the last folder is made here, with its private mode; mkpath made those above
            // it. EEXIST means someone else made it since the lstat: it is then not marked as made
            // and is judged like any folder found there.
            if (::mkdir(native.constData(), 0700) == 0)
                made = true;
            else if (errno != EEXIST)
                return LumarcFolder(path, -1, QStringLiteral("%1 cannot be made: %2").arg(named, Reason(errno)));
        }
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Kept because the lstat below may overwrite errno.
        const int error = errno;
        struct stat info {};
        if (error == ENOENT)
            return LumarcFolder(path, -1, QString()); // not there: nothing to use, nothing wrong
        // Asked before ENOTDIR, since opening a link with O_DIRECTORY and O_NOFOLLOW can fail with
        // that error too, and the link would be reported as no folder.
        if (::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode))
            return LumarcFolder(path, -1,
                                QStringLiteral("%1 is a link; Lumarc uses only a folder of its own there.").arg(named));
        if (error == ENOTDIR)
            return LumarcFolder(path, -1, QStringLiteral("%1 is not a folder.").arg(named));
        return LumarcFolder(path, -1, QStringLiteral("%1 cannot be opened: %2").arg(named, Reason(error)));
    }
    struct stat info {};
    QString problem;
    // The first check that fails gives the message. The fchmod is for a folder just made, whose
    // mode the umask may have reduced. One that was already there keeps its mode: 0755 passes, as
    // neither write bit is set, while 0775 is refused for the group's.
    if (::fstat(fd, &info) != 0)
        problem = QStringLiteral("%1 cannot be opened: %2").arg(named, Reason(errno));
    else if (const QString other = NotOwn(info); !other.isEmpty())
        problem = QStringLiteral("%1 is not Lumarc's: %2, so Lumarc does not use it.").arg(named, other);
    else if (made && ::fchmod(fd, 0700) != 0)
        problem = QStringLiteral("%1 cannot be made private: %2").arg(named, Reason(errno));
    else if (info.st_mode & (S_IWGRP | S_IWOTH))
        problem = QStringLiteral("%1 may be written by other users (its mode is %2), so Lumarc does not use it; "
                                 "\"chmod go-w\" on it makes it private.")
                      .arg(named, ModeText(info.st_mode));
    if (!problem.isEmpty()) {
        ::close(fd);
        return LumarcFolder(path, -1, problem);
    }
    return LumarcFolder(path, fd, QString());
}

QString LumarcFolder::FilePath(QByteArrayView name) const
{
    return m_path + u'/' + QFile::decodeName(name.toByteArray());
}

// Three results are possible: not found without an error (also for a folder that is not usable),
// found with an error, or found with the bytes. A name that is not plain gives an error without
// found.
OwnFileRead LumarcFolder::ReadStart(QByteArrayView name, qint64 maxBytes) const
{
    OwnFileRead result;
    if (!Usable())
        return result;
    if (!IsPlainName(name)) {
        result.error = QStringLiteral("It is no name of a file of Lumarc's own.");
        return result;
    }
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe; the type check
    // below then refuses it.
    const int fd = OpenFile(m_fd, name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return result;
        result.found = true;
        // A socket cannot be opened at all; it is no file either.
        struct stat info {};
        // This second look only chooses the wording; the open has already failed.
        const bool there = ::fstatat(m_fd, name.toByteArray().constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (error == ELOOP || (there && S_ISLNK(info.st_mode)))
            result.error = QStringLiteral("It is a link, which Lumarc does not follow.");
        else if (there && !S_ISREG(info.st_mode))
            result.error = QStringLiteral("It is not a regular file.");
        else
            result.error = Reason(error);
        return result;
    }
    result.found = true;
    struct stat info {};
    // Type and owner come from the descriptor, so they describe the very file that is read, even
    // if the name has since passed to another.
    if (::fstat(fd, &info) != 0)
        result.error = Reason(errno);
    else if (!S_ISREG(info.st_mode))
        result.error = QStringLiteral("It is not a regular file.");
    else if (const QString other = NotOwn(info); !other.isEmpty())
        result.error = QStringLiteral("It is not Lumarc's: %1.").arg(other);
    if (!result.error.isEmpty()) {
        ::close(fd);
        return result;
    }
    try {
        // The buffer takes the smaller of the file's size at the check and maxBytes, so bytes
        // appended later are not read beyond that. With maxBytes 0 it is empty and nothing is
        // read.
        QByteArray bytes(qsizetype(std::min<qint64>(info.st_size, maxBytes)), Qt::Uninitialized);
        qsizetype used = 0;
        while (used < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                result.error = Reason(errno);
                break;
            }
            // The file became shorter after its size was taken; the truncate below cuts off the
            // part of the buffer that was never filled.
            if (got == 0)
                break;
            used += got;
        }
        bytes.truncate(used);
        if (result.error.isEmpty())
            result.bytes = std::move(bytes);
    } catch (const std::bad_alloc&) {
        result.error = NotEnoughMemory();
    }
    ::close(fd);
    return result;
}

OwnFileRead LumarcFolder::Read(QByteArrayView name, qint64 maxBytes) const
{
    // One more byte than allowed tells a file that is too large.
    OwnFileRead result = ReadStart(name, maxBytes + 1);
    // With a limit of 100, up to 101 bytes are asked for: 100 or fewer pass, 101 mean too large
    // and are dropped.
    if (result.error.isEmpty() && result.bytes.size() > maxBytes) {
        result.bytes.clear();
        result.error = TooLargeToRead(maxBytes);
    }
    return result;
}

bool LumarcFolder::Has(QByteArrayView name) const
{
    // Zero bytes are asked for, so the open and the checks run but no content is read. A file that
    // cannot be opened counts as not there.
    const OwnFileRead read = ReadStart(name, 0);
    return read.found && read.error.isEmpty();
}

QString LumarcFolder::Save(QByteArrayView name, QByteArrayView bytes, FolderSync sync) const
{
    if (!Usable())
        return m_problem.isEmpty() ? QStringLiteral("Its folder %1 is not there.").arg(Quoted(m_path)) : m_problem;
    if (!IsPlainName(name))
        return QStringLiteral("It is no name of a file of Lumarc's own.");

    // What saves of this name cut short left behind.
    const QByteArray prefix = name.toByteArray() + ".part-";
    RemoveSaveLeftovers(m_fd, prefix, ::geteuid());

    // Where the file system allows, the new file has no name until it is
    // whole, so that a process killed meanwhile leaves nothing behind.
    int fd = OpenFile(m_fd, ".", O_TMPFILE | O_WRONLY);
    const bool anonymous = fd >= 0;
    QByteArray partial;
    // Reached when no nameless file could be had. O_EXCL refuses a name already taken, and only
    // that failure is tried again with another name, at most 16 times.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        partial = SaveLeftoverName(prefix);
        fd = OpenFile(m_fd, partial, O_WRONLY | O_CREAT | O_EXCL);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Reason(errno);
    // Sets the mode outright, as the umask may have taken bits from the one given at creation.
    int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    if (error == 0)
        error = WriteAll(fd, bytes.data(), bytes.size());
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete contents.
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    if (error == 0 && anonymous) {
        // Following the /proc entry gives the nameless file a name. linkat does not replace an
        // existing file, so it gets a partial name first and the rename below puts it over the
        // target. Starting with EEXIST lets the loop run its first round.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        error = EEXIST;
        for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
            partial = SaveLeftoverName(prefix);
            error = ::linkat(AT_FDCWD, self.constData(), m_fd, partial.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        }
    }
    // After a failed linkat, partial still holds the name that was tried, which may be someone
    // else's file. Only a name this call really created may be removed below.
    const bool hasName = !partial.isEmpty() && (!anonymous || error == 0);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    const QByteArray target = name.toByteArray();
    // The rename swaps old for new in one step, so a reader finds either the former file or the
    // whole new one.
    if (error == 0 && ::renameat(m_fd, partial.constData(), m_fd, target.constData()) != 0)
        error = errno;
    if (error != 0) {
        if (hasName)
            ::unlinkat(m_fd, partial.constData(), 0);
        return Reason(error);
    }
    if (sync == FolderSync::Later)
        return QString();
    // An error from here on does not mean the old file is still there: the rename is done, and
    // only its reaching the disk is in doubt.
    if (const int synced = SyncFolderFd(m_fd); synced != 0)
        return Reason(synced);
    return QString();
}

QString LumarcFolder::Link(const QByteArray& path, QByteArrayView name) const
{
    if (!Usable())
        return m_problem.isEmpty() ? QStringLiteral("Its folder %1 is not there.").arg(Quoted(m_path)) : m_problem;
    if (!IsPlainName(name))
        return QStringLiteral("It is no name of a file of Lumarc's own.");
    const QByteArray target = name.toByteArray();
    // Unlike Save, this does not replace: a name already taken gives EEXIST. Flag 0 leaves a link
    // at path unfollowed.
    if (::linkat(AT_FDCWD, path.constData(), m_fd, target.constData(), 0) != 0)
        return Reason(errno);
    return QString();
}

QString LumarcFolder::SyncFolder() const
{
    // For a folder that is simply not there this text is empty, which reads as success; Save gives
    // a sentence in that case.
    if (!Usable())
        return m_problem;
    if (const int synced = SyncFolderFd(m_fd); synced != 0)
        return Reason(synced);
    return QString();
}

FileStamp LumarcFolder::Stamp(QByteArrayView name) const
{
    struct stat info {};
    // Any failure gives the default stamp. Something other than a regular file still gets a full
    // one, with regular false.
    if (!Usable() || !IsPlainName(name)
        || ::fstatat(m_fd, name.toByteArray().constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return FileStamp();
    FileStamp stamp;
    stamp.exists = true;
    stamp.regular = S_ISREG(info.st_mode);
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    // Seconds and nanoseconds join in one number: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

dev_t LumarcFolder::Device() const
{
    struct stat info {};
    return Usable() && ::fstat(m_fd, &info) == 0 ? info.st_dev : dev_t(0);
}

QList<QByteArray> LumarcFolder::Names(QByteArrayView prefix) const
{
    QList<QByteArray> names;
    if (!Usable())
        return names;
    // closedir closes the descriptor it was given, so it gets a duplicate and m_fd stays open. The
    // duplicate shares its reading position with m_fd, hence the rewind: without it a second
    // listing would start where the last one ended.
    const int listed = ::dup(m_fd);
    if (listed < 0)
        return names;
    DIR* folder = ::fdopendir(listed);
    if (!folder) {
        ::close(listed);
        return names;
    }
    ::rewinddir(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArrayView entryName(entry->d_name);
        // The name check drops "." and "..", which an empty prefix would let in. The names are
        // copied, as the entry may be overwritten by the next readdir, and keep the order the
        // system gives.
        if (entryName.startsWith(prefix) && IsPlainName(entryName))
            names.append(entryName.toByteArray());
    }
    ::closedir(folder);
    return names;
}

QString LumarcFolder::Remove(QByteArrayView name, FolderSync sync) const
{
    if (!Usable() || !IsPlainName(name))
        return QString();
    const QByteArray target = name.toByteArray();
    // A missing file counts as removed and needs no folder sync. Without AT_REMOVEDIR a folder of
    // that name is not removed but gives an error.
    if (::unlinkat(m_fd, target.constData(), 0) != 0)
        return errno == ENOENT ? QString() : Reason(errno);
    if (sync == FolderSync::Later)
        return QString();
    if (const int synced = SyncFolderFd(m_fd); synced != 0)
        return Reason(synced);
    return QString();
}

} // namespace lumarc
