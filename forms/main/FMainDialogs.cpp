// The folder picker of the General page, the emulator location dialog and
// the about box.
#include "forms/main/FMain.h"

#include "core/LauncherUtils.h"

#include "forms/dialogs/FAbout.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/pages/GeneralPage.h"
#include "platform/ErrorBoundary.h"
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
    TKavroDirDialog dialog(m_platform, m_state.AppTitle, this);
    dialog.SetDirectory(KavroDirEdit()->text());
    if (dialog.exec() == QDialog::Accepted) {
        KavroDirEdit()->setText(dialog.Directory());
        KavroDirEdit()->setFocus();
        KavroDirChanged(); // the pages show the new folder's KAVRO.CFG
    }
}

void TMainForm::AboutMenuClick()
{
    TAboutBox box(this);
    box.exec();
}

} // namespace lumarc
