#pragma once
// The keyboard dialog "Keyboard ScanKeys": the twelve key slots of one
// player's pad, assigned by pressing keys in the slot edits, by the special
// key buttons or by typing a scan code. A line under the pad says what each
// key did (a key taken from another slot, the other player's too, and what
// that slot holds now), and the slots it changed are marked until the next
// key; the focus then goes on to the next slot.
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

    // The slot edit that last received the focus: the slot a key goes to.
    KeySlotEdit* ActiveKeyEdit() const { return m_activeKeyEdit; }

    void ReplaceKeyEverywhere(quint16 code, quint16 replacement);
    // Puts the code on the slot of ActiveKeyEdit and refreshes the edits;
    // the line says what happened (keyName names a key without a scan code)
    // and the own slots it changed are marked, those of the key before are
    // not any more.
    ScanKeyAssignment AssignKey(quint16 code, const QString& keyName = {});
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
    // AssignKey, then the focus goes to the next slot in the dialog's order
    // when the slot took the key (or held it already), else back to the
    // slot.
    void AssignAndMoveOn(quint16 code, const QString& keyName = {});
    void ReturnToSlot();

    Platform& m_platform;
    QString m_appTitle;
    std::unique_ptr<Ui::TScanKeyDialog> ui;
    QPointer<KeySlotEdit> m_activeKeyEdit;
};

// The work of the Input page's "Keyboard Settings..." buttons: loads both
// players' lists into a new dialog for the player, shows it centred on the
// owner, and after OK
// writes the player's list back, and the other player's too when the
// assignments took one of its keys. Cancel or the close box change nothing.
void EditScanKeys(Platform& platform, const QString& appTitle, QWidget* owner, int player,
                  EmulatorSettingsRecord& settings);

} // namespace lumarc
