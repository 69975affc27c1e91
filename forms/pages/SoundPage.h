#pragma once
// The Sound page: sound emulation, its rate, stereo and 8-bit sound.
#include "forms/pages/SettingsPage.h"

#include <memory>

namespace Ui {
class SoundPage;
}

namespace lumarc {

class SoundPage : public SettingsPage {
    Q_OBJECT

public:
    SoundPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent = nullptr);
    ~SoundPage() override;

private:
    std::unique_ptr<Ui::SoundPage> ui;
};

} // namespace lumarc
