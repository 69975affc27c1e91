// The folder picker of the General page, the emulator location dialog and
// the about box.
#include "forms/main/FMain.h"

#include "core/LauncherUtils.h"

#include "forms/dialogs/FAbout.h"
#include "forms/dialogs/FKavroDir.h"
#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"

#include <QLineEdit>
#include <array>

namespace lumarc {

namespace {
// The edit each Browse button fills, by the button's Tag.
constexpr std::array<const char*, 2> BrowseEditNames = {"SaveDirEdit", "GameDirEdit"};
} // namespace

void TMainForm::ConnectDialogHandlers()
{
    m_browseFolder.OnInitialized = [this](BrowseFolder& picker, IFolderTree& tree) {
        BrowseFolderInitialized(picker, tree);
    };
    // The lambda keeps its own copy of the button, because the handler tells the two apart by the
    // sender's Tag.
    for (QPushButton* button : {ui->BrowseButton2, ui->Button1})
        connect(button, &QPushButton::clicked, this, GuardedSlot(this, [this, button] { BrowseButtonClick(button); }));
    connect(ui->BrowseButton1, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::BrowseButton1Click));
    connect(ui->AboutMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::AboutMenuClick));
}

void TMainForm::BrowseButtonClick(QObject* sender)
{
    const int tag = sender->property("Tag").toInt();
    // Tags count from 1 and the array from 0, so Tag 2 fills GameDirEdit. A button without the
    // property reads as 0 and does nothing.
    if (tag < 1 || tag > int(BrowseEditNames.size()))
        return;
    auto* edit = findChild<QLineEdit*>(QLatin1String(BrowseEditNames[tag - 1]));
    if (edit)
        PickFolderForEdit(m_browseFolder, m_platform.folders, this, edit);
}

void TMainForm::BrowseFolderInitialized(BrowseFolder& picker, IFolderTree& tree) { tree.SelectPath(picker.RootDir); }

void TMainForm::BrowseButton1Click()
{
    TKavroDirDialog dialog(m_platform, m_state.AppTitle, this);
    dialog.SetDirectory(ui->KavroDirEdit->text());
    if (dialog.exec() == QDialog::Accepted) {
        // setText does not emit editingFinished, so KavroDirChanged is called by hand below, once
        // the edit holds the text it reads. Cancel in its question about unapplied changes puts
        // the former folder back.
        ui->KavroDirEdit->setText(dialog.Directory());
        ui->KavroDirEdit->setFocus();
        KavroDirChanged(); // the pages show the new folder's KAVRO.CFG
    }
}

void TMainForm::AboutMenuClick()
{
    // exec returns only after the box has closed, so the box can live on the stack.
    TAboutBox box(this);
    box.exec();
}

} // namespace lumarc
