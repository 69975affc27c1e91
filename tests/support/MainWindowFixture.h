#pragma once
// Helpers for tests that drive the main window or its dialogs: the window
// with its scripted platform and the run's state, the program's font, and
// the scripted registry.
#include "support/ScriptedPlatform.h"

#include "core/LauncherUtils.h"
#include "core/RunLog.h"
#include "forms/main/FMain.h"
#include "widgets/AppFont.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace lumarc::test {

// The child of that name and type; a missing control ends the test run, as
// a form without it is broken.
template <class T> T* Child(const QObject* parent, const QString& name)
{
    T* child = parent->findChild<T*>(name);
    if (!child)
        qFatal("no control named %s", qPrintable(name));
    return child;
}

// One run of the program: the scripted platform, the run's state and the
// main window. Script the platform and the registry first, then Build() or
// Start() the window.
struct MainWindow {
    MainWindow();
    // With these process starts in place of the scripted ones.
    explicit MainWindow(IProcessStarter& processes);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    ScriptedPlatform scripted;
    Platform platform;
    LauncherUtils state;
    std::unique_ptr<TMainForm> form; // the last member: freed before the state it uses

    // The window as constructed, start-up not run: for tests of handlers.
    TMainForm& Build();
    // The window as the program opens it (CreateMainWindow): start-up run
    // and the window shown.
    TMainForm& Start();
    // Shows the window and waits until it is on the screen.
    bool Show();
    // The end of the run as the program has it: the user closes the window,
    // which writes the registry back; a run whose start-up asked to end
    // closes nothing and gets the write-back that the program's end does.
    // The window is freed.
    void End();
    // The next run of the program on the same registry: End(), then a fresh
    // state and Start().
    TMainForm& Restart();

    TMainForm* operator->() const { return form.get(); }
    template <class T> T* Child(const QString& name) const { return test::Child<T>(form.get(), name); }
};

// The application font the program uses, on a desktop whose text is that
// many pixels tall (the windows' design size unless told; the program reads
// the desktop's font from the application font as the platform theme set
// it). Call once, in initTestCase.
void UseProgramFont(int desktopPixels = kDesignTextPixels);

// Lumarc's key, "Software\Lumarc".
QString LumarcKey();
// Writes string values into the scripted registry and saves it.
void StoreRegistryString(ScriptedPlatform& platform, const QString& keyPath, const QString& name, const QString& value);
// A string value of the scripted registry; nullopt when missing.
std::optional<QString> StoredRegistryString(ScriptedPlatform& platform, const QString& keyPath, const QString& name);
// Replaces the registry file with the text (REGEDIT4 format).
void WriteRegistryFile(ScriptedPlatform& platform, const QByteArray& text);
// The bytes of the registry file.
QByteArray RegistryFileBytes(ScriptedPlatform& platform);

// One of the program's windows by name ("main", "main-game": the main window
// with the Switches page showing a game's own switches, "favorites",
// "games", "location", "keyboard", "joystick", "about", "run-with" or "last-runs"),
// made as the program makes it, with the main window fixture whose platform it
// uses; not shown yet. Run With offers every choice (a DOSBox and a Wine of the
// fixture's own), DOSBox chosen; Last Runs shows two runs, a failed one
// selected (SampleRuns).
struct ProgramWindow {
    explicit ProgramWindow(const QString& name);
    // The names of all of them, the main window first: a window added to the
    // program is added here, and the tests that walk every window see it.
    static QStringList Names();
    MainWindow main;
    QTemporaryDir scratch;
    std::unique_ptr<QWidget> dialog;
    QWidget* window = nullptr;
};

// Two runs as a player's log may hold them, oldest first: a DOSBox run that
// ended well, having changed KAVRO.CFG, and one that failed.
QList<RunRecord> SampleRuns();

} // namespace lumarc::test
