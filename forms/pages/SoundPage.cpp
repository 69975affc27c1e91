/*
 * Builds the page of sound settings and binds its controls to the settings record, through which
 * the base class shows and takes back the values.
 */
#include "forms/pages/SoundPage.h"

#include "ui_SoundPage.h"
#include "widgets/AppFont.h"
#include "widgets/Pictures.h"

namespace lumarc {

using Record = EmulatorSettingsRecord;

SoundPage::SoundPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent)
    : SettingsPage(messages, errorCaption, parent), ui(std::make_unique<Ui::SoundPage>())
{
    ui->setupUi(this);
    ShowPicture(ui->Image3, QStringLiteral("speakers.svg"), TextScaled(QSize(32, 32)));

    m_bindings.Bind<&Record::Sound>(ui->SoundCheck);
    // The four rate items share one field, so they go in together.
    m_bindings.Bind<&Record::SoundRate>(
        {ui->SoundRateItem0, ui->SoundRateItem1, ui->SoundRateItem2, ui->SoundRateItem3});
    m_bindings.Bind<&Record::Stereo>(ui->StereoCheck);
    m_bindings.Bind<&Record::Force8bit>(ui->Force8bitCheck);
}

SoundPage::~SoundPage() = default;

} // namespace lumarc
