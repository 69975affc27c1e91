#pragma once
// The about box: the program's name and version, the emulator version it is
// made for, the author and rights lines and where the project lives. Every
// way of closing it (the button, Enter, Esc, the close box) simply ends it.
#include <QDialog>
#include <memory>

namespace Ui {
class TAboutBox;
}

namespace lumarc {

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* owner);
    ~TAboutBox() override;

    Ui::TAboutBox& Form() const { return *ui; }

protected:
    // Esc presses "&Kupo!" too: the button is the cancel button as well.
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ColourLink();

    std::unique_ptr<Ui::TAboutBox> ui;
};

} // namespace lumarc
