#pragma once
// The keyboard dialog "Keyboard ScanKeys": the twelve key slots of one
// player's pad, assigned by pressing keys in the slot edits, by the special
// key buttons or by typing a scan code.
#include "core/EmulatorSettings.h"
#include "core/ScanCodes.h"
#include "platform/Platform.h"
#include "widgets/KeySlotEdit.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>

namespace Ui {
class TScanKeyDialog;
}
class QKeyEvent;

namespace lumarc {

class TScanKeyDialog : public QDialog {
    Q_OBJECT

public:
    TScanKeyDialog(Platform& platform, const QString& appTitle, QWidget* owner);
    ~TScanKeyDialog() override;

    // Where the handlers' errors are shown.
    IMessageBoxes& Messages() const { return m_platform.messages; }
    const QString& ErrorCaption() const { return m_appTitle; }

    Ui::TScanKeyDialog& Form() const { return *ui; }

    // The player whose row the dialog shows and edits (0 or 1).
    int Tag() const { return ScanKeys.Player; }
    void SetTag(int player);

    // Both players' slots; the dialog shows row Tag().
    ScanKeySlots ScanKeys;

    // The slot edit that last received the focus. Every successful
    // assignment gives the focus back to it.
    KeySlotEdit* ActiveKeyEdit() const { return m_activeKeyEdit; }

    void ReplaceKeyEverywhere(quint16 code, quint16 replacement);
    // Puts the code on the slot of ActiveKeyEdit and refreshes the edits.
    void AssignKey(quint16 code);
    // Sets the text of Btn1 ... Btn12 from the dialog's row.
    void RefreshKeyCaptions();

    void ButtonKeyEnter(KeySlotEdit* sender);
    void ButtonKeyDown(KeySlotEdit* sender, const QKeyEvent& key);
    void AssignTabButtonClick();
    void AssignRShiftButtonClick();
    void PrintScreenButtonClick();
    void OtherButtonClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AssignAndRefocus(quint16 code);

    Platform& m_platform;
    QString m_appTitle;
    std::unique_ptr<Ui::TScanKeyDialog> ui;
    QPointer<KeySlotEdit> m_activeKeyEdit;
};

// The work of the Input page's "Keyboard Settings..." buttons: loads both
// players' lists into a new dialog for the player, shows it, and after OK
// writes the player's list back, and the other player's too when the
// assignments took one of its keys. Cancel or the close box change nothing.
void EditScanKeys(Platform& platform, const QString& appTitle, QWidget* owner, int player,
                  EmulatorSettingsRecord& settings);

} // namespace lumarc
