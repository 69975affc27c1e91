#pragma once
// The file system calls that a piece of code makes, counted by the kernel's
// own account: the code runs in a forked child that the test traces with
// ptrace, stopping at every system call.
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace lumarc::test {

// The calls that body makes, by name: the opens ("openat"), the path-based
// stats ("stat", for newfstatat, stat and statx on a path), and the calls on
// a file descriptor that one of those opens gave ("read", "pread64",
// "lseek", "fstat", "close", ...). Calls on other descriptors (those of the
// sanitizers' own checks) are left out. nullopt when the child cannot be
// traced (the test itself is, or ptrace is not allowed); why is in `why`.
std::optional<QMap<QString, int>> FileSyscallsOf(const std::function<void()>& body, QString* why = nullptr);

} // namespace lumarc::test
