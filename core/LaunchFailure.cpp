#include "core/LaunchFailure.h"

#include "core/LaunchCommand.h"

#include <QFile>
#include <QFileInfo>

namespace lumarc {

bool IsDosProgram(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "MZ";
}

LaunchFailureCause FindLaunchFailureCause(const QString& emulatorPath, const QString& runner, const QString& searchPath)
{
    const QStringList runnerWords = SplitCommandWords(runner);
    if (!runnerWords.isEmpty()) {
        const QString program = FindProgram(runnerWords.front(), searchPath);
        const QFileInfo info(program);
        if (program.isEmpty() || !info.isFile())
            return LaunchFailureCause::RunnerMissing;
        if (!info.isExecutable())
            return LaunchFailureCause::RunnerNotExecutable;
        return LaunchFailureCause::Unknown;
    }
    const QFileInfo info(emulatorPath);
    if (!info.isFile())
        return LaunchFailureCause::EmulatorMissing;
    // Before the executable bit: a DOS program needs a runner either way.
    if (IsDosProgram(emulatorPath))
        return LaunchFailureCause::DosProgramWithoutRunner;
    if (!info.isExecutable())
        return LaunchFailureCause::EmulatorNotExecutable;
    return LaunchFailureCause::Unknown;
}

} // namespace lumarc
