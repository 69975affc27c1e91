// Choosing the ROM, the program that starts the emulator, and starting the
// emulator on the ROM.
#include "forms/main/FMain.h"

#include "core/LaunchCommand.h"
#include "core/LaunchFailure.h"
#include "core/LauncherUtils.h"
#include "forms/RomOpenDialog.h"
#include "forms/StringTable.h"
#include "forms/pages/GeneralPage.h"
#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

namespace lumarc {

namespace {

// The directories where a runner named without a "/" is looked for; the
// system's default when PATH is not set at all.
QString SearchPath() { return qEnvironmentVariable("PATH", QStringLiteral("/bin:/usr/bin")); }

} // namespace

void TMainForm::ConnectLaunchHandlers()
{
    connect(ui->OpenButton, &QAbstractButton::clicked, this, GuardedSlot(this, &TMainForm::OpenClick));
    connect(ui->OpenROMMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::OpenClick));
    connect(ui->RunButton, &QAbstractButton::clicked, this, GuardedSlot(this, &TMainForm::RunClick));
    connect(ui->RunMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::RunClick));
    connect(ui->RunWithMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::RunWithMenuClick));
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
    // A relative Game Directory ("ROMS") is the emulator's, in its folder.
    const QString gameText = m_general->GameDirEdit()->text();
    const QString gameDirectory = gameText.isEmpty() ? QString() : QDir(EmulatorDirectory()).filePath(gameText);
    if (!gameDirectory.isEmpty() && QFileInfo(gameDirectory).isDir())
        return QDir::cleanPath(gameDirectory);
    return QDir::homePath();
}

void TMainForm::RememberFileDialogFolder(const QString& chosenFile)
{
    m_lastRomFolder = QFileInfo(chosenFile).path();
    m_lastRomFolderSet = true;
}

void TMainForm::RunClick()
{
    // The command line the Switches page shows: unapplied changes are asked
    // about first. Yes applies them; No runs the page's command line as it
    // stands and leaves KAVRO.CFG as it is.
    QString commandLine = m_state.LauncherCmdLine;
    if (HasUnappliedChanges()) {
        const QPointer<TMainForm> self(this);
        if (!SettleUnappliedChanges(ApplyFor::Run) || !self)
            return;
        commandLine = CommandLineEdit()->text();
    }
    // The directory as the edit holds it now.
    const QString directory = KavroDirEdit()->text();
    const QString ownProgram = m_platform.application.ExeName();
    const QString searchPath = SearchPath();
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
    // A program that ends with a failure, at once or later, is reported
    // with how it ended; one that ends well is left alone.
    const auto watched = [this, showFailure, program = command.program](const ProcessEnd& end) {
        GuardedSlot(this, [&] {
            if (IsFailedEnd(end))
                showFailure(ProcessEndText(program, end));
        })();
    };
    if (!command.program.isEmpty() && m_platform.processes.Start(command.program, command.arguments, this, watched)) {
        NoteRomStarted(m_state.CurrentRom);
        return;
    }
    showFailure(LaunchFailureText(FindLaunchFailureCause(emulator, runner, searchPath), emulator, runner));
}

void TMainForm::RunWithMenuClick()
{
    QString runner = m_state.KavroRunner;
    if (!m_platform.input.InputQuery(this, QStringLiteral("Run With"),
                                     QStringLiteral("Program that starts KAVRO.EXE (empty: start KAVRO.EXE itself):"),
                                     runner))
        return;
    m_state.KavroRunner = runner;
    m_kavroRunnerSet = true;
}

void TMainForm::SetCurrentRom(const QString& path)
{
    m_state.CurrentRom = path;
    // "[*]" in a title is Qt's modified-mark placeholder; doubled it shows as
    // written.
    QString caption = path + QStringLiteral(" - ") + m_state.AppTitle;
    setWindowTitle(caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")) + QStringLiteral("[*]"));
    UpdateCurrentRomLine();
}

} // namespace lumarc
