#pragma once
// The Switches page: the working copy of the emulator's command line, in
// KAVROCmdLineEdit, and the check boxes and the gamma spinner that edit it.
// Each switch of the switch table has its check box here, made from its row.
// Nothing on the page touches the committed command line.
#include "core/Switches.h"
#include "forms/pages/SettingsPage.h"

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace Ui {
class SwitchesPage;
}

namespace lumarc {

class SwitchesPage : public SettingsPage {
    Q_OBJECT

public:
    SwitchesPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent = nullptr);
    ~SwitchesPage() override;

    QLineEdit* CommandLineEdit() const;
    // Shows the command line without reporting a change, and sets the check
    // boxes from it (the switch sync).
    void ShowCommandLine(const QString& text);
    // The check box of the switch table's row.
    QCheckBox* SwitchCheck(const EmulatorSwitch& aSwitch) const;

    // A check box was ticked or cleared: its switch is added to the text or
    // removed from it.
    void SwitchCheckClick(QCheckBox* box);
    // The gamma spinner moves from the old position (its switch goes) to
    // the new (its switch comes).
    void GammaSpinChanging(int oldPosition);
    void GammaSpinClick(int newPosition);
    // Ticks each box whose switch the text holds and clears the others.
    void SyncSwitchChecks();

private:
    void MakeSwitchChecks();

    std::unique_ptr<Ui::SwitchesPage> ui;
    std::vector<QCheckBox*> m_checks; // one per row of the switch table, in its order
    int m_gammaPosition = 0;          // the spinner's position before a change
};

} // namespace lumarc
