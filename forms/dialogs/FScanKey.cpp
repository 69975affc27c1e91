#include "forms/dialogs/FScanKey.h"

#include "ui_FScanKey.h"

#include "core/TextRules.h"
#include "forms/StringTable.h"
#include "platform/ErrorBoundary.h"
#include "platform/KeyTranslation.h"
#include "widgets/AccessKeys.h"
#include "widgets/KeySlotEdit.h"
#include "widgets/NormalState.h"
#include "widgets/PadDrawing.h"
#include "widgets/Pictures.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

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

    // Centred on the screen, not over the owner.
    adjustSize();
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

TScanKeyDialog::~TScanKeyDialog() = default;

void TScanKeyDialog::SetTag(int player)
{
    ScanKeys.Player = player;
    setProperty("Tag", player);
    const QString playerName = QStringLiteral("Player %1 ").arg(player == 1 ? 2 : 1);
    for (int slot = 0; slot < kScanSlots; ++slot)
        SlotEdit(*this, slot)->setAccessibleName(playerName + QLatin1String(kSlotButtonNames[std::size_t(slot)]));
}

void TScanKeyDialog::ReplaceKeyEverywhere(quint16 code, quint16 replacement)
{
    ScanKeys.ReplaceKeyEverywhere(code, replacement);
}

void TScanKeyDialog::AssignKey(quint16 code)
{
    ScanKeys.ActiveSlot = m_activeKeyEdit ? m_activeKeyEdit->Tag() : 0;
    ScanKeys.AssignKey(code);
    RefreshKeyCaptions();
}

void TScanKeyDialog::RefreshKeyCaptions()
{
    const int player = ScanKeys.Player == 1 ? 1 : 0;
    for (int slot = 0; slot < kScanSlots; ++slot)
        SlotEdit(*this, slot)->SetSlotText(ScanSlotText(ScanKeys.ScanKeys[player][slot]));
}

void TScanKeyDialog::ButtonKeyEnter(KeySlotEdit* sender) { m_activeKeyEdit = sender; }

void TScanKeyDialog::ButtonKeyDown(KeySlotEdit*, const QKeyEvent& key)
{
    AssignKey(ScanCodeFromKeyEvent(key) & 0xFFFFu);
    if (m_activeKeyEdit)
        m_activeKeyEdit->setFocus();
}

void TScanKeyDialog::AssignAndRefocus(quint16 code)
{
    AssignKey(code);
    if (m_activeKeyEdit)
        m_activeKeyEdit->setFocus();
}

void TScanKeyDialog::AssignTabButtonClick() { AssignAndRefocus(kTabCode); }
void TScanKeyDialog::AssignRShiftButtonClick() { AssignAndRefocus(kRightShiftCode); }
void TScanKeyDialog::PrintScreenButtonClick() { AssignAndRefocus(kPrintScreenCode); }

void TScanKeyDialog::OtherButtonClick()
{
    QString text;
    if (!m_platform.input.InputQuery(this, QStringLiteral("Assign Special Keys"),
                                     QStringLiteral("Please specify the desired Special Key Scancode:"), text))
        return;
    const std::optional<qint32> code = ParseIntegerText(text);
    if (!code || *code < 1 || *code > 83) {
        m_platform.messages.MessageBox(this, FmtLoadStr(StringId::InvalidScanCode, text), m_appTitle, MsgButtons::Ok,
                                       MsgIcon::Error);
        return;
    }
    AssignAndRefocus(quint16(*code));
}

void TScanKeyDialog::keyPressEvent(QKeyEvent* event)
{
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
    ButtonKeyEnter(ui->Btn1);
}

void EditScanKeys(Platform& platform, const QString& appTitle, QWidget* owner, int player,
                  EmulatorSettingsRecord& settings)
{
    QByteArray* const lists[2] = {&settings.ScanKey1, &settings.ScanKey2};
    const int own = player == 1 ? 1 : 0;

    TScanKeyDialog dialog(platform, appTitle, owner);
    dialog.SetTag(own);
    for (int p = 0; p < 2; ++p)
        dialog.ScanKeys.LoadRow(p, *lists[p]);
    const ScanKeySlots loaded = dialog.ScanKeys;
    dialog.RefreshKeyCaptions();

    if (dialog.exec() != QDialog::Accepted)
        return;
    // The other player's list is written too when an assignment took one of
    // its keys, so that no key stands on both pads.
    for (int p = 0; p < 2; ++p) {
        const bool changed = !std::equal(std::begin(loaded.ScanKeys[p]), std::end(loaded.ScanKeys[p]),
                                         std::begin(dialog.ScanKeys.ScanKeys[p]));
        if (p == own || changed)
            *lists[p] = dialog.ScanKeys.StoreRow(p, *lists[p]);
    }
}

} // namespace lumarc
