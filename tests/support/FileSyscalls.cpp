/*
 * The parent steps a forked child from one system call stop to the next and tallies the calls by
 * name. Two marker calls around body bound the stretch that counts, so the set-up before it and
 * the exit after it stay out. KindOf() sorts a call at its entry; the result of an open, seen at
 * its exit, joins the set of descriptors against which later calls are checked. The tally is
 * answered only when both markers were seen.
 */
#include "support/FileSyscalls.h"

#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumarc::test {

namespace {

// The child marks where body begins and ends with a call it makes nowhere else.
constexpr long kMarker = SYS_getppid;

// Open is counted and its result followed; PathStat is counted as it stands; OnDescriptor is
// counted only when the call's first argument is in the set of followed descriptors; Other is
// ignored.
enum class Kind { Other, Open, PathStat, OnDescriptor };

// Variants share one name, so stat, lstat and a statx on a path all add to "stat". A call number
// not listed leaves `name` empty and gives Other.
Kind KindOf(long nr, const std::uint64_t* args, QString& name)
{
    switch (nr) {
    case SYS_open:
        name = QStringLiteral("open");
        return Kind::Open;
    case SYS_openat:
        name = QStringLiteral("openat");
        return Kind::Open;
    case SYS_stat:
    case SYS_lstat:
        name = QStringLiteral("stat");
        return Kind::PathStat;
    // The flags are the fourth argument of newfstatat but the third of statx, hence the two
    // indexes.
    case SYS_newfstatat:
    case SYS_statx:
        // On a descriptor alone (an empty path), or on a path.
        if ((nr == SYS_newfstatat ? args[3] : args[2]) & AT_EMPTY_PATH) {
            name = QStringLiteral("fstat");
            return Kind::OnDescriptor;
        }
        name = QStringLiteral("stat");
        return Kind::PathStat;
    case SYS_fstat:
        name = QStringLiteral("fstat");
        return Kind::OnDescriptor;
    case SYS_read:
        name = QStringLiteral("read");
        return Kind::OnDescriptor;
    case SYS_pread64:
        name = QStringLiteral("pread64");
        return Kind::OnDescriptor;
    case SYS_readv:
        name = QStringLiteral("readv");
        return Kind::OnDescriptor;
    case SYS_preadv:
        name = QStringLiteral("preadv");
        return Kind::OnDescriptor;
    case SYS_lseek:
        name = QStringLiteral("lseek");
        return Kind::OnDescriptor;
    case SYS_fcntl:
        name = QStringLiteral("fcntl");
        return Kind::OnDescriptor;
    case SYS_ioctl:
        name = QStringLiteral("ioctl");
        return Kind::OnDescriptor;
    case SYS_mmap:
        name = QStringLiteral("mmap");
        return args[4] == std::uint64_t(-1) ? Kind::Other : Kind::OnDescriptor;
    case SYS_close:
        name = QStringLiteral("close");
        return Kind::OnDescriptor;
    case SYS_getdents64:
        name = QStringLiteral("getdents64");
        return Kind::OnDescriptor;
    }
    return Kind::Other;
}

} // namespace

std::optional<QMap<QString, int>> FileSyscallsOf(const std::function<void()>& body, QString* why)
{
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        // A child that cannot be traced exits instead of stopping, which the parent's first wait
        // tells apart.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(2);
        // Holds the child until the parent has set its trace options; without the stop, the first
        // marker could pass unseen.
        raise(SIGSTOP);
        syscall(kMarker);
        body();
        syscall(kMarker);
        // _exit() skips the exit handlers and buffered output that the child inherited from the
        // test.
        _exit(0);
    }
    // Kills the child and then reaps it, so that giving up halfway leaves neither a stopped
    // process nor a zombie.
    const auto fail = [&](const char* what) -> std::optional<QMap<QString, int>> {
        if (why)
            *why = QString::fromLatin1(what);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return std::nullopt;
    };
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        if (why)
            *why = QStringLiteral("the child could not be traced");
        return std::nullopt;
    }
    // TRACESYSGOOD adds 0x80 to the signal of a system call stop, which sets it apart from a real
    // SIGTRAP; EXITKILL ends the child should the test die first.
    if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
        return fail("ptrace options refused");

    QMap<QString, int> counts;
    QSet<std::uint64_t> descriptors; // opened by the counted opens
    int markers = 0;
    bool openPending = false;
    int signal = 0;
    for (;;) {
        // The first pass sends signal 0, which drops the SIGSTOP the child raised; later passes
        // deliver the signal saved below, if there was one.
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(long(signal))) != 0)
            return fail("ptrace refused to go on");
        signal = 0;
        if (waitpid(pid, &status, 0) != pid)
            return fail("the child was lost");
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        if (!WIFSTOPPED(status))
            continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status); // a signal for the child: passed on
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0)
            return fail("no system call information");
        if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
            // A failed open was already counted at its entry, but its negative result is no
            // descriptor to follow. An open that answers 5 makes a later read on 5 count.
            if (openPending && info.exit.rval >= 0)
                descriptors.insert(std::uint64_t(info.exit.rval));
            openPending = false;
            continue;
        }
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        const long nr = long(info.entry.nr);
        if (nr == kMarker) {
            ++markers;
            continue;
        }
        // Before the first marker the count is 0, within body it is 1, and after the second marker
        // it is 2.
        if (markers != 1)
            continue;
        QString name;
        switch (KindOf(nr, info.entry.args, name)) {
        case Kind::Other:
            break;
        case Kind::Open:
            ++counts[name];
            openPending = true;
            break;
        case Kind::PathStat:
            ++counts[name];
            break;
        case Kind::OnDescriptor:
            if (descriptors.contains(info.entry.args[0])) {
                ++counts[name];
                // The number is forgotten at close, because the kernel may give it next to
                // something that no counted open made.
                if (nr == SYS_close)
                    descriptors.remove(info.entry.args[0]);
            }
            break;
        }
    }
    if (markers != 2) {
        if (why)
            *why = QStringLiteral("the child ended before its second mark");
        return std::nullopt;
    }
    return counts;
}

} // namespace lumarc::test
