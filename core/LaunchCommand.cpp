/*
 * Builds the program path and argument list that start the emulator, either directly or through a
 * runner command. The directory helpers settle where the emulator lies, the word splitter breaks
 * up the runner and the command line, and the program search resolves the runner's first word.
 * BuildLaunchCommand joins these results in a fixed order and starts nothing itself.
 */
#include "core/LaunchCommand.h"

#include <QDir>
#include <QFileInfo>

namespace lumarc {

QString WithTrailingSeparator(const QString& directory)
{
    if (directory.endsWith(u'/'))
        return directory;
    return directory + u'/';
}

QString ProgramDirectory(const QString& programPath)
{
    // Without a slash the index is -1, so left(0) gives an empty directory.
    const qsizetype slash = programPath.lastIndexOf(u'/');
    return programPath.left(slash + 1);
}

QString ConfigFilePath(const QString& directory)
{
    return WithTrailingSeparator(directory) + QLatin1String(kConfigFileName);
}

QString ShortPathOf(const QString& path)
{
    // Paths have no short form here.
    return path;
}

// A small state machine over the quote state. Quotes do not end a word, so a"b c"d is the single
// word ab cd. A quote left open runs to the end of the text, and what it gathered still counts as
// a word.
QStringList SplitCommandWords(const QString& commandLine)
{
    enum class Quote { None, Single, Double };
    QStringList words;
    QString word;
    bool inWord = false; // a word has begun, also when it is still empty ("")
    Quote quote = Quote::None;
    const qsizetype size = commandLine.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = commandLine[i];
        switch (quote) {
        case Quote::Single:
            if (c == u'\'')
                quote = Quote::None;
            else
                word += c;
            break;
        case Quote::Double:
            if (c == u'"') {
                quote = Quote::None;
            } else if (c == u'\\' && i + 1 < size && QStringView(u"\"\\$`\n").contains(commandLine[i + 1])) {
                ++i;
                if (commandLine[i] != u'\n') // backslash-newline joins lines
                    word += commandLine[i];
            } else {
                word += c;
            }
            break;
        case Quote::None:
            if (c == u' ' || c == u'\t' || c == u'\n') {
                if (inWord) {
                    words.append(word);
                    word.clear();
                    inWord = false;
                }
            } else if (c == u'\'') {
                quote = Quote::Single;
                inWord = true;
            } else if (c == u'"') {
                quote = Quote::Double;
                inWord = true;
            } else if (c == u'\\') {
                if (i + 1 < size) {
                    ++i;
                    // An escaped newline vanishes without starting a word; any other escaped
                    // character, a blank included, becomes part of one.
                    if (commandLine[i] != u'\n') {
                        word += commandLine[i];
                        inWord = true;
                    }
                } else {
                    word += c; // a lone backslash at the end stands for itself
                    inWord = true;
                }
            } else {
                word += c;
                inWord = true;
            }
            break;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

QString EmulatorDirectory(const QString& directoryText, const QString& ownProgramPath)
{
    return directoryText.isEmpty() ? ProgramDirectory(ownProgramPath) : directoryText;
}

QString EmulatorProgramPath(const QString& directoryText, const QString& ownProgramPath)
{
    return WithTrailingSeparator(EmulatorDirectory(directoryText, ownProgramPath)) + QLatin1String(kEmulatorProgram);
}

QString FindProgram(const QString& word, const QString& searchPath)
{
    if (word.contains(u'/'))
        return word;
    if (word.isEmpty())
        return QString();
    // An empty searchPath splits into one empty entry, so the current directory is then searched.
    for (const QString& entry : searchPath.split(u':')) {
        const QFileInfo candidate(QDir(entry.isEmpty() ? QStringLiteral(".") : entry), word);
        // The isFile test matters because directories usually carry the execute permission too.
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QString();
}

LaunchCommand BuildLaunchCommand(const QString& directoryText, const QString& ownProgramPath,
                                 const QString& commandLine, const QString& rom, const QString& runner,
                                 const QString& searchPath)
{
    LaunchCommand command;
    const QString emulator = EmulatorProgramPath(directoryText, ownProgramPath);
    const QStringList runnerWords = SplitCommandWords(runner);
    // A runner of blanks only has no words either and means a direct start.
    if (runnerWords.isEmpty()) {
        command.program = emulator;
    } else {
        // When the search fails, program stays empty but the arguments are still filled in, so a
        // caller must test program before starting anything.
        command.program = FindProgram(runnerWords.front(), searchPath);
        command.arguments = runnerWords.mid(1);
        // With runner "dosbox -exit", directory "/games", command line "-a" and ROM "/roms/a b",
        // the arguments are -exit, /games/KAVRO.EXE, -a and /roms/a b.
        command.arguments.append(QFileInfo(emulator).absoluteFilePath());
    }
    command.arguments.append(SplitCommandWords(commandLine));
    // The ROM path bypasses the word splitter, so blanks, quotes and backslashes in it survive.
    if (!rom.isEmpty())
        command.arguments.append(ShortPathOf(rom));
    return command;
}

} // namespace lumarc
