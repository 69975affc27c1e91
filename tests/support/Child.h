#pragma once
// A piece of a test run in a forked child: what it does there (a save that
// may be killed, a change of user) leaves the test's own process as it was.
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace lumarc::test {

// Runs body in a forked child and answers its exit code, or minus the signal
// that killed it; a body that throws ends the child with `thrown`.
inline int InChild(const std::function<int()>& body, int thrown)
{
    const pid_t pid = fork();
    if (pid == 0) {
        int code = thrown;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

} // namespace lumarc::test
