// Fails one chosen I/O call, the way a full or failing disk does. Loaded into
// a test process with LD_PRELOAD; it does nothing until the test arms it, and
// then fails the Nth call of one kind with the error given, once.
//
//   kind 0: write, pwrite     kind 2: rename, renameat
//   kind 1: fsync, fdatasync  kind 3: close (the descriptor is closed anyway,
//                                             as Linux does)
//   kind 4: open/openat with O_TMPFILE     kind 6: ftruncate
//   kind 5: linkat                         kind 7: fallocate
//   kind 8: fchown
//
// Apart from that, the test may lock a folder: every new file in it (O_CREAT
// or O_TMPFILE) is then refused with EACCES, as in a folder the user may not
// write, also for root.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/types.h>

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
};

int g_kind = -1;
long g_countdown = 0;
int g_error = 0;
int g_fired = 0;
std::string g_locked; // a folder in which no file may be made, or empty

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
    if (Refuse(path, flags) != 0)
        return -1;
    return real(path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...)
{
    static const auto real = Next<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    if (Refuse(path, flags) != 0)
        return -1;
    return real(path, flags, mode);
}

__attribute__((visibility("default"))) int openat(int dirfd, const char* path, int flags, ...)
{
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    if (Refuse(path, flags) != 0)
        return -1;
    return real(dirfd, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int dirfd, const char* path, int flags, ...)
{
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    if (Refuse(path, flags) != 0)
        return -1;
    return real(dirfd, path, flags, mode);
}

__attribute__((visibility("default"))) int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (FailNow(kLink)) {
        errno = g_error;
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
    if (FailNow(kWrite)) {
        errno = g_error;
        return -1;
    }
    return real(fd, data, size);
}

__attribute__((visibility("default"))) ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (FailNow(kWrite)) {
        errno = g_error;
        return -1;
    }
    return real(fd, data, size, offset);
}

__attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    if (FailNow(kWrite)) {
        errno = g_error;
        return -1;
    }
    return real(fd, data, size, offset);
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    static const auto real = Next<int (*)(int)>("fsync");
    if (FailNow(kSync)) {
        errno = g_error;
        return -1;
    }
    return real(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    static const auto real = Next<int (*)(int)>("fdatasync");
    if (FailNow(kSync)) {
        errno = g_error;
        return -1;
    }
    return real(fd);
}

__attribute__((visibility("default"))) int rename(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    if (FailNow(kRename)) {
        errno = g_error;
        return -1;
    }
    return real(from, to);
}

__attribute__((visibility("default"))) int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    if (FailNow(kRename)) {
        errno = g_error;
        return -1;
    }
    return real(fromDir, from, toDir, to);
}

__attribute__((visibility("default"))) int close(int fd)
{
    static const auto real = Next<int (*)(int)>("close");
    const int result = real(fd);
    if (FailNow(kClose)) {
        errno = g_error;
        return -1;
    }
    return result;
}

} // extern "C"
