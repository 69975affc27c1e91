/*
 * Names the reason a start fails from two kinds of evidence: the files on disk, and the way a
 * started process ended. FindLaunchFailureCause tests the files in a fixed order and answers with
 * the first problem met, so the order decides what is reported. The remaining functions classify a
 * cause or an end and turn it into text.
 */
#include "core/LaunchFailure.h"

#include "core/LaunchCommand.h"

#include <QFile>
#include <QFileInfo>

namespace lumarc {

bool IsNativeProgram(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    // The literal is split because "\x7fE" would be read as one longer hex escape. A script needs
    // only its first two bytes to match, so a file shorter than four bytes can still pass.
    return head
        == "\x7f"
           "ELF"
        || head.startsWith("#!");
}

LaunchFailureCause FindLaunchFailureCause(const QString& emulatorPath, const QString& runner, const QString& searchPath)
{
    const QFileInfo emulator(emulatorPath);
    const QStringList runnerWords = SplitCommandWords(runner);
    if (!runnerWords.isEmpty()) {
        const QString program = FindProgram(runnerWords.front(), searchPath);
        const QFileInfo info(program);
        if (program.isEmpty() || !info.isFile())
            return LaunchFailureCause::RunnerMissing;
        if (!info.isExecutable())
            return LaunchFailureCause::RunnerNotExecutable;
        if (!emulator.isFile())
            return LaunchFailureCause::EmulatorMissing;
        return LaunchFailureCause::Unknown;
    }
    // IsNativeProgram also answers false for a file it cannot open, so without this earlier test a
    // missing emulator would be reported as a DOS program.
    if (!emulator.isFile())
        return LaunchFailureCause::EmulatorMissing;
    // Before the executable bit: a DOS program needs a runner either way.
    if (!IsNativeProgram(emulatorPath))
        return LaunchFailureCause::DosProgramWithoutRunner;
    if (!emulator.isExecutable())
        return LaunchFailureCause::EmulatorNotExecutable;
    return LaunchFailureCause::Unknown;
}

bool BlocksStart(LaunchFailureCause cause)
{
    return cause == LaunchFailureCause::EmulatorMissing || cause == LaunchFailureCause::RunnerMissing;
}

bool IsFailedEnd(const ProcessEnd& end)
{
    return end.kind == ProcessEnd::Signalled || (end.kind == ProcessEnd::Exited && end.code != 0);
}

QString ProcessEndText(const QString& program, const ProcessEnd& end)
{
    QString text = end.kind == ProcessEnd::Signalled
        ? QStringLiteral("\"%1\" was ended by signal %2").arg(program).arg(end.code)
        : QStringLiteral("\"%1\" ended with exit status %2").arg(program).arg(end.code);
    if (!end.lastErrorLine.isEmpty())
        text += QStringLiteral(": ") + end.lastErrorLine;
    else
        text += u'.';
    return text;
}

QString LastLine(const QByteArray& output)
{
    qsizetype end = output.size();
    // Walks backwards: for "a\nb\n" the first pass sees the empty piece after the last line feed,
    // the second finds "b". With no line feed left, start is 0 and end becomes -1, which stops the
    // loop.
    while (end > 0) {
        const qsizetype start = output.lastIndexOf('\n', end - 1) + 1;
        const QByteArray line = output.mid(start, end - start).trimmed();
        if (!line.isEmpty())
            return QString::fromUtf8(line);
        end = start - 1;
    }
    return QString();
}

} // namespace lumarc
