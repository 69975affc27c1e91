// The General, Display, Input and Sound pages: showing EmulatorSettings and
// the command line in the controls and taking them back, Read and Apply.
#include "forms/main/FMain.h"

#include "core/ConfigLines.h"
#include "core/EmulatorSettings.h"
#include "core/LaunchCommand.h"
#include "core/LauncherUtils.h"
#include "core/TextEdge.h"
#include "forms/StringTable.h"
#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"

#include <QDir>
#include <QFileInfo>
#include <QRadioButton>

#include <algorithm>

namespace lumarc {

namespace {

void ShowCheck(QCheckBox* check, quint8 value)
{
    check->setChecked(value == 1);
}

quint8 TakeCheck(const QCheckBox* check)
{
    return check->isChecked() ? 1 : 0;
}

// The items of a radio group are its radio buttons named after the index
// ("VideoModeItem0" ... "VideoModeItem7").
QList<QRadioButton*> RadioItems(QGroupBox* group)
{
    QList<QRadioButton*> items = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    const auto index = [](const QRadioButton* item) {
        const QString name = item->objectName();
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit())
            --digits;
        return name.mid(digits).toInt();
    };
    std::sort(items.begin(), items.end(),
              [&](const QRadioButton* a, const QRadioButton* b) { return index(a) < index(b); });
    return items;
}

void ShowRadio(QGroupBox* group, quint8 value)
{
    const QList<QRadioButton*> items = RadioItems(group);
    if (!items.isEmpty())
        items.at(qMin<qsizetype>(value, items.size() - 1))->setChecked(true);
}

quint8 TakeRadio(QGroupBox* group, quint8 previous)
{
    const QList<QRadioButton*> items = RadioItems(group);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i)->isChecked())
            return quint8(i);
    return previous;
}

void ShowCombo(QComboBox* combo, quint8 value)
{
    combo->setCurrentIndex(value < combo->count() ? int(value) : -1);
}

// A list without a selection keeps the setting it showed last.
quint8 TakeCombo(const QComboBox* combo, quint8 previous)
{
    const int index = combo->currentIndex();
    return index >= 0 && index <= 255 ? quint8(index) : previous;
}

} // namespace

void TMainForm::ConnectSettingsHandlers()
{
    connect(ui->ReadConfigButton, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::ReadConfigButtonClick));
    connect(ui->ApplyButton, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::ApplyButtonClick));
}

void TMainForm::SettingsToControls()
{
    const EmulatorSettingsRecord& s = m_state.EmulatorSettings;
    ui->FrameSkipSpin->setValue(s.FrameSkip);
    ShowCheck(ui->AutoFrameSkipCheck, s.AutoFrameSkip);
    ShowCombo(ui->Player1DeviceCombo, s.Player1Device);
    ShowCombo(ui->Player2DeviceCombo, s.Player2Device);
    ui->ExecuteSpin->setValue(s.Execute);
    ShowRadio(ui->VideoModeGrp, s.VideoMode);
    ShowCheck(ui->SoundCheck, s.Sound);
    ShowRadio(ui->SoundRateGrp, s.SoundRate);
    ShowCheck(ui->StereoCheck, s.Stereo);
    ShowCheck(ui->DisableGUICheck, s.GUIDisable);
    ShowCheck(ui->ScanlinesCheck, s.Scanlines);
    ShowCheck(ui->InterpolationCheck, s.Interpolation);
    ShowCheck(ui->EnterSkipCheck, s.EnterSkip);
    ShowCheck(ui->Force8bitCheck, s.Force8bit);
    ui->SaveDirEdit->setText(TextFromBytes(s.SaveDirectory));
    ui->GameDirEdit->setText(TextFromBytes(s.GameDirectory));
    ShowCombo(ui->CopyMethodCombo, s.CopyMethod);
    ShowCheck(ui->NewGfxCheck, s.NewGfx);
    ui->KAVROCmdLineEdit->setText(m_state.LauncherCmdLine);
    SyncSwitchChecks(); // reads the command line just put into the edit
}

