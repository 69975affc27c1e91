/*
 * Opens the dialogs that edit the key lists and the joystick map directly in the shared
 * EmulatorSettings, then refreshes the window's modified mark.
 */
#include "forms/main/FMain.h"

#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"

#include "core/LauncherUtils.h"
#include "forms/dialogs/FJoyMap.h"
#include "forms/dialogs/FScanKey.h"

#include <QPushButton>

namespace lumarc {

void TMainForm::ConnectInputHandlers()
{
    for (QPushButton* button : {ui->ScanKey1Button, ui->ScanKey2Button})
        connect(button, &QPushButton::clicked, this, GuardedSlot(this, [this, button] { ScanKeyButtonClick(button); }));
    connect(ui->JoystickButton, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::JoystickButtonClick));
}

void TMainForm::ScanKeyButtonClick(QObject* sender)
{
    EditScanKeys(m_platform, m_state.AppTitle, this, sender->property("Tag").toInt(), m_state.EmulatorSettings);
    // No page control signals this edit. ShownSettings starts from the record just edited, so a
    // changed list differs from m_appliedSettings.
    UpdateModified();
}

void TMainForm::JoystickButtonClick()
{
    EditJoyMap(m_platform, m_state.AppTitle, this, m_state.EmulatorSettings.JoyMap);
    UpdateModified();
}

} // namespace lumarc
