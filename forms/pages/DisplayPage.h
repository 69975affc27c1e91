#pragma once
// The Display page: frame skipping, the video mode, scan lines,
// interpolation, the graphics engine and the copy method.
#include "forms/pages/SettingsPage.h"

#include <memory>

namespace Ui {
class DisplayPage;
}

namespace lumarc {

class DisplayPage : public SettingsPage {
    Q_OBJECT

public:
    DisplayPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent = nullptr);
    ~DisplayPage() override;

private:
    std::unique_ptr<Ui::DisplayPage> ui;
};

} // namespace lumarc
