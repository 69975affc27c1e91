/*
 * Windows of the program are built here on a scripted platform, for tests that drive or inspect
 * them. MainWindow takes the main form through its life: Build() or Start() makes it, Show() needs
 * one made, End() closes and frees it, and Restart() does a full round with fresh state. The
 * registry helpers work on the same scripted platform, either through sessions or on the bytes of
 * its file. ProgramWindow makes any one window by name, filling it with sample data where it needs
 * some.
 */
#include "support/MainWindowFixture.h"

#include "core/RunConfigChanges.h"
#include "forms/dialogs/FAbout.h"
#include "forms/dialogs/FFavorites.h"
#include "forms/dialogs/FGames.h"
#include "forms/dialogs/FJoyMap.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/dialogs/FLastRuns.h"
#include "forms/dialogs/FRunWith.h"
#include "forms/dialogs/FScanKey.h"
#include "forms/main/Startup.h"
#include "forms/pages/SwitchesPage.h"
#include "platform/ErrorBoundary.h"
#include "support/Files.h"
#include "support/RomImages.h"
#include "widgets/AppFont.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace lumarc::test {

MainWindow::MainWindow() : platform(scripted.platform()) {}

// Only the process starter is the caller's; the other services still come from the scripted
// platform.
MainWindow::MainWindow(IProcessStarter& processes)
    : platform{scripted, scripted, scripted, scripted, processes, scripted, *scripted.registry}
{
}

MainWindow::~MainWindow() = default;

// Constructs the form directly, without the steps of CreateMainWindow() that Start() goes through.
// An earlier form is destroyed only after the new one is built, so End() comes first when the two
// must not overlap.
TMainForm& MainWindow::Build()
{
    form = std::make_unique<TMainForm>(platform, state);
    return *form;
}

TMainForm& MainWindow::Start()
{
    form = CreateMainWindow(platform, state);
    return *form;
}

bool MainWindow::Show()
{
    form->show();
    return QTest::qWaitForWindowExposed(form.get());
}

void MainWindow::End()
{
    if (!form)
        return;
    // Once the program has been told to terminate, the form's own clean-up is called directly,
    // with Guarded() around it; otherwise the form is closed as a window. Either way the form is
    // freed afterwards, and a second End() does nothing.
    if (scripted.terminated)
        Guarded(platform.messages, form.get(), state.AppTitle, [this] { form->FormDestroy(); });
    else
        form->close();
    form.reset();
}

TMainForm& MainWindow::Restart()
{
    // End() must run before the two resets: it reads the terminated flag to choose its way out,
    // and on that way the title in the state. The scripted platform itself is kept, so the new
    // window starts on the same one.
    End();
    scripted.terminated = false;
    state = LauncherUtils();
    return Start();
}

void UseProgramFont(int desktopPixels)
{
    QFont desktop(QStringLiteral("Sans"));
    desktop.setPixelSize(desktopPixels);
    // The desktop's font has to be the application font before ApplyApplicationFont() runs, so
    // that the program's step starts from the size asked for.
    QApplication::setFont(desktop);
    ApplyApplicationFont(*qApp);
}

QString LumarcKey() { return QStringLiteral("Software\\Lumarc"); }

void StoreRegistryString(ScriptedPlatform& platform, const QString& keyPath, const QString& name, const QString& value)
{
    // Commit() ends the write; the session is then released with this function.
    const std::unique_ptr<IRegistrySession> session = platform.registry->Open();
    session->WriteString(keyPath, name, value);
    session->Commit();
}

std::optional<QString> StoredRegistryString(ScriptedPlatform& platform, const QString& keyPath, const QString& name)
{
    // Opens a session of its own for the read, separate from the one that StoreRegistryString()
    // wrote through.
    return platform.registry->Open()->ReadString(keyPath, name);
}

// Goes past the sessions and replaces the whole file, so a test can supply text exactly as it
// wants it, byte for byte.
void WriteRegistryFile(ScriptedPlatform& platform, const QByteArray& text)
{
    WriteAll(platform.RegistryFilePath(), text);
}

// A registry file that does not exist gives ReadAll()'s "<cannot read ...>" text, not empty bytes.
QByteArray RegistryFileBytes(ScriptedPlatform& platform) { return ReadAll(platform.RegistryFilePath()); }

namespace {

// The Switches page shows the switches of the current ROM alone, once it
// has been read.
void ShowSwitchesOfAGame(MainWindow& main)
{
    // The folder and its ROM are deleted when this function returns, so the wait below must see
    // the ROM read before then.
    QTemporaryDir roms;
    const QString rom = roms.filePath(QStringLiteral("Game (E).smc"));
    WriteAll(rom, LoRomImage("A GAME WITH A LONG TITL", 2, 1));
    main->SetCurrentRom(rom);
    if (!QTest::qWaitFor([&main] { return main->Switches().CanShowThisGame(); }))
        qFatal("%s was not read", qPrintable(rom));
    main->Switches().ShowSwitchesFor(SwitchesPage::For::ThisGame);
}

} // namespace