void TMainForm::ControlsToSettings()
{
    EmulatorSettingsRecord& s = m_state.EmulatorSettings;
    s.FrameSkip = quint8(ui->FrameSkipSpin->value());
    s.AutoFrameSkip = TakeCheck(ui->AutoFrameSkipCheck);
    s.Player1Device = TakeCombo(ui->Player1DeviceCombo, s.Player1Device);
    s.Player2Device = TakeCombo(ui->Player2DeviceCombo, s.Player2Device);
    s.Execute = quint8(ui->ExecuteSpin->value());
    s.VideoMode = TakeRadio(ui->VideoModeGrp, s.VideoMode);
    s.Sound = TakeCheck(ui->SoundCheck);
    s.SoundRate = TakeRadio(ui->SoundRateGrp, s.SoundRate);
    s.Stereo = TakeCheck(ui->StereoCheck);
    s.GUIDisable = TakeCheck(ui->DisableGUICheck);
    s.Scanlines = TakeCheck(ui->ScanlinesCheck);
    s.Interpolation = TakeCheck(ui->InterpolationCheck);
    s.EnterSkip = TakeCheck(ui->EnterSkipCheck);
    s.Force8bit = TakeCheck(ui->Force8bitCheck);
    s.SaveDirectory = BytesFromText(ui->SaveDirEdit->text(), s.SaveDirectory);
    s.GameDirectory = BytesFromText(ui->GameDirEdit->text(), s.GameDirectory);
    s.CopyMethod = TakeCombo(ui->CopyMethodCombo, s.CopyMethod);
    s.NewGfx = TakeCheck(ui->NewGfxCheck);
    m_state.LauncherCmdLine = ui->KAVROCmdLineEdit->text();
}

QString TMainForm::EmulatorDirectory() const
{
    return lumarc::EmulatorDirectory(ui->KavroDirEdit->text(), m_platform.application.ExeName());
}

void TMainForm::ReadConfigButtonClick()
{
    const QString directory = WithTrailingSeparator(EmulatorDirectory());
    const QString file = ConfigFilePath(directory);

    if (!QFileInfo(directory).isDir()) {
        if (m_platform.messages.MessageBox(this, FmtLoadStr(StringId::CreateDirectory, directory), m_state.AppTitle, MsgButtons::YesNo,
                                           MsgIcon::Question) != mrYes)
            return;
        if (!QDir().mkdir(directory)) {
            m_platform.messages.MessageBox(this, FmtLoadStr(StringId::DirectoryNotCreated, directory), m_state.AppTitle, MsgButtons::Ok,
                                           MsgIcon::Error);
            return;
        }
    }
    if (!QFileInfo::exists(file)) {
        if (m_platform.messages.MessageBox(this, FmtLoadStr(StringId::CreateFile, file), m_state.AppTitle, MsgButtons::YesNo,
                                           MsgIcon::Question) != mrYes)
            return;
        CreateEmptyFile(file);
    }
    m_state.ConfigLines.LoadFromFile(file);
    LoadSettingsFromConfig(m_state.ConfigLines, m_state.EmulatorSettings);
    SettingsToControls();
    m_readCompleted = true;
}

void TMainForm::ApplyButtonClick()
{
    const QString file = ConfigFilePath(EmulatorDirectory());

    if (QFileInfo::exists(file)
        && m_platform.messages.MessageBox(this, FmtLoadStr(StringId::OverwriteFile, file), m_state.AppTitle, MsgButtons::YesNo,
                                          MsgIcon::Question) != mrYes)
        return;
    ControlsToSettings();
    m_readCompleted = true; // the edit's command line is now the committed one
    StoreSettingsToConfig(m_state.EmulatorSettings, m_state.ConfigLines);
    m_state.ConfigLines.SaveToFile(file);
}

} // namespace lumarc
