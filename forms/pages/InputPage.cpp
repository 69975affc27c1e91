/*
 * Builds the page for the players' input devices and passes clicks on its key and joystick buttons
 * out as signals. Only the two device choices are bound to the settings record here.
 */
#include "forms/pages/InputPage.h"

#include "ui_InputPage.h"
#include "widgets/AppFont.h"
#include "widgets/Pictures.h"

namespace lumarc {

using Record = EmulatorSettingsRecord;

InputPage::InputPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent)
    : SettingsPage(messages, errorCaption, parent), ui(std::make_unique<Ui::InputPage>())
{
    ui->setupUi(this);
    ShowPicture(ui->Image2, QStringLiteral("gamepad.svg"), TextScaled(QSize(32, 32)));
    for (QComboBox* combo : {ui->Player1DeviceCombo, ui->Player2DeviceCombo})
        combo->setCurrentIndex(-1); // no selection until a file is read

    m_bindings.Bind<&Record::Player1Device>(ui->Player1DeviceCombo);
    m_bindings.Bind<&Record::Player2Device>(ui->Player2DeviceCombo);

    // The button is captured by value, as the loop variable is gone when a click comes.
    for (QPushButton* button : {ui->ScanKey1Button, ui->ScanKey2Button})
        connect(button, &QPushButton::clicked, this, [this, button] { Q_EMIT ScanKeyButtonClicked(button); });
    connect(ui->JoystickButton, &QPushButton::clicked, this, &InputPage::JoystickButtonClicked);
}

InputPage::~InputPage() = default;

QPushButton* InputPage::ScanKeyButton(int player) const
{
    // Players count from 0, button names from 1: player 1 gets ScanKey2Button, any other number
    // ScanKey1Button.
    return player == 1 ? ui->ScanKey2Button : ui->ScanKey1Button;
}

} // namespace lumarc
