#pragma once
// The Input page: each player's input device and keyboard keys, and the
// joystick mapping.
#include "forms/pages/SettingsPage.h"

#include <memory>

class QPushButton;

namespace Ui {
class InputPage;
}

namespace lumarc {

class InputPage : public SettingsPage {
    Q_OBJECT

public:
    InputPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent = nullptr);
    ~InputPage() override;

    // The "Keyboard Settings..." button of player 0 or 1; its Tag is the player.
    QPushButton* ScanKeyButton(int player) const;

Q_SIGNALS:
    void ScanKeyButtonClicked(QPushButton* button);
    void JoystickButtonClicked();

private:
    std::unique_ptr<Ui::InputPage> ui;
};

} // namespace lumarc
