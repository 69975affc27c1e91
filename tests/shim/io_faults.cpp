// Fails one chosen I/O call, the way a full or failing disk does. Loaded into
// a test process with LD_PRELOAD; it does nothing until the test arms it, and
// then fails the Nth call of one kind with the error given, once.
//
//   kind 0: write, pwrite     kind 2: rename, renameat
//   kind 1: fsync, fdatasync  kind 3: close (the descriptor is closed anyway,
//                                             as Linux does)
//   kind 4: open/openat with O_TMPFILE     kind 6: ftruncate
//   kind 5: linkat                         kind 7: fallocate
//   kind 8: fchown                         kind 9: unlink, unlinkat
//
// With the error -9 the call is not failed: the process is killed with
// SIGKILL just before it, as by a crash at that point of the save.
//
// Apart from that, the test may lock a folder: every new file in it (O_CREAT
// or O_TMPFILE, or a new name made by linkat) is then refused with EACCES, as
// in a folder the user may not write, also for root.
//
// And it may record the calls, to check their order: while recording, each
// open, write, fsync, fdatasync, rename, linkat, unlink and close adds one
// line to the log, its fields separated by tabs:
//
//   open <fd> <path> [tmpfile|dir]   (-1 on failure)
//   write <fd>     fsync <fd>     fdatasync <fd>     close <fd>
//   rename <from> <to>     linkat <from> <to>     unlink <path>
//
// A path given relative to a folder's descriptor (openat, renameat, ...) is
// logged as the absolute path it names.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum Kind {
    kWrite = 0,
    kSync = 1,
    kRename = 2,
    kClose = 3,
    kTmpFile = 4,
    kLink = 5,
    kTruncate = 6,
    kAllocate = 7,
    kChown = 8,
    kUnlink = 9,
};

int g_kind = -1;
long g_countdown = 0;
int g_error = 0;
int g_fired = 0;
std::string g_locked; // a folder in which no file may be made, or empty

std::atomic<bool> g_recording{false};
std::mutex g_logLock;
std::string g_log;
std::string g_logCopy; // what lumarc_io_fault_log last handed out

// A path as given; a null one (which the prototypes rule out) as empty.
__attribute__((noinline)) std::string Text(const char* path) { return path ? std::string(path) : std::string(); }

void Record(const char* call, const std::string& rest)
{
    if (!g_recording)
        return;
    const std::lock_guard<std::mutex> lock(g_logLock);
    g_log.append(call).append("\t").append(rest).append("\n");
}

void RecordFd(const char* call, int fd) { Record(call, std::to_string(fd)); }

