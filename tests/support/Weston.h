#pragma once
// Tests that need a real Wayland compositor: each starts a headless weston of
// its own, on a socket in a private runtime directory, and runs the
// application on it with Qt's wayland platform (the title bar drawn by Qt).
#include <functional>

namespace lumarc::test {

// The longest any step waits: the compositor's socket, an answer to a request.
inline constexpr int kWaylandWaitMs = 10000;

// The main() of such a test: checks that weston and Qt's wayland platform
// are installed, starts the compositor, creates the application on it, and
// answers what runTests (the test's qExec) answers; 1 when the compositor
// cannot be had. The compositor ends with the function, and with the process
// should that be killed first.
int RunOnOwnWeston(int argc, char** argv, const std::function<int()>& runTests);

} // namespace lumarc::test
