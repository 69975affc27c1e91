#pragma once
// Tests that need a real X server: each starts an Xvfb of its own on a display
// the server picks itself, runs the application on it with the xcb platform,
// and drives it with X tools (setxkbmap, xdotool).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lumarc::test {

// The longest any step waits: the server, a tool, an event to arrive.
inline constexpr int kXWaitMs = 10000;

// The main() of such a test: checks that Xvfb, setxkbmap and xdotool are
// installed, starts the server, creates the application on it, and answers
// what runTests (the test's qExec) answers; 1 when the server cannot be had.
// The server ends with the function, and with the process should that be
// killed first.
// The screen is 640 x 480 unless told ("WIDTHxHEIGHTxDEPTH").
int RunOnOwnXServer(int argc, char** argv, const std::function<int()>& runTests, const char* screen = "640x480x24");

// Runs an X tool to its end, within kXWaitMs. Whether it finished and
// succeeded; when not, the test has failed saying which and why.
// Runs a tool to its end within kXWaitMs; its standard output, or nullopt
// when it did not finish or failed (then `error` says why).
std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments, QString& error);
bool RunXTool(const QString& program, const QStringList& arguments);

} // namespace lumarc::test
