/*
 * Builds the page with the emulator folder, the save and game directories and a few run options.
 * Values of the settings record travel through the bindings; button clicks only leave as signals,
 * and the receiver does the reading or folder picking. The accessors lend out edits that the form
 * still owns.
 */
#include "forms/pages/GeneralPage.h"

#include "ui_GeneralPage.h"
#include "widgets/AccessibleNames.h"

#include <QStyle>

namespace lumarc {

using Record = EmulatorSettingsRecord;

GeneralPage::GeneralPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent)
    : SettingsPage(messages, errorCaption, parent), ui(std::make_unique<Ui::GeneralPage>())
{
    ui->setupUi(this);
    // The spin box's own edit box carries the name of the buddy edit.
    ui->ExecuteSpin->findChild<QLineEdit*>()->setObjectName(QStringLiteral("Percent2ExecEdit"));
    NameSpinBoxEdits(this);
    // KavroDirEdit is bound to no field: ShowSettings and TakeSettings pass it by, and typing in
    // it does not raise Changed through the bindings.
    m_bindings.Bind<&Record::SaveDirectory>(ui->SaveDirEdit);
    m_bindings.Bind<&Record::GameDirectory>(ui->GameDirEdit);
    m_bindings.Bind<&Record::Execute>(ui->ExecuteSpin);
    m_bindings.Bind<&Record::GUIDisable>(ui->DisableGUICheck);
    m_bindings.Bind<&Record::EnterSkip>(ui->EnterSkipCheck);
    AllowLongestText(ui->KavroDirEdit);

    // The "..." button is as narrow as its caption; the style makes a button
    // with a caption at least as wide as a word.
    QPushButton* location = ui->BrowseButton1;
    const QStyle* style = location->style();
    // Caption, button margin and a frame on both sides: a caption of 12 pixels, a margin of 6 and
    // a frame of 2 give 12 + 6 + 2 * 2 = 22.
    location->setFixedWidth(location->fontMetrics().horizontalAdvance(location->text())
                            + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, location)
                            + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, location));

    connect(ui->ReadConfigButton, &QPushButton::clicked, this, &GeneralPage::ReadConfigClicked);
    connect(ui->BrowseButton1, &QPushButton::clicked, this, &GeneralPage::KavroLocationClicked);
    // A click does not say which edit it is for, so each lambda adds its own.
    connect(ui->BrowseButton2, &QPushButton::clicked, this, [this] { Q_EMIT FolderClicked(ui->SaveDirEdit); });
    connect(ui->Button1, &QPushButton::clicked, this, [this] { Q_EMIT FolderClicked(ui->GameDirEdit); });
}

GeneralPage::~GeneralPage() = default;

QLineEdit* GeneralPage::KavroDirEdit() const { return ui->KavroDirEdit; }

QLineEdit* GeneralPage::GameDirEdit() const { return ui->GameDirEdit; }

QList<QLineEdit*> GeneralPage::FolderEdits() const { return {ui->KavroDirEdit, ui->SaveDirEdit, ui->GameDirEdit}; }

} // namespace lumarc
