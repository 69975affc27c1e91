/*
 * Builds the page of display settings and ties its controls to fields of the settings record. The
 * constructor does the work: it creates the form, then binds the controls. After that the base
 * class's ShowSettings and TakeSettings carry the values, and its Changed signal tells of the
 * player's edits.
 */
#include "forms/pages/DisplayPage.h"

#include "ui_DisplayPage.h"
#include "widgets/AccessibleNames.h"
#include "widgets/AppFont.h"
#include "widgets/Pictures.h"

#include <QLineEdit>

namespace lumarc {

using Record = EmulatorSettingsRecord;

DisplayPage::DisplayPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent)
    : SettingsPage(messages, errorCaption, parent), ui(std::make_unique<Ui::DisplayPage>())
{
    // Sets the ui pointers that the lines below go through, so it comes first.
    ui->setupUi(this);
    // The spin box's own edit box carries the name of the buddy edit.
    ui->FrameSkipSpin->findChild<QLineEdit*>()->setObjectName(QStringLiteral("FrameSkipEdit"));
    NameSpinBoxEdits(this);
    ShowPicture(ui->Image1, QStringLiteral("monitor.svg"), TextScaled(QSize(32, 32)));
    ui->CopyMethodCombo->setCurrentIndex(-1); // no selection until a file is read

    m_bindings.Bind<&Record::FrameSkip>(ui->FrameSkipSpin);
    m_bindings.Bind<&Record::AutoFrameSkip>(ui->AutoFrameSkipCheck);
    // Eight items stand for one field, so they are bound in a single call.
    m_bindings.Bind<&Record::VideoMode>({ui->VideoModeItem0, ui->VideoModeItem1, ui->VideoModeItem2, ui->VideoModeItem3,
                                         ui->VideoModeItem4, ui->VideoModeItem5, ui->VideoModeItem6,
                                         ui->VideoModeItem7});
    m_bindings.Bind<&Record::Scanlines>(ui->ScanlinesCheck);
    m_bindings.Bind<&Record::Interpolation>(ui->InterpolationCheck);
    m_bindings.Bind<&Record::NewGfx>(ui->NewGfxCheck);
    m_bindings.Bind<&Record::CopyMethod>(ui->CopyMethodCombo);
}

// Defaulted here, where Ui::DisplayPage is a complete type that unique_ptr can delete.
DisplayPage::~DisplayPage() = default;

} // namespace lumarc
