#pragma once
// Why a start of the emulator failed: worked out before the start from the
// files that it names, after a failed start from the same files, and from how
// a started program ended.
#include "core/RunLog.h"

#include <QString>

namespace lumarc {

enum class LaunchFailureCause {
    Unknown,                 // the files give no reason
    EmulatorMissing,         // no file KAVRO.EXE in the emulator directory
    EmulatorNotExecutable,   // KAVRO.EXE is there but not executable
    DosProgramWithoutRunner, // KAVRO.EXE is a DOS or Windows program and no runner is set
    RunnerMissing,           // the runner's program is not found
    RunnerNotExecutable,     // the runner's program is there but not executable
    // The runner does not suit KAVRO.EXE (see ProgramFormatOf, RunnerKindOf):
    NotDosProgramForDosBox,   // DOSBox, and KAVRO.EXE has no "MZ" at its start
    WindowsProgramForDosBox,  // DOSBox, and KAVRO.EXE is a Windows program
    NotWindowsProgramForWine, // Wine, and KAVRO.EXE has no "MZ" at its start
    DosProgramForWine,        // Wine, and KAVRO.EXE is a DOS program
};

// What a program file is, from its first bytes.
enum class ProgramFormat {
    Unreadable, // no regular file, or it cannot be read
    Native,     // an ELF image or a script beginning with "#!": this system starts it
    Dos,        // "MZ" (or "ZM") at its start and no Windows header
    Windows,    // "MZ" and the header it points to is "PE\0\0" or "NE"
    Other,      // anything else: a bare .COM image, data, text
};
// Reads at most the first 64 bytes and the 4 that offset 0x3C points to.
// Never opens anything but a regular file.
ProgramFormat ProgramFormatOf(const QString& path);

// emulatorPath: the path of KAVRO.EXE; runner and searchPath as for
// BuildLaunchCommand. With a runner its program is judged first, then
// whether KAVRO.EXE is there (the runner needs it), then whether a DOSBox or
// Wine runner suits it (RunnerKindOf; other runners are not judged); without
// one, KAVRO.EXE itself.
LaunchFailureCause FindLaunchFailureCause(const QString& emulatorPath, const QString& runner,
                                          const QString& searchPath);

// The causes where a DOSBox or Wine runner does not suit KAVRO.EXE.
bool IsRunnerMismatch(LaunchFailureCause cause);

// The causes that no start can get past: a missing KAVRO.EXE, a missing
// runner program, or a runner that does not suit KAVRO.EXE. Run reports them
// without starting anything.
bool BlocksStart(LaunchFailureCause cause);

// The line below "Execution failed!" that names the cause, e.g. "KAVRO.EXE
// in '/home/me/kavro' is not a DOS program; DOSBox cannot run it."; empty
// for Unknown.
QString LaunchFailureText(LaunchFailureCause cause, const QString& emulatorPath, const QString& runner);

// How a started program ended.
struct ProcessEnd {
    enum Kind {
        Exited,    // it ended with the exit status in code
        Signalled, // it was ended by the signal numbered in code
    };
    Kind kind = Exited;
    int code = 0;
    QString lastErrorLine; // the last non-empty line it wrote to its error output
    RunRecord run = {};    // the run as the run log keeps it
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
