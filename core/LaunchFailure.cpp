/*
 * Explains why the emulator cannot start or did not, and puts the reason in words for the user.
 * FindLaunchFailureCause looks at the files on disk: ProgramFormatOf classifies the emulator by
 * its bytes, and RunnerMismatch weighs that against the kind of runner. The cause it returns can
 * then be grouped with IsRunnerMismatch or BlocksStart and worded by LaunchFailureText. A program
 * that did start takes a separate path, where IsFailedEnd and ProcessEndText work on a ProcessEnd.
 * No state is kept between calls, so an answer holds only for the files as they were at that
 * moment.
 */
#include "core/LaunchFailure.h"

#include "core/LaunchCommand.h"
#include "core/RunnerChoice.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace lumarc {

ProgramFormat ProgramFormatOf(const QString& path)
{
    // A FIFO or device would block the open or never end the read.
    if (!QFileInfo(path).isFile())
        return ProgramFormat::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ProgramFormat::Unreadable;
    // A shorter file gives a shorter head. An empty one fails each prefix test below and ends as
    // Other.
    const QByteArray head = file.read(64);
    // The literal is split because a hex escape takes in every hex digit after it, and the E of
    // ELF is one.
    if (head.startsWith("\x7f"
                        "ELF")
        || head.startsWith("#!"))
        return ProgramFormat::Native;
    if (!head.startsWith("MZ") && !head.startsWith("ZM"))
        return ProgramFormat::Other;
    // A Windows program's DOS header points at offset 0x3C to its own
    // header, past the DOS one; a DOS program has no such pointer, and
    // whatever stands there points at no "PE" or "NE".
    if (head.size() < 64)
        return ProgramFormat::Dos;
    // The size check above ensures that bytes 0x3C to 0x3F were read. Stored as 80 00 00 00 they
    // give 128 on a host of either byte order.
    const quint32 offset = qFromLittleEndian<quint32>(head.constData() + 0x3C);
    // An offset below 64 would point back into the DOS header. One past the end of the file may
    // still pass the seek, but the read then returns nothing and the result is Dos as well.
    if (offset < 64 || !file.seek(offset))
        return ProgramFormat::Dos;
    const QByteArray signature = file.read(4);
    // The explicit length keeps the two zero bytes in the comparison; a plain C string would end
    // before them.
    if (signature == QByteArrayView("PE\0\0", 4) || signature.startsWith("NE"))
        return ProgramFormat::Windows;
    return ProgramFormat::Dos;
}

namespace {

// Whether a DOSBox or Wine runner suits KAVRO.EXE; Unknown when it does, or
// when the runner is another program, which is not judged.
LaunchFailureCause RunnerMismatch(const QString& emulatorPath, const QString& runner)
{
    const RunnerChoice kind = RunnerKindOf(runner);
    if (kind != RunnerChoice::DosBox && kind != RunnerChoice::Wine)
        return LaunchFailureCause::Unknown;
    const ProgramFormat format = ProgramFormatOf(emulatorPath);
    if (format == ProgramFormat::Unreadable)
        return LaunchFailureCause::Unknown; // the start tells
    // Native and Other both count as neither, so an ELF file under Wine gives
    // NotWindowsProgramForWine.
    const bool dosOrWindows = format == ProgramFormat::Dos || format == ProgramFormat::Windows;
    if (kind == RunnerChoice::DosBox) {
        if (!dosOrWindows)
            return LaunchFailureCause::NotDosProgramForDosBox;
        if (format == ProgramFormat::Windows)
            return LaunchFailureCause::WindowsProgramForDosBox;
    } else {
        if (!dosOrWindows)
            return LaunchFailureCause::NotWindowsProgramForWine;
        if (format == ProgramFormat::Dos)
            return LaunchFailureCause::DosProgramForWine;
    }
    return LaunchFailureCause::Unknown;
}

} // namespace

// The first test that fails decides, so only one cause is reported when several apply: with both
// the runner and KAVRO.EXE missing, the answer is RunnerMissing.
LaunchFailureCause FindLaunchFailureCause(const QString& emulatorPath, const QString& runner, const QString& searchPath)
{
    const QFileInfo emulator(emulatorPath);
    const QStringList runnerWords = SplitCommandWords(runner);
    if (!runnerWords.isEmpty()) {
        const QString program = FindProgram(runnerWords.front(), searchPath);
        const QFileInfo info(program);
        // A directory usually has its executable bit set too, so isFile must be asked before
        // isExecutable.
        if (program.isEmpty() || !info.isFile())
            return LaunchFailureCause::RunnerMissing;
        if (!info.isExecutable())
            return LaunchFailureCause::RunnerNotExecutable;
        // The executable bit of KAVRO.EXE is not asked for here, since the system starts the
        // runner and not that file.
        if (!emulator.isFile())
            return LaunchFailureCause::EmulatorMissing;
        return RunnerMismatch(emulatorPath, runner);
    }
    if (!emulator.isFile())
        return LaunchFailureCause::EmulatorMissing;
    // Before the executable bit: a DOS program needs a runner either way. A
    // file that cannot be read is left to the start to judge.
    const ProgramFormat format = ProgramFormatOf(emulatorPath);
    // Other counts here too, so a file with no known signature is also reported as needing a
    // runner.
    if (format != ProgramFormat::Native && format != ProgramFormat::Unreadable)
        return LaunchFailureCause::DosProgramWithoutRunner;
    if (!emulator.isExecutable())
        return LaunchFailureCause::EmulatorNotExecutable;
    return LaunchFailureCause::Unknown;
}