// A path given relative to a folder's descriptor, as the absolute path it
// names (the folder's path and the name), so that the log reads the same
// whichever way a file was reached.
std::string At(int dirfd, const char* path)
{
    if (!path || path[0] == '/' || dirfd == AT_FDCWD)
        return Text(path);
    char folder[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
    const ssize_t length = readlink(link.c_str(), folder, sizeof folder);
    if (length <= 0 || size_t(length) >= sizeof folder)
        return Text(path);
    const std::string base(folder, size_t(length));
    return std::strcmp(path, ".") == 0 ? base : base + "/" + path;
}

void RecordOpen(int fd, const char* path, int flags)
{
    std::string rest = std::to_string(fd) + "\t" + Text(path);
    if ((flags & O_TMPFILE) == O_TMPFILE)
        rest += "\ttmpfile";
    else if (flags & O_DIRECTORY)
        rest += "\tdir";
    Record("open", rest);
}

template <typename Function> Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool FailNow(Kind kind)
{
    if (g_kind != kind || g_fired)
        return false;
    if (--g_countdown > 0)
        return false;
    g_fired = 1;
    if (g_error == -9)
        raise(SIGKILL);
    return true;
}

// The folder a path names a file in (the path itself for O_TMPFILE).
std::string FolderOf(const char* path, int flags)
{
    std::string folder(path ? path : "");
    if ((flags & O_TMPFILE) == O_TMPFILE)
        return folder;
    const std::string::size_type slash = folder.rfind('/');
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

// Whether an open is refused: -1 with errno set, or 0 to go on.
int Refuse(const char* path, int flags)
{
    const bool tmpFile = (flags & O_TMPFILE) == O_TMPFILE;
    if (tmpFile && FailNow(kTmpFile)) {
        errno = g_error;
        return -1;
    }
    if ((tmpFile || (flags & O_CREAT)) && !g_locked.empty() && FolderOf(path, flags) == g_locked) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

mode_t ModeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void lumarc_io_fault_lock_folder(const char* folder)
{
    g_locked = folder ? folder : "";
}

__attribute__((visibility("default"))) int open(const char* path, int flags, ...)
{
    static const auto real = Next<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    if (Refuse(path, flags) != 0) {
        RecordOpen(-1, path, flags);
        return -1;
    }
    const int fd = real(path, flags, mode);
    RecordOpen(fd, path, flags);
    return fd;
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...)
{
    static const auto real = Next<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    if (Refuse(path, flags) != 0) {
        RecordOpen(-1, path, flags);
        return -1;
    }
    const int fd = real(path, flags, mode);
    RecordOpen(fd, path, flags);
    return fd;
}

__attribute__((visibility("default"))) int openat(int dirfd, const char* path, int flags, ...)
{
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    const std::string named = At(dirfd, path);
    if (Refuse(named.c_str(), flags) != 0) {
        RecordOpen(-1, named.c_str(), flags);
        return -1;
    }
    const int fd = real(dirfd, path, flags, mode);
    RecordOpen(fd, At(dirfd, path).c_str(), flags);
    return fd;
}

__attribute__((visibility("default"))) int openat64(int dirfd, const char* path, int flags, ...)
{
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    const std::string named = At(dirfd, path);
    if (Refuse(named.c_str(), flags) != 0) {
        RecordOpen(-1, named.c_str(), flags);
        return -1;
    }
    const int fd = real(dirfd, path, flags, mode);
    RecordOpen(fd, At(dirfd, path).c_str(), flags);
    return fd;
}

__attribute__((visibility("default"))) int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    const std::string named = At(toDir, to);
    Record("linkat", At(fromDir, from) + "\t" + named);
    if (FailNow(kLink)) {
        errno = g_error;
        return -1;
    }
    if (!g_locked.empty() && FolderOf(named.c_str(), 0) == g_locked) {
        errno = EACCES;
        return -1;
    }
    return real(fromDir, from, toDir, to, flags);
}

__attribute__((visibility("default"))) int ftruncate(int fd, off_t length)
{
    static const auto real = Next<int (*)(int, off_t)>("ftruncate");
    if (FailNow(kTruncate)) {
        errno = g_error;
        return -1;
    }
    return real(fd, length);
}

__attribute__((visibility("default"))) int ftruncate64(int fd, off_t length)
{
    static const auto real = Next<int (*)(int, off_t)>("ftruncate64");
    if (FailNow(kTruncate)) {
        errno = g_error;
        return -1;
    }
    return real(fd, length);
}

__attribute__((visibility("default"))) int fallocate(int fd, int mode, off_t offset, off_t length)
{
    static const auto real = Next<int (*)(int, int, off_t, off_t)>("fallocate");
    if (FailNow(kAllocate)) {
        errno = g_error;
        return -1;
    }
    return real(fd, mode, offset, length);
}

__attribute__((visibility("default"))) int fallocate64(int fd, int mode, off_t offset, off_t length)
{
    static const auto real = Next<int (*)(int, int, off_t, off_t)>("fallocate64");
    if (FailNow(kAllocate)) {
        errno = g_error;
        return -1;
    }
    return real(fd, mode, offset, length);
}

__attribute__((visibility("default"))) int fchown(int fd, uid_t owner, gid_t group)
{
    static const auto real = Next<int (*)(int, uid_t, gid_t)>("fchown");
    if (FailNow(kChown)) {
        errno = g_error;
        return -1;
    }
    return real(fd, owner, group);
}

__attribute__((visibility("default"))) void lumarc_io_fault_arm(int kind, long nth, int error)
{
    g_kind = kind;
    g_countdown = nth;
    g_error = error;
    g_fired = 0;
}

__attribute__((visibility("default"))) int lumarc_io_fault_fired() { return g_fired; }

__attribute__((visibility("default"))) ssize_t write(int fd, const void* data, size_t size)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    RecordFd("write", fd);
    if (FailNow(kWrite)) {
        errno = g_error;
        return -1;
    }
    return real(fd, data, size);
}

__attribute__((visibility("default"))) ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    RecordFd("write", fd);
    if (FailNow(kWrite)) {
        errno = g_error;
        return -1;
    }
    return real(fd, data, size, offset);
}

__attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    RecordFd("write", fd);
    if (FailNow(kWrite)) {
        errno = g_error;
        return -1;
    }
    return real(fd, data, size, offset);
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    static const auto real = Next<int (*)(int)>("fsync");
    RecordFd("fsync", fd);
    if (FailNow(kSync)) {
        errno = g_error;
        return -1;
    }
    return real(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    static const auto real = Next<int (*)(int)>("fdatasync");
    RecordFd("fdatasync", fd);
    if (FailNow(kSync)) {
        errno = g_error;
        return -1;
    }
    return real(fd);
}

__attribute__((visibility("default"))) int rename(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    Record("rename", Text(from) + "\t" + Text(to));
    if (FailNow(kRename)) {
        errno = g_error;
        return -1;
    }
    return real(from, to);
}

__attribute__((visibility("default"))) int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    Record("rename", At(fromDir, from) + "\t" + At(toDir, to));
    if (FailNow(kRename)) {
        errno = g_error;
        return -1;
    }
    return real(fromDir, from, toDir, to);
}

__attribute__((visibility("default"))) int close(int fd)
{
    static const auto real = Next<int (*)(int)>("close");
    RecordFd("close", fd);
    const int result = real(fd);
    if (FailNow(kClose)) {
        errno = g_error;
        return -1;
    }
    return result;
}

__attribute__((visibility("default"))) int unlink(const char* path)
{
    static const auto real = Next<int (*)(const char*)>("unlink");
    Record("unlink", Text(path));
    if (FailNow(kUnlink)) {
        errno = g_error;
        return -1;
    }
    return real(path);
}

__attribute__((visibility("default"))) int unlinkat(int dirfd, const char* path, int flags)
{
    static const auto real = Next<int (*)(int, const char*, int)>("unlinkat");
    Record("unlink", At(dirfd, path));
    if (FailNow(kUnlink)) {
        errno = g_error;
        return -1;
    }
    return real(dirfd, path, flags);
}

// Starts a new log (on) or stops recording (off).
__attribute__((visibility("default"))) void lumarc_io_fault_record(int on)
{
    const std::lock_guard<std::mutex> lock(g_logLock);
    if (on)
        g_log.clear();
    g_recording = on != 0;
}

// The log so far; valid until the next call.
__attribute__((visibility("default"))) const char* lumarc_io_fault_log()
{
    const std::lock_guard<std::mutex> lock(g_logLock);
    g_logCopy = g_log;
    return g_logCopy.c_str();
}

} // extern "C"
