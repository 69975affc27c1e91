#include "forms/dialogs/FAbout.h"

#include "core/AppIdentity.h"
#include "ui_FAbout.h"
#include "widgets/AccessKeys.h"
#include "widgets/FitCaptions.h"
#include "widgets/Pictures.h"

#include <QKeyEvent>

namespace lumarc {

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::TAboutBox>())
{
    ui->setupUi(this);
    ui->Label1->setText(QLatin1String(kAppName) + QLatin1String(" v") + QLatin1String(kAppVersion));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(342, 203);
    FitCaptions(this);
    ui->Image1->setPixmap(ProgramIcon().pixmap(32, 32));
    ui->OKBtn->setIcon(QIcon(Picture(QStringLiteral("kupo.svg"), QSize(16, 22))));
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    new AccessKeys(this);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        ui->OKBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace lumarc
