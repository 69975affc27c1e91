// Choosing the ROM and starting the emulator on it.
#include "forms/main/FMain.h"

#include "core/LaunchCommand.h"
#include "core/LauncherUtils.h"
#include "forms/RomOpenDialog.h"
#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"

namespace lumarc {

void TMainForm::ConnectLaunchHandlers()
{
    connect(ui->OpenButton, &QAbstractButton::clicked, this, GuardedSlot(this, &TMainForm::OpenClick));
    connect(ui->OpenROMMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::OpenClick));
    connect(ui->RunButton, &QAbstractButton::clicked, this, GuardedSlot(this, &TMainForm::RunClick));
    connect(ui->RunMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::RunClick));
}

void TMainForm::OpenClick()
{
    QString fileName = m_state.CurrentRom; // the dialog starts at the current ROM
    if (!m_platform.openDialog.Execute(this, RomOpenDialogOptions(), fileName))
        return;
    SetCurrentRom(fileName);
}

void TMainForm::RunClick()
{
    // The directory as the edit holds it now; the command line as last
    // applied or read, not the working copy on the Switches page.
    const LaunchCommand command =
        BuildLaunchCommand(ui->KavroDirEdit->text(), m_platform.application.ExeName(),
                           m_state.LauncherCmdLine, m_state.CurrentRom);
    if (!m_platform.processes.StartDetached(command.program, command.arguments))
        m_platform.messages.ShowMessage(this, QStringLiteral("Execution failed!"));
}

void TMainForm::SetCurrentRom(const QString& path)
{
    m_state.CurrentRom = path;
    // "[*]" in a title is Qt's modified-mark placeholder; doubled it shows as
    // written.
    QString caption = path + QStringLiteral(" - ") + m_state.AppTitle;
    setWindowTitle(caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

} // namespace lumarc