// Each name here has a branch in the constructor below; a new window needs both.
QStringList ProgramWindow::Names()
{
    return {QStringLiteral("main"),     QStringLiteral("main-game"), QStringLiteral("favorites"),
            QStringLiteral("location"), QStringLiteral("keyboard"),  QStringLiteral("joystick"),
            QStringLiteral("about"),    QStringLiteral("run-with"),  QStringLiteral("last-runs"),
            QStringLiteral("games")};
}

// The main form stays owned by `main` and a dialog by `dialog`; `window` just points at whichever
// was made. Dialogs use main.platform although no main form is built for them. An unknown name
// ends the test run.
ProgramWindow::ProgramWindow(const QString& name)
{
    if (name == u"main" || name == u"main-game") {
        window = &main.Build();
        if (name == u"main-game")
            ShowSwitchesOfAGame(main);
        return;
    }
    if (name == u"favorites")
        dialog = std::make_unique<TFavoritesDialog>(main.platform, kAppTitle);
    else if (name == u"games")
        dialog = std::make_unique<TGamesDialog>(main.platform, kAppTitle);
    else if (name == u"location")
        dialog = std::make_unique<TKavroDirDialog>(main.platform, kAppTitle, nullptr);
    else if (name == u"keyboard")
        dialog = std::make_unique<TScanKeyDialog>(main.platform, kAppTitle, nullptr);
    else if (name == u"joystick")
        dialog = std::make_unique<TJoyMapDialog>(main.platform, kAppTitle, nullptr);
    else if (name == u"about")
        dialog = std::make_unique<TAboutBox>(nullptr);
    else if (name == u"run-with") {
        // Stand-alone scripts and a 64-byte program file (2 bytes of "MZ" and 62 zeros) are laid
        // out in the scratch folder first, so the places handed to the dialog exist and do not
        // depend on what the machine has installed.
        const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        for (const char* program : {"bin/dosbox", "bin/wine", "share/lumarc/run-in-dosbox.sh"})
            WriteAll(scratch.filePath(QLatin1String(program)), "#!/bin/sh\n", executable);
        WriteAll(scratch.filePath(QStringLiteral("kavro/KAVRO.EXE")), QByteArray("MZ") + QByteArray(62, '\0'));
        const RunnerPlaces places{scratch.filePath(QStringLiteral("bin")),
                                  scratch.filePath(QStringLiteral("share/lumarc/run-in-dosbox.sh")), QString()};
        dialog = std::make_unique<TRunWithDialog>(main.platform, kAppTitle, places,
                                                  scratch.filePath(QStringLiteral("kavro/KAVRO.EXE")),
                                                  RunnerTextFor(RunnerChoice::DosBox, places), nullptr);
    } else if (name == u"last-runs") {
        const RunLog log(scratch.filePath(QStringLiteral("runs.log")));
        // The runs go in oldest first, in the order SampleRuns() lists them.
        for (const RunRecord& run : SampleRuns())
            log.Put(run);
        dialog = std::make_unique<TLastRunsDialog>(main.platform.messages, log, kAppTitle, nullptr);
    } else
        qFatal("no window named %s", qPrintable(name));
    window = dialog.get();
}

// One run that went well and one that failed, with start times counted back from now.
QList<RunRecord> SampleRuns()
{
    RunRecord good;
    good.id = NewRunId();
    good.program = QStringLiteral("/usr/share/lumarc/run-in-dosbox.sh");
    good.arguments = {QStringLiteral("/home/player/kavro/KAVRO.EXE"), QStringLiteral("-c"), QStringLiteral("-w"),
                      QStringLiteral("/home/player/roms/Demo Cart.smc")};
    good.pid = 4711;
    good.started = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // 25 minutes and 12 seconds, or 1,512,000 ms, which fits within the hour since the start.
    good.durationMs = 25 * 60 * 1000 + 12 * 1000;
    good.state = RunRecord::State::Exited;
    good.output = "DOSBox version 0.74-3\nCONFIG:Loading primary settings from config file\n";
    good.outputBytes = good.output.size();
    // The text comes from the program's own comparison of two configurations, in which FrameSkip
    // goes from 3 to 5 and Sound from 1 to 0 while the comment line stays.
    good.configChanges = DecideConfigAfterRun(QByteArray("; mine\r\nFrameSkip = 3\r\nSound = 1\r\n"),
                                              QByteArray("; mine\r\nFrameSkip = 5\r\nSound = 0\r\n"), false)
                             .text;
    // Starts as a copy, so whatever is not set below, such as the program and the Exited state, is
    // the same as in the good run. The id has to be renewed, or both records would carry one.
    RunRecord failed = good;
    failed.id = NewRunId();
    failed.pid = 4790;
    failed.arguments.last() = QStringLiteral("/home/player/roms/Another Game.sfc");
    failed.started = QDateTime::currentDateTimeUtc().addSecs(-600);
    failed.durationMs = 400;
    // 127 is the shell's exit code for a command it cannot find, matching the error output below.
    failed.code = 127;
    failed.configChanges.clear();
    failed.errorOutput = "/usr/share/lumarc/run-in-dosbox.sh: 93: exec: dosbox: not found\n";
    failed.errorOutputBytes = failed.errorOutput.size();
    return {good, failed};
}

} // namespace lumarc::test
