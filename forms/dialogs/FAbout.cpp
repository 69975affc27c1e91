/*
 * Sets up the about box once in the constructor and then only keeps its link colour in step with
 * the palette. The button and Esc both end in accept().
 */
#include "forms/dialogs/FAbout.h"

#include "core/AppIdentity.h"
#include "ui_FAbout.h"
#include "widgets/AccessKeys.h"
#include "widgets/AppFont.h"
#include "widgets/Contrast.h"
#include "widgets/NormalState.h"
#include "widgets/Pictures.h"

#include <QKeyEvent>

namespace lumarc {

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::TAboutBox>())
{
    ui->setupUi(this);
    ui->Label1->setText(QLatin1String(kAppName) + QLatin1String(" v") + QLatin1String(kAppVersion));
    // CustomizeWindowHint turns off the default title bar buttons, so only the title and the close
    // box asked for here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    RefuseLargeStates(this);
    ShowPicture(ui->Image1, QStringLiteral("lumarc.svg"), TextScaled(QSize(32, 32)));
    ui->OKBtn->setIcon(PictureIcon(QStringLiteral("kupo.svg")));
    ui->OKBtn->setIconSize(TextScaled(ui->OKBtn->iconSize()));
    ColourLink();
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    new AccessKeys(this);
    adjustSize(); // the size the layout fixes, before the box is shown
}

// Defined here, where ui_FAbout.h makes the form's type complete; the unique_ptr cannot delete it
// from the header's forward declaration.
TAboutBox::~TAboutBox() = default;

void TAboutBox::ColourLink()
{
    // The palette's link colour, readable on the dialog's background.
    QPalette palette = ui->Label6->palette();
    // The dialog's own palette, reached through this-> because the local copy of the label's hides
    // it.
    const QColor link = ReadableOn(this->palette().color(QPalette::Link), this->palette().color(QPalette::Window));
    // An unchanged colour is not set again, which spares the label a needless palette change.
    if (palette.color(QPalette::WindowText) != link) {
        palette.setColor(QPalette::WindowText, link);
        ui->Label6->setPalette(palette);
    }
}

void TAboutBox::changeEvent(QEvent* event)
{
    // The colours can change while the box is open, for instance with the desktop's theme.
    if (event->type() == QEvent::PaletteChange)
        ColourLink();
    QDialog::changeEvent(event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    // Goes through the button, so the result is Accepted; QDialog's own handling of Esc would
    // reject.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        ui->OKBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace lumarc
