#pragma once
// Why a start of the emulator failed: worked out before the start from the
// files that it names, after a failed start from the same files, and from how
// a started program ended.
#include <QString>

namespace lumarc {

enum class LaunchFailureCause {
    Unknown,                 // the files give no reason
    EmulatorMissing,         // no file KAVRO.EXE in the emulator directory
    EmulatorNotExecutable,   // KAVRO.EXE is there but not executable
    DosProgramWithoutRunner, // KAVRO.EXE is a DOS or Windows program and no runner is set
    RunnerMissing,           // the runner's program is not found
    RunnerNotExecutable,     // the runner's program is there but not executable
};

// Whether the file is a program this system starts itself: an ELF image, or
// a script beginning with "#!". Anything else (a DOS or Windows program, "MZ"
// or a bare .COM image, or no file) is not.
bool IsNativeProgram(const QString& path);

// emulatorPath: the path of KAVRO.EXE; runner and searchPath as for
// BuildLaunchCommand. With a runner its program is judged first, then
// whether KAVRO.EXE is there (the runner needs it); without one, KAVRO.EXE
// itself.
LaunchFailureCause FindLaunchFailureCause(const QString& emulatorPath, const QString& runner,
                                          const QString& searchPath);

// The causes that no start can get past: a missing KAVRO.EXE or a missing
// runner program. Run reports them without starting anything.
bool BlocksStart(LaunchFailureCause cause);

// How a started program ended.
struct ProcessEnd {
    enum Kind {
        Exited,    // it ended with the exit status in code
        Signalled, // it was ended by the signal numbered in code
    };
    Kind kind = Exited;
    int code = 0;
    QString lastErrorLine; // the last non-empty line it wrote to its error output
    bool operator==(const ProcessEnd&) const = default;
};

// Whether the end is a failure: a non-zero exit status or a signal.
bool IsFailedEnd(const ProcessEnd& end);

// The line below "Execution failed!" for a failed end: the program, its
// exit status or signal, and the last line of its error output when it wrote
// one, e.g. "\"/usr/bin/dosbox\" ended with exit status 127: dosbox: not found".
QString ProcessEndText(const QString& program, const ProcessEnd& end);

// The last non-empty line of the bytes, decoded as UTF-8 with its line end
// and surrounding blanks removed.
QString LastLine(const QByteArray& output);

} // namespace lumarc
