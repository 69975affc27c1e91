// Fails one chosen I/O call, the way a full or failing disk does. Loaded into
// a test process with LD_PRELOAD; it does nothing until the test arms it, and
// then fails the Nth call of one kind with the error given, once.
//
//   kind 0: write, pwrite     kind 2: rename
//   kind 1: fsync, fdatasync  kind 3: close (the descriptor is closed anyway,
//                                             as Linux does)
#include <cerrno>
#include <dlfcn.h>
#include <sys/types.h>

namespace {

enum Kind { kWrite = 0, kSync = 1, kRename = 2, kClose = 3 };

int g_kind = -1;
long g_countdown = 0;
int g_error = 0;
int g_fired = 0;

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

} // namespace

extern "C" {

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
