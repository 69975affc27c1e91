#include "forms/dialogs/FScanKey.h"

#include "ui_FScanKey.h"

#include "core/TextRules.h"
#include "forms/StringTable.h"
#include "platform/ErrorBoundary.h"
#include "platform/KeyTranslation.h"
#include "platform/OwnedDialog.h"
#include "widgets/AccessKeys.h"
#include "widgets/DialogPlace.h"
#include "widgets/KeySlotEdit.h"
#include "widgets/LiveLine.h"
#include "widgets/NormalState.h"
#include "widgets/PadDrawing.h"
#include "widgets/Pictures.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <array>

namespace lumarc {

namespace {
constexpr quint16 kTabCode = 15;
constexpr quint16 kRightShiftCode = 54;
constexpr quint16 kPrintScreenCode = 55;

// The pad button of each slot, as a screen reader names the slot's edit.
constexpr std::array<const char*, kScanSlots> kSlotButtonNames = {"Right", "Left", "Down", "Up", "Start", "Select",
                                                                  "B",     "Y",    "A",    "X",  "L",     "R"};

KeySlotEdit* SlotEdit(const QWidget& dialog, int slot)
{
    return dialog.findChild<KeySlotEdit*>(QStringLiteral("Btn") + QString::number(slot + 1));
}

// What a key is called on the keyboard ("F11", "Pause"), for a key that has
// no scan code; empty when Qt knows no name for it.
QString KeyName(const QKeyEvent& key)
{
    if (key.key() == 0 || key.key() == Qt::Key_unknown)
        return {};
    return QKeySequence(key.key()).toString(QKeySequence::NativeText);
}

// "Alt+K", the access key a caption marks.
QString AccessKeyText(const QString& caption)
{
    return QKeySequence::mnemonic(caption).toString(QKeySequence::NativeText);
}
} // namespace

TScanKeyDialog::TScanKeyDialog(Platform& platform, const QString& appTitle, QWidget* owner)
    : QDialog(owner), m_platform(platform), m_appTitle(appTitle), ui(std::make_unique<Ui::TScanKeyDialog>())
{
    ui->setupUi(this);
    // A fixed frame whose only title-bar button is the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    RefuseLargeStates(this);
    ShowPicture(ui->Image1, QStringLiteral("pad.svg"), ui->PadDrawing->PlacedSize(ui->Image1));
    SetTag(0);

    for (int slot = 0; slot < kScanSlots; ++slot) {
        KeySlotEdit* edit = SlotEdit(*this, slot);
        edit->SetKeepsKeys(true);
        connect(edit, &KeySlotEdit::Entered, this, GuardedSlot(this, &TScanKeyDialog::ButtonKeyEnter));
        connect(edit, &KeySlotEdit::KeyPressed, this, GuardedSlot(this, &TScanKeyDialog::ButtonKeyDown));
    }

    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->AssignTabButton, &QPushButton::clicked, this, GuardedSlot(this, &TScanKeyDialog::AssignTabButtonClick));
    connect(ui->AssignRShiftButton, &QPushButton::clicked, this,
            GuardedSlot(this, &TScanKeyDialog::AssignRShiftButtonClick));
    connect(ui->PrintScreenButton, &QPushButton::clicked, this,
            GuardedSlot(this, &TScanKeyDialog::PrintScreenButtonClick));
    connect(ui->Button1, &QPushButton::clicked, this, GuardedSlot(this, &TScanKeyDialog::OtherButtonClick));
    new AccessKeys(this);

    // Esc and Enter are keys to assign, so the line says how to leave.
    ui->HintLabel->setText(QStringLiteral("Esc and Enter are keys to assign: %1 is OK, %2 is Cancel. Tab skips a slot.")
                               .arg(AccessKeyText(ui->OKButton->text()), AccessKeyText(ui->CancelButton->text())));
    // The line keeps room for two lines, so that the dialog keeps its size
    // whatever it says.
    ui->AssignmentLine->setFixedHeight(2 * QFontMetrics(ui->AssignmentLine->font()).lineSpacing() + 4);
    QFont bold = ui->PlayerLabel->font();
    bold.setBold(true);
    ui->PlayerLabel->setFont(bold);

    // Centred on the owner, wherever that was moved.
    CentreOnOwner(*this, owner);
}

TScanKeyDialog::~TScanKeyDialog() = default;

void TScanKeyDialog::SetTag(int player)
{
    ScanKeys.Player = player;
    setProperty("Tag", player);
    ui->PlayerLabel->setText(PlayerName(player == 1 ? 1 : 0));
    const QString playerName = QStringLiteral("Player %1 ").arg(player == 1 ? 2 : 1);
    for (int slot = 0; slot < kScanSlots; ++slot)
        SlotEdit(*this, slot)->setAccessibleName(playerName + QLatin1String(kSlotButtonNames[std::size_t(slot)]));
}

void TScanKeyDialog::ReplaceKeyEverywhere(quint16 code, quint16 replacement)
{
    ScanKeys.ReplaceKeyEverywhere(code, replacement);
}

ScanKeyAssignment TScanKeyDialog::AssignKey(quint16 code, const QString& keyName)
{
    ScanKeys.ActiveSlot = m_activeKeyEdit ? m_activeKeyEdit->Tag() : 0;
    const ScanKeyAssignment assignment = ScanKeys.AssignKey(code);
    RefreshKeyCaptions();
    const int own = ScanKeys.Player == 1 ? 1 : 0;
    for (int slot = 0; slot < kScanSlots; ++slot) {
        const bool changed =
            std::any_of(assignment.changes.cbegin(), assignment.changes.cend(),
                        [own, slot](const ScanSlotChange& c) { return c.player == own && c.slot == slot; });
        SlotEdit(*this, slot)->SetMarked(changed);
    }
    ui->AssignmentLine->Say(AssignmentText(assignment, keyName));
    return assignment;
}

