#include "forms/dialogs/FJoyMap.h"

#include "ui_FJoyMap.h"

#include "core/EmulatorSettings.h"
#include "core/JoyMap.h"
#include "widgets/AccessKeys.h"
#include "widgets/KeySlotEdit.h"
#include "widgets/Pictures.h"
#include "platform/ErrorBoundary.h"

#include <QKeyEvent>
#include <QPushButton>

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
    FormCreate();
}

TJoyMapDialog::~TJoyMapDialog()
{
    FormDestroy();
}

void TJoyMapDialog::FormCreate()
{
    ui->setupUi(this);
    ui->Image1->setPixmap(Picture(QStringLiteral("pad.svg"), ui->Image1->size()));
    JoyButtons.clear();
    // A key typed in a slot edit goes on to the dialog too, so Enter and Esc
    // still close it.
    for (int slot = 0; slot < kJoySlots; ++slot) {
        connect(SlotEdit(*this, slot), &KeySlotEdit::KeyPressed, this,
                [this](KeySlotEdit* sender, const QKeyEvent& key) {
                    const QString text = key.text();
                    if (text.size() == 1)
                        GuardedSlot(this, [this, sender, &text] { BtnKeyPress(sender, text.front()); })();
                });
    }
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    new AccessKeys(this);
    // Shown at its designed place; the frame is sizeable.
    move(255, 204);
}

void TJoyMapDialog::FormDestroy()
{
    JoyButtons.clear();
}

void TJoyMapDialog::ShowJoyButtons()
{
    const qsizetype shown = std::min<qsizetype>(JoyButtons.size(), kJoySlots);
    for (qsizetype slot = 0; slot < shown; ++slot)
        SlotEdit(*this, int(slot))->SetSlotText(JoyButtonCaption(JoyButtons[slot]));
}

void TJoyMapDialog::BtnKeyPress(KeySlotEdit* sender, QChar key)
{
    if (key < u'0' || key > u'9')
        return;
    const int slot = sender->Tag();
    if (slot < 0 || slot >= JoyButtons.size())
        return;
    JoyButtons[slot] = QByteArray(1, char(key.unicode()));
    sender->SetSlotText(JoyButtonCaption(JoyButtons[slot]));
}

void EditJoyMap(Platform& platform, const QString& appTitle, QWidget* owner, QByteArray& joyMap)
{
    TJoyMapDialog dialog(platform, appTitle, owner);
    dialog.JoyButtons = LoadJoyMapItems(joyMap);
    dialog.ShowJoyButtons();
    if (dialog.exec() == QDialog::Accepted)
        joyMap = JoinCommaList(dialog.JoyButtons);
}

} // namespace lumarc
