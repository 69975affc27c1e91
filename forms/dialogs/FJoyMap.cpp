#include "forms/dialogs/FJoyMap.h"

#include "ui_FJoyMap.h"

#include "core/EmulatorSettings.h"
#include "core/JoyMap.h"
#include "platform/ErrorBoundary.h"
#include "platform/OwnedDialog.h"
#include "widgets/AccessKeys.h"
#include "widgets/DialogPlace.h"
#include "widgets/KeySlotEdit.h"
#include "widgets/PadDrawing.h"
#include "widgets/Pictures.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace lumarc {

namespace {
KeySlotEdit* SlotEdit(const QWidget& dialog, int slot)
{
    return dialog.findChild<KeySlotEdit*>(QStringLiteral("Btn") + QString::number(slot + 1));
}
} // namespace

TJoyMapDialog::TJoyMapDialog(Platform& platform, const QString& appTitle, QWidget* owner)
    : QDialog(owner), m_platform(platform), m_appTitle(appTitle), ui(std::make_unique<Ui::TJoyMapDialog>())
{
    m_started.start();
    m_clock = [this] { return m_started.elapsed(); };
    FormCreate();
    CentreOnOwner(*this, owner);
}

TJoyMapDialog::~TJoyMapDialog()
{
    StopPads();
    FormDestroy();
}

void TJoyMapDialog::FormCreate()
{
    ui->setupUi(this);
    ShowPicture(ui->Image1, QStringLiteral("pad.svg"), ui->PadDrawing->PlacedSize(ui->Image1));
    JoyButtons.clear();
    // A key typed in a slot edit goes on to the dialog too, so Enter and Esc
    // still close it.
    for (int slot = 0; slot < kJoySlots; ++slot) {
        KeySlotEdit* edit = SlotEdit(*this, slot);
        connect(edit, &KeySlotEdit::KeyPressed, this,
                GuardedSlot(this, [this](KeySlotEdit* sender, const QKeyEvent& key) {
                    const QString text = key.text();
                    if (text.size() == 1)
                        BtnKeyPress(sender, text.front());
                }));
        // A number is typed into one slot: another slot begins a new one.
        connect(edit, &KeySlotEdit::Entered, this, [this] { m_entry.Reset(); });
    }
    ui->HintLabel->setText(JoyMapHintText());
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The next look is set off when one ends, so that looks are never closer
    // than the interval, also after one came late.
    m_padTimer.setSingleShot(true);
    m_padTimer.setTimerType(Qt::PreciseTimer); // never sooner than the interval
    connect(&m_padTimer, &QTimer::timeout, this, GuardedSlot(this, &TJoyMapDialog::PadTimerTimer));
    AccessKeys::MarkAsData(ui->PadStatusLabel); // the pads' own names
    new AccessKeys(this);
    adjustSize();
    ShowPadStatus();
}

void TJoyMapDialog::FormDestroy() { JoyButtons.clear(); }

void TJoyMapDialog::ShowJoyButtons()
{
    const qsizetype shown = std::min<qsizetype>(JoyButtons.size(), kJoySlots);
    for (qsizetype slot = 0; slot < shown; ++slot)
        SlotEdit(*this, int(slot))->SetSlotText(JoyButtonCaption(JoyButtons[slot]));
}

void TJoyMapDialog::BtnKeyPress(KeySlotEdit* sender, QChar key)
{
    const int slot = sender->Tag();
    if (slot < 0 || slot >= JoyButtons.size())
        return;
    const std::optional<JoyButtonEntry::Result> result = m_entry.Typed(slot, key, m_clock());
    if (!result)
        return;
    JoyButtons[slot] = result->item;
    sender->SetSlotText(JoyButtonCaption(JoyButtons[slot]));
}

void TJoyMapDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Guarded(Messages(), this, ErrorCaption(), [this] { StartPads(); });
}

void TJoyMapDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ShowPadStatus(); // the status line's room follows the dialog's width
}

void TJoyMapDialog::hideEvent(QHideEvent* event)
{
    // Minimised, the dialog keeps listening; closed, it stops.
    if (!event->spontaneous())
        StopPads();
    QDialog::hideEvent(event);
}

void TJoyMapDialog::StartPads()
{
    if (!m_pads && m_platform.gamepads) {
        m_pads = m_platform.gamepads->Open();
        if (m_pads)
            LookAgainLater();
    }
    ShowPadStatus();
}

void TJoyMapDialog::StopPads()
{
    m_padTimer.stop();
    m_pads.reset();
}

void TJoyMapDialog::PadTimerTimer()
{
    if (!m_pads)
        return;
    bool padsChanged = false;
    for (const GamepadEvent& event : m_pads->TakeEvents()) {
        if (event.kind == GamepadEvent::ButtonPressed)
            PadButtonPress(event.button);
        else
            padsChanged = true;
    }
    if (padsChanged)
        ShowPadStatus();
    if (m_pads)
        LookAgainLater();
}

void TJoyMapDialog::LookAgainLater()
{
    m_padTimer.start(m_pads->PadNames().isEmpty() ? PadWatchInterval : PadPollInterval);
}

void TJoyMapDialog::PadButtonPress(int button)
{
    auto* edit = qobject_cast<KeySlotEdit*>(QApplication::focusWidget());
    if (!edit || edit->window() != this)
        return;
    const int slot = edit->Tag();
    if (slot < 0 || slot >= JoyButtons.size())
        return;
    // The pad's first button, index 0, is "Button #1".
    const std::optional<JoyButtonEntry::Result> result = m_entry.Pressed(button);
    if (!result)
        return;
    JoyButtons[slot] = result->item;
    edit->SetSlotText(JoyButtonCaption(JoyButtons[slot]));
    focusNextChild();
}

void TJoyMapDialog::ShowPadStatus()
{
    const QStringList names = m_pads ? m_pads->PadNames() : QStringList();
    const QString status = names.isEmpty() ? QStringLiteral("No joystick connected")
                                           : QStringLiteral("Listening to: ") + names.join(QStringLiteral(", "));
    // One line: a text too long for it ends in an ellipsis and is shown in
    // full as the tip.
    QLabel* label = ui->PadStatusLabel;
    const QString shown = QFontMetrics(label->font()).elidedText(status, Qt::ElideRight, label->width());
    label->setText(shown);
    label->setToolTip(shown == status ? QString() : status);
}

void EditJoyMap(Platform& platform, const QString& appTitle, QWidget* owner, QByteArray& joyMap)
{
    // Should its loop delete the owner, the dialog goes with it: nothing is
    // read from it then.
    OwnedDialog<TJoyMapDialog> dialog(platform, appTitle, owner);
    dialog->JoyButtons = LoadJoyMapItems(joyMap);
    dialog->ShowJoyButtons();
    if (dialog->exec() == QDialog::Accepted && dialog)
        joyMap = JoinCommaList(dialog->JoyButtons);
}

} // namespace lumarc