void TScanKeyDialog::RefreshKeyCaptions()
{
    // Any player other than 1 reads row 0, which keeps the index inside the two rows.
    const int player = ScanKeys.Player == 1 ? 1 : 0;
    for (int slot = 0; slot < kScanSlots; ++slot)
        SlotEdit(*this, slot)->SetSlotText(ScanSlotText(ScanKeys.ScanKeys[player][slot]));
}

// Buttons never come through here, so a click on one leaves the last slot edit as the target of
// its code.
void TScanKeyDialog::ButtonKeyEnter(KeySlotEdit* sender) { m_activeKeyEdit = sender; }

void TScanKeyDialog::ButtonKeyDown(KeySlotEdit*, const QKeyEvent& key)
{
    AssignAndMoveOn(ScanCodeFromKeyEvent(key) & 0xFFFFu, KeyName(key));
}

void TScanKeyDialog::AssignAndMoveOn(quint16 code, const QString& keyName)
{
    using Outcome = ScanKeyAssignment::Outcome;
    const Outcome outcome = AssignKey(code, keyName).outcome;
    if (!m_activeKeyEdit)
        return;
    if (outcome != Outcome::Assigned && outcome != Outcome::AlreadyThere) {
        ReturnToSlot();
        return;
    }
    // The next control in the tab order that takes the focus: the next
    // slot, and after the last one OK.
    QWidget* next = m_activeKeyEdit->nextInFocusChain();
    while (next && next != m_activeKeyEdit
           && (next->window() != this || !next->isVisible() || !next->isEnabled()
               || (next->focusPolicy() & Qt::TabFocus) != Qt::TabFocus))
        next = next->nextInFocusChain();
    if (next && next != m_activeKeyEdit)
        next->setFocus(Qt::TabFocusReason);
    else
        ReturnToSlot();
}

void TScanKeyDialog::ReturnToSlot()
{
    if (m_activeKeyEdit)
        m_activeKeyEdit->setFocus(Qt::OtherFocusReason);
}

void TScanKeyDialog::AssignTabButtonClick() { AssignAndMoveOn(kTabCode); }
void TScanKeyDialog::AssignRShiftButtonClick() { AssignAndMoveOn(kRightShiftCode); }
void TScanKeyDialog::PrintScreenButtonClick() { AssignAndMoveOn(kPrintScreenCode); }

void TScanKeyDialog::OtherButtonClick()
{
    QString text;
    const QPointer<TScanKeyDialog> self(this);
    const bool given =
        m_platform.input.InputQuery(this, QStringLiteral("Assign Special Keys"),
                                    QStringLiteral("Please specify the desired Special Key Scancode:"), text);
    if (!self)
        return;
    if (!given) {
        ReturnToSlot();
        return;
    }
    const std::optional<qint32> code = ParseIntegerText(text);
    if (!code || *code < kFirstScanCode || *code > kLastScanCode) {
        m_platform.messages.MessageBox(this, FmtLoadStr(StringId::InvalidScanCode, text), m_appTitle, MsgButtons::Ok,
                                       MsgIcon::Error);
        if (self)
            ReturnToSlot();
        return;
    }
    AssignAndMoveOn(quint16(*code));
}

void TScanKeyDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog itself would reject on Esc and click a default button on Enter, so both are accepted
    // here and never reach it. With the focus on something other than a button, Enter does
    // nothing.
    switch (event->key()) {
    case Qt::Key_Escape:
        // There is no cancel button: Esc does not close the dialog.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // There is no default button: Enter presses the focused button only.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TScanKeyDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first control in the tab order takes the focus, so keys go to
    // slot 0 from the start.
    ui->Btn1->setFocus(Qt::TabFocusReason);
    // Set directly as well, because setFocus brings a focus event only once the window is active,
    // and an assignment before that needs its slot.
    ButtonKeyEnter(ui->Btn1);
}

void EditScanKeys(Platform& platform, const QString& appTitle, QWidget* owner, int player,
                  EmulatorSettingsRecord& settings)
{
    QByteArray* const lists[2] = {&settings.ScanKey1, &settings.ScanKey2};
    const int own = player == 1 ? 1 : 0;

    // Should its loop delete the owner, the dialog goes with it: nothing is
    // read from it then.
    OwnedDialog<TScanKeyDialog> dialog(platform, appTitle, owner);
    dialog->SetTag(own);
    for (int p = 0; p < 2; ++p)
        dialog->ScanKeys.LoadRow(p, *lists[p]);
    const ScanKeySlots loaded = dialog->ScanKeys;
    dialog->RefreshKeyCaptions();

    if (dialog->exec() != QDialog::Accepted || !dialog)
        return;
    // The other player's list is written too when an assignment took one of
    // its keys, so that no key stands on both pads.
    for (int p = 0; p < 2; ++p) {
        const bool changed = !std::equal(std::begin(loaded.ScanKeys[p]), std::end(loaded.ScanKeys[p]),
                                         std::begin(dialog->ScanKeys.ScanKeys[p]));
        if (p == own || changed)
            *lists[p] = dialog->ScanKeys.StoreRow(p, *lists[p]);
    }
}

} // namespace lumarc
