// The folder picker of the General page, the emulator location dialog and
// the about box.
#include "forms/main/FMain.h"

#include "core/LauncherUtils.h"

#include "forms/dialogs/FAbout.h"
#include "forms/pages/GeneralPage.h"
#include "platform/ErrorBoundary.h"
#include "platform/OwnedDialog.h"
#include "ui_FMain.h"

#include <QLineEdit>

namespace lumarc {

void TMainForm::ConnectDialogHandlers()
{
    m_browseFolder.OnInitialized = [this](BrowseFolder& picker, IFolderTree& tree) {
        BrowseFolderInitialized(picker, tree);
    };
    connect(m_general, &GeneralPage::FolderClicked, this, GuardedSlot(this, &TMainForm::BrowseButtonClick));
    connect(m_general, &GeneralPage::KavroLocationClicked, this, GuardedSlot(this, &TMainForm::BrowseButton1Click));
    connect(ui->AboutMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::AboutMenuClick));
}

void TMainForm::BrowseButtonClick(QLineEdit* edit)
{
    PickFolderForEdit(m_browseFolder, m_platform.folders, this, edit);
}

void TMainForm::BrowseFolderInitialized(BrowseFolder& picker, IFolderTree& tree) { tree.SelectPath(picker.RootDir); }

void TMainForm::BrowseButton1Click()
{
    // A folder without KAVRO.EXE is questioned in the dialog's own loop, as
    // at the first start; the folder chosen is taken.
    QString directory;
    const QPointer<TMainForm> self(this);
    if (!AskKavroDir(KavroDirEdit()->text(), directory) || !self)
        return;
    KavroDirEdit()->setFocus();
    SetKavroDir(directory); // the pages show the new folder's KAVRO.CFG
}

void TMainForm::AboutMenuClick()
{
    // Should its loop delete the window (and the box with it), nothing is
    // touched after.
    OwnedDialog<TAboutBox> box(this);
    box->exec();
}

} // namespace lumarc
