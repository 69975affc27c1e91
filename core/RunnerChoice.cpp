/*
 * Translates between a choice of runner and the command text stored for it, and works out which
 * choices can be offered. CurrentRunnerPlaces gathers where to look from the environment and the
 * program's own path; RunnerOptions checks those places and uses RunnerChoiceOf to keep the
 * current choice listed. RunnerTextFor and RunnerChoiceOf are two directions of one mapping, so a
 * change to how DOSBox or Wine is written has to be made in both. No state is kept between calls.
 */
#include "core/RunnerChoice.h"

#include "core/LaunchCommand.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace lumarc {

namespace {

// A folder can carry the executable bit too, hence the test for a file.
bool IsExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

bool SafeInShell(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || QStringView(u"_@%+=:,./-").contains(c);
}

} // namespace

QString FindDosBoxScript(const QString& ownProgramPath)
{
    if (ownProgramPath.isEmpty())
        return QString();
    const QString programFolder = QFileInfo(ownProgramPath).absolutePath();
    // Starts with a slash because it is appended to a folder: for /usr/bin/lumarc the first
    // candidate is /usr/bin/../share/lumarc/run-in-dosbox.sh, returned as
    // /usr/share/lumarc/run-in-dosbox.sh.
    const QString below =
        QStringLiteral("/%1/%2").arg(QLatin1String(kDosBoxScriptFolder), QLatin1String(kDosBoxScriptName));
    // An installation first: <prefix>/bin/lumarc and <prefix>/share/lumarc.
    for (const QString& candidate : {programFolder + QStringLiteral("/..") + below, programFolder + below}) {
        if (IsExecutableFile(candidate))
            return QDir::cleanPath(candidate);
    }
    return QString();
}

RunnerPlaces CurrentRunnerPlaces(const QString& ownProgramPath)
{
    return RunnerPlaces{qEnvironmentVariable("PATH", QStringLiteral("/bin:/usr/bin")), FindDosBoxScript(ownProgramPath),
                        qEnvironmentVariable("DOSBOX")};
}

QString QuoteCommandWord(const QString& word)
{
    // all_of holds for an empty word, so that case is tested apart: unquoted, it would vanish from
    // the joined command instead of staying an empty argument.
    if (!word.isEmpty() && std::all_of(word.begin(), word.end(), SafeInShell))
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each inner quote closes them, adds an
    // escaped quote and opens them again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString JoinCommandWords(const QStringList& words)
{
    QStringList quoted;
    quoted.reserve(words.size());
    for (const QString& word : words)
        quoted << QuoteCommandWord(word);
    return quoted.join(u' ');
}

QList<RunnerOption> RunnerOptions(const RunnerPlaces& places, const QString& currentRunner)
{
    const RunnerChoice current = RunnerChoiceOf(currentRunner, places);
    QList<RunnerOption> options;
    options << RunnerOption{RunnerChoice::None, QStringLiteral("None (start KAVRO.EXE directly)"), QString(), true};
    const QString dosBoxProgram = places.dosBoxProgram.isEmpty() ? QStringLiteral("dosbox") : places.dosBoxProgram;
    // Needs both the script and the DOSBox program it starts; a script alone leaves the option
    // unavailable.
    const bool dosBox =
        !places.dosBoxScript.isEmpty() && IsExecutableFile(FindProgram(dosBoxProgram, places.searchPath));
    if (dosBox || current == RunnerChoice::DosBox)
        options << RunnerOption{RunnerChoice::DosBox, QStringLiteral("DOSBox"),
                                RunnerTextFor(RunnerChoice::DosBox, places), dosBox};
    const bool wine = !FindProgram(QLatin1String(kWineRunner), places.searchPath).isEmpty();
    if (wine || current == RunnerChoice::Wine)
        options << RunnerOption{RunnerChoice::Wine, QStringLiteral("Wine"), QLatin1String(kWineRunner), wine};
    options << RunnerOption{RunnerChoice::Other, QStringLiteral("Other..."), QString(), true};
    return options;
}

RunnerChoice RunnerChoiceOf(const QString& runner, const RunnerPlaces& places)
{
    const QStringList words = SplitCommandWords(runner);
    if (words.isEmpty())
        return RunnerChoice::None;
    // One word only: "wine" with options after it is Other, since the plain choice's text would
    // lose the options.
    if (words.size() == 1) {
        // Both sides are cleaned, so a path spelled with ".." still matches.
        if (!places.dosBoxScript.isEmpty() && QDir::cleanPath(words.front()) == QDir::cleanPath(places.dosBoxScript))
            return RunnerChoice::DosBox;
        if (words.front() == QLatin1String(kWineRunner))
            return RunnerChoice::Wine;
    }
    return RunnerChoice::Other;
}

QString RunnerTextFor(RunnerChoice choice, const RunnerPlaces& places, const QString& otherProgram)
{
    switch (choice) {
    case RunnerChoice::None:
        return QString();
    case RunnerChoice::DosBox:
        return places.dosBoxScript.isEmpty() ? QString() : QuoteCommandWord(places.dosBoxScript);
    case RunnerChoice::Wine:
        return QLatin1String(kWineRunner);
    // Quoting keeps a path with blanks one word when it is split again.
    case RunnerChoice::Other:
        return otherProgram.isEmpty() ? QString() : QuoteCommandWord(otherProgram);
    }
    return QString();
}

RunnerChoice RunnerKindOf(const QString& runner)
{
    const QStringList words = SplitCommandWords(runner);
    if (words.isEmpty())
        return RunnerChoice::None;
    // Looks at the first word's file name only, so /opt/bin/wine with options is Wine here but
    // Other in RunnerChoiceOf.
    const QString name = QFileInfo(words.front()).fileName();
    if (name == QLatin1String(kDosBoxScriptName) || name == QLatin1String("dosbox"))
        return RunnerChoice::DosBox;
    if (name == QLatin1String("wine") || name == QLatin1String("wine64"))
        return RunnerChoice::Wine;
    return RunnerChoice::Other;
}

} // namespace lumarc
