// Undo Apply: the File menu item that puts back what the last Apply replaced
// in the folder's KAVRO.CFG (core/ApplyUndo.h keeps it).
#include "forms/main/FMain.h"

#include "core/ApplyUndo.h"
#include "core/LaunchCommand.h"
#include "core/LauncherUtils.h"
#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include <optional>

namespace lumarc {

void TMainForm::ConnectUndoHandlers()
{
    connect(ui->UndoApplyMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::UndoApplyMenuClick));
    // Whether there is a copy is asked when it can matter: the folder changed,
    // the menu opens.
    connect(ui->FileMenu, &QMenu::aboutToShow, this, GuardedSlot(this, &TMainForm::UpdateUndoApplyMenu));
    connect(KavroDirEdit(), &QLineEdit::textChanged, this, GuardedSlot(this, &TMainForm::UpdateUndoApplyMenu));
}

void TMainForm::UpdateUndoApplyMenu()
{
    ui->UndoApplyMenu->setEnabled(HasApplyUndo(ConfigFilePath(EmulatorDirectory())));
}

void TMainForm::UndoApplyMenuClick()
{
    const QString directory = WithTrailingSeparator(EmulatorDirectory());
    const QString file = ConfigFilePath(directory);
    const std::optional<ApplyUndoCopy> copy = LoadApplyUndo(file);
    if (!copy) {
        UpdateUndoApplyMenu();
        return;
    }
    const bool changed = ChangedSinceApply(*copy, file);
    QString question = QStringLiteral("Undo the last Apply to \"%1\"?\n\n").arg(file);
    question += copy->existed ? QStringLiteral("The file gets back what it held before that Apply.")
                              : QStringLiteral("That Apply created the file: it is removed.");
    if (changed)
        question += QStringLiteral("\n\nThe file was changed after that Apply, by the emulator or an editor. "
                                   "Those changes are lost.");

    const QPointer<TMainForm> self(this);
    const MsgResult answer = m_platform.messages.MessageBox(this, question, m_state.AppTitle, MsgButtons::YesNo,
                                                            changed ? MsgIcon::Warning : MsgIcon::Question);
    if (!self || answer != MsgResult::Yes)
        return;
    PutBackApplyUndo(*copy, file);
    if (copy->existed)
        ReadConfig(directory);
    else
        ShowConfigOf(file); // the file is gone: the defaults, as for a folder without one
    UpdateUndoApplyMenu();
}

} // namespace lumarc
