#include "forms/main/FMain.h"

#include "ui_FMain.h"

#include "core/LauncherUtils.h"
#include "forms/dialogs/FJoyMap.h"
#include "forms/dialogs/FScanKey.h"

#include <QPushButton>

namespace lumarc {

void TMainForm::ConnectInputHandlers()
{
    for (QPushButton* button : {ui->ScanKey1Button, ui->ScanKey2Button})
        connect(button, &QPushButton::clicked, this, [this, button] { Guard([&] { ScanKeyButtonClick(button); }); });
    connect(ui->JoystickButton, &QPushButton::clicked, this, [this] { Guard([this] { JoystickButtonClick(); }); });
}

void TMainForm::ScanKeyButtonClick(QObject* sender)
{
    EditScanKeys(m_platform, this, sender->property("Tag").toInt(), LauncherUtils::EmulatorSettings);
}

void TMainForm::JoystickButtonClick()
{
    EditJoyMap(m_platform, this, LauncherUtils::EmulatorSettings.JoyMap);
}

} // namespace lumarc
