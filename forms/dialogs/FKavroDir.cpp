/*
 * Shows a path edit in a window of fixed size and gives back whatever text it holds. The caller
 * fills it with SetDirectory, runs the dialog and, after OK, reads Directory. Browse hands the
 * same edit to the folder picker, whose OnInitialized hook comes back here to place the tree.
 */
#include "forms/dialogs/FKavroDir.h"

#include "platform/ErrorBoundary.h"
#include "ui_FKavroDir.h"
#include "widgets/AccessKeys.h"
#include "widgets/AppFont.h"
#include "widgets/NormalState.h"
#include "widgets/Pictures.h"
#include "widgets/SettingBindings.h"

namespace lumarc {

TKavroDirDialog::TKavroDirDialog(Platform& platform, const QString& appTitle, QWidget* owner)
    : QDialog(owner), m_platform(platform), m_appTitle(appTitle), ui(std::make_unique<Ui::TKavroDirDialog>())
{
    ui->setupUi(this);
    // CustomizeWindowHint drops the default title bar buttons, so only those named here are asked
    // for: the title and Close.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    RefuseLargeStates(this);
    ShowPicture(ui->Image1, QStringLiteral("folder_sheet.svg"), TextScaled(QSize(32, 32)));
    AllowLongestText(ui->KavroDirEdit);

    m_browseFolder.OnInitialized = [this](BrowseFolder& picker, IFolderTree& tree) {
        BrowseFolderInitialized(picker, tree);
    };
    connect(ui->BrowseButton, &QPushButton::clicked, this, GuardedSlot(this, &TKavroDirDialog::BrowseButtonClick));
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->ExitButton, &QPushButton::clicked, this, &QDialog::reject);
    new AccessKeys(this);
    adjustSize(); // the size the layout fixes, before the dialog is shown
}

TKavroDirDialog::~TKavroDirDialog() = default;

QString TKavroDirDialog::Directory() const { return ui->KavroDirEdit->text(); }

void TKavroDirDialog::SetDirectory(const QString& directory) { ui->KavroDirEdit->setText(directory); }

void TKavroDirDialog::BrowseButtonClick()
{
    PickFolderForEdit(m_browseFolder, m_platform.folders, this, ui->KavroDirEdit);
}

void TKavroDirDialog::BrowseFolderInitialized(BrowseFolder& picker, IFolderTree& tree)
{
    // RootDir is empty in a new dialog, so the first selection asked for may be an empty path.
    tree.SelectPath(picker.RootDir);
}

} // namespace lumarc
