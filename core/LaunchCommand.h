#pragma once
// Paths of the emulator directory and the command that starts KAVRO.EXE.
#include <QString>
#include <QStringList>

namespace lumarc {

inline constexpr char kEmulatorProgram[] = "KAVRO.EXE";
inline constexpr char kConfigFileName[] = "KAVRO.CFG";

// The directory followed by "/" unless it already ends in one.
QString WithTrailingSeparator(const QString& directory);
// The program's own directory: its path up to and including the last "/".
QString ProgramDirectory(const QString& programPath);
// The emulator directory: the text of the directory edit, or the directory
// of ownProgramPath when that text is empty.
QString EmulatorDirectory(const QString& directoryText, const QString& ownProgramPath);
// The emulator directory, "/" when needed, and "KAVRO.CFG".
QString ConfigFilePath(const QString& directory);
// The short form of a path; on a platform without short names, the path.
QString ShortPathOf(const QString& path);

// The full path of KAVRO.EXE in the emulator directory (see EmulatorDirectory).
QString EmulatorProgramPath(const QString& directoryText, const QString& ownProgramPath);

// The program a command's first word names, as a shell finds it: a word with
// a "/" stands as it is; any other word is looked up in the directories of
// searchPath (":"-separated as PATH; an empty entry is the current directory)
// and the first executable file of that name is answered with its absolute
// path. Empty when no directory holds one. Nothing is expanded ("~" is a
// name like any other).
QString FindProgram(const QString& word, const QString& searchPath);

// Splits a command line into words as a shell would (blanks separate words,
// single and double quotes and backslashes are honoured), expanding nothing.
QStringList SplitCommandWords(const QString& commandLine);

// What Run starts: the program and its arguments, never through a shell.
struct LaunchCommand {
    QString program;
    QStringList arguments;
    bool operator==(const LaunchCommand&) const = default;
};

// directoryText: the text of the emulator directory edit; when empty, the
// directory of ownProgramPath. The arguments are the words of commandLine,
// then the short form of the ROM as one argument when a ROM is chosen.
//
// runner: the command that starts KAVRO.EXE (e.g. "dosbox" or "wine"), split
// into words like the command line. When it has words, the program is its
// first word found through searchPath (FindProgram), and the arguments are
// its other words, the absolute path of KAVRO.EXE, then the words of
// commandLine and the ROM as above. The program is empty when the runner's
// program is not found: there is nothing to start.
LaunchCommand BuildLaunchCommand(const QString& directoryText, const QString& ownProgramPath,
                                 const QString& commandLine, const QString& rom, const QString& runner = QString(),
                                 const QString& searchPath = QString());

} // namespace lumarc
