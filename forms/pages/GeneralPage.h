#pragma once
// The General page: the emulator folder with its "..." and "Read KAVRO.CFG"
// buttons, the savefile and game directories with their folder pickers,
// the percent to execute and two flags.
#include "forms/pages/SettingsPage.h"

#include <memory>

class QLineEdit;

namespace Ui {
class GeneralPage;
}

namespace lumarc {

class GeneralPage : public SettingsPage {
    Q_OBJECT

public:
    GeneralPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent = nullptr);
    ~GeneralPage() override;

    QLineEdit* KavroDirEdit() const;
    QLineEdit* GameDirEdit() const;
    // The edits that a folder can be picked or dropped for.
    QList<QLineEdit*> FolderEdits() const;

Q_SIGNALS:
    void ReadConfigClicked();
    void KavroLocationClicked(); // the "..." beside the emulator folder
    // A Browse... button: a folder is to be picked for the edit beside it.
    void FolderClicked(QLineEdit* edit);

private:
    std::unique_ptr<Ui::GeneralPage> ui;
};

} // namespace lumarc
