#include "forms/dialogs/FJoyMap.h"

#include "ui_FJoyMap.h"

#include "core/EmulatorSettings.h"
#include "core/JoyMap.h"
#include "widgets/SlotEditText.h"
#include "widgets/Pictures.h"
#include "platform/ErrorBoundary.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace lumarc {

namespace {
QLineEdit* SlotEdit(const QWidget& dialog, int slot)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("Btn") + QString::number(slot + 1));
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
    for (int slot = 0; slot < kJoySlots; ++slot)
        SlotEdit(*this, slot)->installEventFilter(this);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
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
        SetSlotEditText(*SlotEdit(*this, int(slot)), JoyButtonCaption(JoyButtons[slot]));
}

void TJoyMapDialog::BtnKeyPress(QObject* sender, QChar key)
{
    if (key < u'0' || key > u'9')
        return;
    const int slot = sender->property("Tag").toInt();
    if (slot < 0 || slot >= JoyButtons.size())
        return;
    JoyButtons[slot] = QByteArray(1, char(key.unicode()));
    if (auto* edit = qobject_cast<QLineEdit*>(sender))
        SetSlotEditText(*edit, JoyButtonCaption(JoyButtons[slot]));
}

bool TJoyMapDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only the slot edits are watched. The key goes on to the edit (which is
    // read-only) and the dialog, so Enter and Esc still close it.
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<const QKeyEvent*>(event)->text();
        if (text.size() == 1)
            Guarded(m_platform.messages, this, m_appTitle, [&] { BtnKeyPress(watched, text.front()); });
    }
    return QDialog::eventFilter(watched, event);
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
