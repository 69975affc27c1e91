// Choosing the ROM, the program that starts the emulator, and starting the
// emulator on the ROM.
#include "forms/main/FMain.h"

#include "core/FolderCase.h"
#include "core/LaunchCommand.h"
#include "core/LaunchFailure.h"
#include "core/LauncherUtils.h"
#include "core/RunnerChoice.h"
#include "core/SwitchComposition.h"
#include "forms/RomOpenDialog.h"
#include "forms/StringTable.h"
#include "forms/dialogs/FLastRuns.h"
#include "forms/dialogs/FRunWith.h"
#include "forms/pages/GeneralPage.h"
#include "forms/pages/SwitchesPage.h"
#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

namespace lumarc {

void TMainForm::ConnectLaunchHandlers()
{
    connect(ui->OpenButton, &QAbstractButton::clicked, this, GuardedSlot(this, &TMainForm::OpenClick));
    connect(ui->OpenROMMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::OpenClick));
    connect(ui->RunButton, &QAbstractButton::clicked, this, GuardedSlot(this, &TMainForm::RunClick));
    connect(ui->RunMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::RunClick));
    connect(ui->RunWithMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::RunWithMenuClick));
    connect(ui->LastRunsMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::LastRunsMenuClick));
}

void TMainForm::OpenClick()
{
    QString fileName = m_state.CurrentRom; // the dialog starts at the current ROM
    if (!m_platform.openDialog.Execute(this, RomOpenDialogOptions(FileDialogFolder()), fileName))
        return;
    RememberFileDialogFolder(fileName);
    SetCurrentRom(fileName);
}

QString TMainForm::FileDialogFolder() const
{
    if (!m_lastRomFolder.isEmpty() && QFileInfo(m_lastRomFolder).isDir())
        return m_lastRomFolder;
    // A relative Game Directory ("ROMS") is the emulator's, in its folder,
    // found whatever the case of its name on the disk.
    const QString gameDirectory = GameDirectoryFolder(m_general->GameDirEdit()->text(), EmulatorDirectory());
    if (!gameDirectory.isEmpty() && QFileInfo(gameDirectory).isDir())
        return gameDirectory;
    return QDir::homePath();
}

void TMainForm::RememberFileDialogFolder(const QString& chosenFile)
{
    const QString folder = QFileInfo(chosenFile).path();
    if (m_lastRomFolderSet && folder == m_lastRomFolder)
        return;
    m_lastRomFolder = folder;
    m_lastRomFolderSet = true;
    StoreOwnSettings();
}

void TMainForm::RunClick()
{
    if (RunWaitsForCurrentRom())
        return;
    // The command line the Switches page shows, with the ROM's own switches
    // laid over it: unapplied changes are asked about first. Yes applies
    // them; No runs the page's command line as it stands and leaves
    // KAVRO.CFG as it is.
    QString commandLine = ComposeCommandLine(m_state.LauncherCmdLine, AppliedChoicesOfCurrentRom());
    if (HasUnappliedChanges()) {
        const QPointer<TMainForm> self(this);
        if (!SettleUnappliedChanges(ApplyFor::Run) || !self)
            return;
        commandLine = m_switches->ComposedCommandLine();
    }
    // The directory as the edit holds it now.
    const QString directory = KavroDirEdit()->text();
    const QString ownProgram = m_platform.application.ExeName();
    const QString searchPath = CurrentRunnerPlaces(ownProgram).searchPath;
    const QString emulator = EmulatorProgramPath(directory, ownProgram);
    const QString runner = m_state.KavroRunner;
    const auto showFailure = [this](const QString& cause) {
        QString text = QStringLiteral("Execution failed!");
        if (!cause.isEmpty())
            text += u'\n' + cause;
        m_platform.messages.ShowMessage(this, text);
    };

    // Through a runner, a missing KAVRO.EXE or runner program is reported
    // without a start: the runner would start and fail on its own, without a
    // word. Without one, the start itself is the test.
    const LaunchFailureCause before = FindLaunchFailureCause(emulator, runner, searchPath);
    if (!SplitCommandWords(runner).isEmpty() && BlocksStart(before)) {
        showFailure(LaunchFailureText(before, emulator, runner));
        return;
    }

    const LaunchCommand command =
        BuildLaunchCommand(directory, ownProgram, commandLine, m_state.CurrentRom, runner, searchPath);
    // What KAVRO.CFG holds as the run starts: what the emulator writes into
    // it is told from that when the run ends. A program that ends with a
    // failure, at once or later, is reported with how it ended; one that
    // ends well is left alone.
    const QString configFile = ConfigFilePath(lumarc::EmulatorDirectory(directory, ownProgram));
    m_runConfig.RunStarted(configFile);
    const auto watched = [this, configFile, program = command.program](const ProcessEnd& end) {
        GuardedSlot(this, [&] { RunEnded(configFile, program, end); })();
    };
    if (!command.program.isEmpty() && m_platform.processes.Start(command.program, command.arguments, this, watched)) {
        NoteRomStarted(m_state.CurrentRom);
        return;
    }
    m_runConfig.RunEnded(configFile, false); // nothing runs
    showFailure(LaunchFailureText(FindLaunchFailureCause(emulator, runner, searchPath), emulator, runner));
}

