#pragma once
// Why a start of the emulator failed, worked out afterwards from the files
// that the start named: the process start itself reports only success or
// failure.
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

// Whether the file begins with "MZ", as DOS and Windows programs do.
bool IsDosProgram(const QString& path);

// emulatorPath: the path of KAVRO.EXE; runner and searchPath as for
// BuildLaunchCommand. With a runner only the runner's program is judged
// (KAVRO.EXE is its argument, not started by Lumarc); without one, KAVRO.EXE.
LaunchFailureCause FindLaunchFailureCause(const QString& emulatorPath, const QString& runner,
                                          const QString& searchPath);

} // namespace lumarc
