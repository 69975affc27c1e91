#pragma once
// The program that starts KAVRO.EXE, chosen rather than typed: none (the
// emulator itself), DOSBox through the script installed with Lumarc, Wine,
// or any other program. What is stored is the runner's command text
// (KavroRunner), split into words like the emulator's command line; the
// choices are the texts they store.
#include <QList>
#include <QString>
#include <QStringList>

namespace lumarc {

// The script that starts KAVRO.EXE in DOSBox, installed with the program.
inline constexpr char kDosBoxScriptName[] = "run-in-dosbox.sh";
// Where it is installed, below the installation's prefix.
inline constexpr char kDosBoxScriptFolder[] = "share/lumarc";

// The script beside an installed program: <prefix>/share/lumarc/ for the
// program <prefix>/bin/lumarc; or, for a program in a build tree, the build
// tree's own share/lumarc/ beside it. Empty when neither holds an executable
// file of that name.
QString FindDosBoxScript(const QString& ownProgramPath);

// A word as a shell would read it back, and as SplitCommandWords does: as it
// is when it holds only letters, digits and "_@%+=:,./-", else in single
// quotes (a "'" inside as '\'').
QString QuoteCommandWord(const QString& word);
// The words quoted and joined by blanks: a command to copy into a shell.
QString JoinCommandWords(const QStringList& words);

enum class RunnerChoice {
    None,   // KAVRO.EXE is started itself
    DosBox, // the installed DOSBox script
    Wine,   // "wine", looked up on the search path at each start
    Other,  // any other program, or a command typed by hand
};

// Where the choices are looked for.
struct RunnerPlaces {
    QString searchPath;   // ":"-separated, as PATH
    QString dosBoxScript; // the installed script (FindDosBoxScript); empty: none
    // The DOSBox program the script starts, as the script takes it: a name
    // looked up in searchPath or a path; empty: "dosbox".
    QString dosBoxProgram;
};
// The places of this process: PATH (the system's default, "/bin:/usr/bin",
// where it is not set at all), the script beside the program and the DOSBox
// program that $DOSBOX names (the script's default where it is empty).
RunnerPlaces CurrentRunnerPlaces(const QString& ownProgramPath);

struct RunnerOption {
    RunnerChoice choice = RunnerChoice::None;
    QString label;  // "None (start KAVRO.EXE directly)", "DOSBox", "Wine", "Other..."
    QString runner; // the KavroRunner text it stores; Other: none, a program is chosen
    // DOSBox: the script is installed and its DOSBox program is found
    // (RunnerPlaces::dosBoxProgram); Wine: wine is on the search path; None
    // and Other: always.
    bool available = true;
    friend bool operator==(const RunnerOption&, const RunnerOption&) = default;
};

// The runner text of the Wine choice.
inline constexpr char kWineRunner[] = "wine";

// The choices to offer, in this order: None; DOSBox and Wine where they are
// available, or where the current runner is theirs (so that the chooser can
// show what is set, marked as not available); Other.
QList<RunnerOption> RunnerOptions(const RunnerPlaces& places, const QString& currentRunner);

// The choice the stored runner text is: empty (or blanks): None; the DOSBox
// choice's text (the installed script as one word) or Wine's: theirs;
// anything else, other options or another script included: Other.
RunnerChoice RunnerChoiceOf(const QString& runner, const RunnerPlaces& places);

// The runner text that a choice stores. Other: the program as one word
// (quoted where needed). DOSBox with no installed script: empty.
QString RunnerTextFor(RunnerChoice choice, const RunnerPlaces& places, const QString& otherProgram = QString());

// What a runner text starts, judged by the file name of its program: DOSBox
// for "run-in-dosbox.sh" (wherever it lies) and "dosbox", Wine for "wine"
// and "wine64", None for an empty text, Other for any other program.
RunnerChoice RunnerKindOf(const QString& runner);

} // namespace lumarc