void TMainForm::RunWithMenuClick()
{
    const QString ownProgram = m_platform.application.ExeName();
    QString runner = m_state.KavroRunner;
    if (ChooseRunner(m_platform, m_state.AppTitle, this, CurrentRunnerPlaces(ownProgram),
                     EmulatorProgramPath(KavroDirEdit()->text(), ownProgram), runner))
        SetKavroRunner(runner);
}

void TMainForm::SetKavroRunner(const QString& runner)
{
    m_state.KavroRunner = runner;
    m_kavroRunnerSet = true;
    StoreOwnSettings();
}

void TMainForm::CheckRunnerSuitsFolder()
{
    const QString runner = m_state.KavroRunner;
    const RunnerChoice kind = RunnerKindOf(runner);
    if (kind != RunnerChoice::DosBox && kind != RunnerChoice::Wine)
        return; // no runner, or one that is not judged
    const QString ownProgram = m_platform.application.ExeName();
    const QString emulator = EmulatorProgramPath(KavroDirEdit()->text(), ownProgram);
    const LaunchFailureCause cause =
        FindLaunchFailureCause(emulator, runner, CurrentRunnerPlaces(ownProgram).searchPath);
    if (!IsRunnerMismatch(cause))
        return;
    const QString text = LaunchFailureText(cause, emulator, runner)
        + QStringLiteral("\n\nChoose the program that starts it now?\n\n"
                         "Yes: Run With... opens.\n"
                         "No: the program stays as it is set; Run says this instead of starting it.");
    const QPointer<TMainForm> self(this);
    if (m_platform.messages.MessageBox(this, text, m_state.AppTitle, MsgButtons::YesNo, MsgIcon::Warning)
            == MsgResult::Yes
        && self)
        RunWithMenuClick();
}

void TMainForm::LastRunsMenuClick()
{
    // Its own loop runs whatever comes meanwhile (a run that ends is added
    // to it); should that take the window, the dialog goes with it.
    const QPointer<TLastRunsDialog> dialog =
        new TLastRunsDialog(m_platform.messages, m_platform.processes.Log(), m_state.AppTitle, this);
    m_lastRunsDialog = dialog;
    dialog->exec();
    delete dialog.data();
}

void TMainForm::SetCurrentRom(const QString& path)
{
    m_state.CurrentRom = path;
    // "[*]" in a title is Qt's modified-mark placeholder; doubled it shows as
    // written.
    QString caption = path + QStringLiteral(" - ") + m_state.AppTitle;
    setWindowTitle(caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")) + QStringLiteral("[*]"));
    ReadCurrentRom();
    UpdateCurrentRomLine();
}

} // namespace lumarc
