/*
 * Passes the Input page's button clicks to the scan key and joystick dialogs, then brings the
 * window's modified state up to date.
 */
#include "forms/main/FMain.h"

#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"

#include "core/LauncherUtils.h"
#include "forms/dialogs/FJoyMap.h"
#include "forms/dialogs/FScanKey.h"
#include "forms/pages/InputPage.h"

#include <QPushButton>

namespace lumarc {

void TMainForm::ConnectInputHandlers()
{
    connect(m_input, &InputPage::ScanKeyButtonClicked, this, GuardedSlot(this, &TMainForm::ScanKeyButtonClick));
    connect(m_input, &InputPage::JoystickButtonClicked, this, GuardedSlot(this, &TMainForm::JoystickButtonClick));
}

void TMainForm::ScanKeyButtonClick(QObject* sender)
{
    // The window may be deleted while the dialog is open; self is then null and no member is
    // touched.
    const QPointer<TMainForm> self(this);
    // A sender without a Tag property counts as 0.
    EditScanKeys(m_platform, m_state.AppTitle, this, sender->property("Tag").toInt(), m_state.EmulatorSettings);
    if (self)
        UpdateModified();
}

void TMainForm::JoystickButtonClick()
{
    const QPointer<TMainForm> self(this);
    EditJoyMap(m_platform, m_state.AppTitle, this, m_state.EmulatorSettings.JoyMap);
    // Runs however the dialog ended, as no result is looked at.
    if (self)
        UpdateModified();
}

} // namespace lumarc