bool IsRunnerMismatch(LaunchFailureCause cause)
{
    switch (cause) {
    case LaunchFailureCause::NotDosProgramForDosBox:
    case LaunchFailureCause::WindowsProgramForDosBox:
    case LaunchFailureCause::NotWindowsProgramForWine:
    case LaunchFailureCause::DosProgramForWine:
        return true;
    default:
        return false;
    }
}

// Each cause is listed and there is no default, so a compiler that checks switch coverage can
// point here when a cause is added.
bool BlocksStart(LaunchFailureCause cause)
{
    switch (cause) {
    case LaunchFailureCause::EmulatorMissing:
    case LaunchFailureCause::RunnerMissing:
    case LaunchFailureCause::NotDosProgramForDosBox:
    case LaunchFailureCause::WindowsProgramForDosBox:
    case LaunchFailureCause::NotWindowsProgramForWine:
    case LaunchFailureCause::DosProgramForWine:
        return true;
    case LaunchFailureCause::Unknown:
    case LaunchFailureCause::EmulatorNotExecutable:
    case LaunchFailureCause::DosProgramWithoutRunner:
    case LaunchFailureCause::RunnerNotExecutable:
        break;
    }
    return false;
}

QString LaunchFailureText(LaunchFailureCause cause, const QString& emulatorPath, const QString& runner)
{
    // value(0) gives an empty string when the runner has no words, where front() would need a
    // non-empty list.
    const QString runnerProgram = SplitCommandWords(runner).value(0);
    const QString folder = QFileInfo(emulatorPath).path();
    switch (cause) {
    case LaunchFailureCause::EmulatorMissing:
        return QStringLiteral("KAVRO.EXE was not found in \"%1\".").arg(folder);
    case LaunchFailureCause::EmulatorNotExecutable:
        return QStringLiteral("\"%1\" was found but is not executable.").arg(emulatorPath);
    case LaunchFailureCause::DosProgramWithoutRunner:
        return QStringLiteral("\"%1\" is a DOS or Windows program. Set the program that starts it, "
                              "such as dosbox or wine, with File > Run With...")
            .arg(emulatorPath);
    case LaunchFailureCause::RunnerMissing:
        // PATH is mentioned only for a bare name such as dosbox, not for one with a slash such as
        // /opt/dosbox.
        return runnerProgram.contains(u'/')
            ? QStringLiteral("The program \"%1\" set in File > Run With... was not found.").arg(runnerProgram)
            : QStringLiteral("The program \"%1\" set in File > Run With... was not found in PATH.").arg(runnerProgram);
    case LaunchFailureCause::RunnerNotExecutable:
        return QStringLiteral("The program \"%1\" set in File > Run With... is not executable.").arg(runnerProgram);
    case LaunchFailureCause::NotDosProgramForDosBox:
        return QStringLiteral("KAVRO.EXE in '%1' is not a DOS program; DOSBox cannot run it.").arg(folder);
    case LaunchFailureCause::WindowsProgramForDosBox:
        return QStringLiteral("KAVRO.EXE in '%1' is a Windows program; DOSBox cannot run it.").arg(folder);
    case LaunchFailureCause::NotWindowsProgramForWine:
        return QStringLiteral("KAVRO.EXE in '%1' is not a Windows program; Wine cannot run it.").arg(folder);
    case LaunchFailureCause::DosProgramForWine:
        return QStringLiteral("KAVRO.EXE in '%1' is a DOS program; Wine cannot run it.").arg(folder);
    case LaunchFailureCause::Unknown:
        break;
    }
    return QString();
}

bool IsFailedEnd(const ProcessEnd& end)
{
    return end.kind == ProcessEnd::Signalled || (end.kind == ProcessEnd::Exited && end.code != 0);
}

QString ProcessEndText(const QString& program, const ProcessEnd& end)
{
    // Any kind but Signalled is worded as an exit, status 0 included; callers ask IsFailedEnd
    // first if they want failures only.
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
    while (end > 0) {
        // Without an earlier line feed lastIndexOf gives -1, so start becomes 0. For "a\nb\n" the
        // first pass finds the empty text after the last line feed, and the second starts at 2 and
        // returns "b".
        const qsizetype start = output.lastIndexOf('\n', end - 1) + 1;
        const QByteArray line = output.mid(start, end - start).trimmed();
        if (!line.isEmpty())
            return QString::fromUtf8(line);
        // Steps onto the line feed before this line, which the next pass leaves out. After the
        // first line this is -1 and ends the loop.
        end = start - 1;
    }
    return QString();
}

} // namespace lumarc
