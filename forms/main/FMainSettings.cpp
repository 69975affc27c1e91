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

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>

#include <QSignalBlocker>

#include <algorithm>
#include <vector>

namespace lumarc {

namespace {

void ShowCheck(QCheckBox* check, quint8 value) { check->setChecked(value == 1); }

quint8 TakeCheck(const QCheckBox* check) { return check->isChecked() ? 1 : 0; }

// A radio group's buttons carry their item index as Tag, which becomes
// their id in the group.
void NumberRadioItems(QButtonGroup* group)
{
    for (QAbstractButton* item : group->buttons())
        group->setId(item, item->property("Tag").toInt());
}

void ShowRadio(QButtonGroup* group, quint8 value)
{
    // A value beyond the last item shows the last one.
    const QList<QAbstractButton*> items = group->buttons();
    int last = -1;
    for (QAbstractButton* item : items)
        last = std::max(last, group->id(item));
    if (QAbstractButton* item = group->button(std::min<int>(value, last)))
        item->setChecked(true);
}

quint8 TakeRadio(const QButtonGroup* group, quint8 previous)
{
    const int id = group->checkedId();
    return id >= 0 ? quint8(id) : previous;
}

void ShowCombo(QComboBox* combo, quint8 value) { combo->setCurrentIndex(value < combo->count() ? int(value) : -1); }

// A list without a selection keeps the setting it showed last.
quint8 TakeCombo(const QComboBox* combo, quint8 previous)
{
    const int index = combo->currentIndex();
    return index >= 0 && index <= 255 ? quint8(index) : previous;
}

} // namespace

void TMainForm::ConnectSettingsHandlers()
{
    NumberRadioItems(ui->VideoModeGroup);
    NumberRadioItems(ui->SoundRateGroup);
    connect(ui->ReadConfigButton, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::ReadConfigButtonClick));
    connect(ui->ApplyButton, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::ApplyButtonClick));
}

void TMainForm::SettingsToControls()
{
    // Values shown from the file are not user changes: the page controls'
    // signals are held while they load. The switch check boxes are left
    // out on purpose: SyncSwitchChecks below sets them and their handler
    // runs, which leaves the command line as it is.
    std::vector<QSignalBlocker> quiet;
    for (QObject* control : std::initializer_list<QObject*>{
             ui->FrameSkipSpin, ui->AutoFrameSkipCheck, ui->Player1DeviceCombo, ui->Player2DeviceCombo, ui->ExecuteSpin,
             ui->VideoModeGroup, ui->SoundCheck, ui->SoundRateGroup, ui->StereoCheck, ui->DisableGUICheck,
             ui->ScanlinesCheck, ui->InterpolationCheck, ui->EnterSkipCheck, ui->Force8bitCheck, ui->SaveDirEdit,
             ui->GameDirEdit, ui->CopyMethodCombo, ui->NewGfxCheck, ui->KAVROCmdLineEdit})
        quiet.emplace_back(control);

    const EmulatorSettingsRecord& s = m_state.EmulatorSettings;
    ui->FrameSkipSpin->setValue(s.FrameSkip);
    ShowCheck(ui->AutoFrameSkipCheck, s.AutoFrameSkip);
    ShowCombo(ui->Player1DeviceCombo, s.Player1Device);
    ShowCombo(ui->Player2DeviceCombo, s.Player2Device);
    ui->ExecuteSpin->setValue(s.Execute);
    ShowRadio(ui->VideoModeGroup, s.VideoMode);
    ShowCheck(ui->SoundCheck, s.Sound);
    ShowRadio(ui->SoundRateGroup, s.SoundRate);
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
    quiet.clear();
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
    s.VideoMode = TakeRadio(ui->VideoModeGroup, s.VideoMode);
    s.Sound = TakeCheck(ui->SoundCheck);
    s.SoundRate = TakeRadio(ui->SoundRateGroup, s.SoundRate);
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

void TMainForm::ReadConfigButtonClick() { ReadConfig(WithTrailingSeparator(EmulatorDirectory())); }

void TMainForm::ReadConfig(const QString& directory)
{
    const QString file = ConfigFilePath(directory);

    if (!QFileInfo(directory).isDir()) {
        if (m_platform.messages.MessageBox(this, FmtLoadStr(StringId::CreateDirectory, directory), m_state.AppTitle,
                                           MsgButtons::YesNo, MsgIcon::Question)
            != mrYes)
            return;
        if (!QDir().mkdir(directory)) {
            m_platform.messages.MessageBox(this, FmtLoadStr(StringId::DirectoryNotCreated, directory), m_state.AppTitle,
                                           MsgButtons::Ok, MsgIcon::Error);
            return;
        }
    }
    if (!QFileInfo::exists(file)) {
        if (m_platform.messages.MessageBox(this, FmtLoadStr(StringId::CreateFile, file), m_state.AppTitle,
                                           MsgButtons::YesNo, MsgIcon::Question)
            != mrYes)
            return;
        CreateEmptyFile(file);
    }
    m_state.ConfigLines.LoadFromFile(file);
    WatchConfigFile(file, m_state.ConfigLines.SourceText());
    LoadSettingsFromConfig(m_state.ConfigLines, m_state.EmulatorSettings);
    SettingsToControls();
    m_readCompleted = true;
}

void TMainForm::ApplyButtonClick()
{
    const QString file = ConfigFilePath(EmulatorDirectory());

    if (QFileInfo::exists(file)
        && m_platform.messages.MessageBox(this, FmtLoadStr(StringId::OverwriteFile, file), m_state.AppTitle,
                                          MsgButtons::YesNo, MsgIcon::Question)
            != mrYes)
        return;
    ControlsToSettings();
    m_readCompleted = true; // the edit's command line is now the committed one
    StoreSettingsToConfig(m_state.EmulatorSettings, m_state.ConfigLines);
    m_state.ConfigLines.SaveToFile(file);
    WatchConfigFile(file, m_state.ConfigLines.Text()); // what was shown is what the file now holds
}

} // namespace lumarc
