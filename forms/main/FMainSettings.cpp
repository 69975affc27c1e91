// The General, Display, Input and Sound pages: showing EmulatorSettings and
// the command line in the controls and taking them back, Read and Apply.
#include "forms/main/FMain.h"

#include "core/ApplyUndo.h"
#include "core/ConfigChanges.h"
#include "core/ConfigLines.h"
#include "core/EmulatorSettings.h"
#include "core/LaunchCommand.h"
#include "core/LauncherUtils.h"
#include "core/TextEdge.h"
#include "core/WholeFile.h"
#include "forms/StringTable.h"
#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"
#include "widgets/SettingBindings.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <functional>

#include <algorithm>
#include <vector>

namespace lumarc {

namespace {

// Enter in the emulator folder box takes a folder typed there, as leaving
// the box does; Apply follows only on the folder the pages already show.
class KavroDirEnter final : public QObject {
public:
    KavroDirEnter(QLineEdit* edit, std::function<bool()> take) : QObject(edit), m_take(std::move(take))
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        return m_take();
    }

private:
    std::function<bool()> m_take;
};

} // namespace

void TMainForm::ConnectSettingsHandlers()
{
    // Each setting that a page shows, bound to its control.
    using Record = EmulatorSettingsRecord;
    m_bindings = new SettingBindings(this);
    m_bindings->Bind<&Record::FrameSkip>(ui->FrameSkipSpin);
    m_bindings->Bind<&Record::AutoFrameSkip>(ui->AutoFrameSkipCheck);
    m_bindings->Bind<&Record::Player1Device>(ui->Player1DeviceCombo);
    m_bindings->Bind<&Record::Player2Device>(ui->Player2DeviceCombo);
    m_bindings->Bind<&Record::Execute>(ui->ExecuteSpin);
    m_bindings->Bind<&Record::VideoMode>({ui->VideoModeItem0, ui->VideoModeItem1, ui->VideoModeItem2,
                                          ui->VideoModeItem3, ui->VideoModeItem4, ui->VideoModeItem5,
                                          ui->VideoModeItem6, ui->VideoModeItem7});
    m_bindings->Bind<&Record::Sound>(ui->SoundCheck);
    m_bindings->Bind<&Record::SoundRate>(
        {ui->SoundRateItem0, ui->SoundRateItem1, ui->SoundRateItem2, ui->SoundRateItem3});
    m_bindings->Bind<&Record::Stereo>(ui->StereoCheck);
    m_bindings->Bind<&Record::GUIDisable>(ui->DisableGUICheck);
    m_bindings->Bind<&Record::Scanlines>(ui->ScanlinesCheck);
    m_bindings->Bind<&Record::Interpolation>(ui->InterpolationCheck);
    m_bindings->Bind<&Record::EnterSkip>(ui->EnterSkipCheck);
    m_bindings->Bind<&Record::Force8bit>(ui->Force8bitCheck);
    m_bindings->Bind<&Record::SaveDirectory>(ui->SaveDirEdit);
    m_bindings->Bind<&Record::GameDirectory>(ui->GameDirEdit);
    m_bindings->Bind<&Record::CopyMethod>(ui->CopyMethodCombo);
    m_bindings->Bind<&Record::NewGfx>(ui->NewGfxCheck);
    for (QLineEdit* edit : {ui->KavroDirEdit, ui->KAVROCmdLineEdit})
        AllowLongestText(edit);
    connect(ui->ReadConfigButton, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::ReadConfigButtonClick));
    connect(ui->ApplyButton, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::ApplyButtonClick));

    // Every change in the pages updates the mark of unapplied changes.
    const auto changed = GuardedSlot(this, &TMainForm::UpdateModified);
    connect(m_bindings, &SettingBindings::Changed, this, changed);
    connect(ui->KAVROCmdLineEdit, &QLineEdit::textChanged, this, changed);
    m_appliedSettings = ShownSettings();

    connect(ui->KavroDirEdit, &QLineEdit::editingFinished, this, GuardedSlot(this, &TMainForm::KavroDirChanged));
    new KavroDirEnter(ui->KavroDirEdit, [this] {
        if (ConfigFilePath(EmulatorDirectory()) == m_configFile)
            return false; // the folder shown: Enter is Apply's
        GuardedSlot(this, &TMainForm::KavroDirChanged)();
        return true;
    });
}

bool TMainForm::HasUnappliedChanges() const
{
    // Before a Read or Apply the edit's empty text is no change of the
    // stored command line; after one, the committed copy is what it showed.
    return ShownSettings() != m_appliedSettings
        || (m_readCompleted && ui->KAVROCmdLineEdit->text() != m_state.LauncherCmdLine);
}

void TMainForm::UpdateModified() { setWindowModified(HasUnappliedChanges()); }

void TMainForm::SettingsToControls()
{
    // Values shown from the file are not user changes: the bindings show
    // them quietly, and the command line's signals are held while it loads.
    // The switch check boxes are left out on purpose: SyncSwitchChecks below
    // sets them and their handler runs, which leaves the command line as it
    // is.
    m_bindings->Show(m_state.EmulatorSettings);
    {
        const QSignalBlocker quiet(ui->KAVROCmdLineEdit);
        ui->KAVROCmdLineEdit->setText(m_state.LauncherCmdLine);
    }
    SyncSwitchChecks(); // reads the command line just put into the edit
}

EmulatorSettingsRecord TMainForm::ShownSettings() const
{
    // The settings as read, with the key lists the input dialogs edit; a
    // value that a control cannot show stays until the player changes it.
    EmulatorSettingsRecord shown = m_state.EmulatorSettings;
    m_bindings->Take(shown);
    return shown;
}

void TMainForm::ControlsToSettings()
{
    m_state.EmulatorSettings = ShownSettings();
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
            != MsgResult::Yes)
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
            != MsgResult::Yes)
            return;
        CreateEmptyFile(file);
    }
    m_state.ConfigLines.LoadFromFile(file);
    WatchConfigFile(file, m_state.ConfigLines.SourceText());
    LoadSettingsFromConfig(m_state.ConfigLines, m_state.EmulatorSettings);
    SettingsToControls();
    PagesShow(file);
}

void TMainForm::ShowConfigOf(const QString& file)
{
    if (QFileInfo::exists(file)) {
        m_state.ConfigLines.LoadFromFile(file);
        WatchConfigFile(file, m_state.ConfigLines.SourceText());
    } else {
        m_state.ConfigLines.Clear(); // Apply makes it
        WatchConfigFile(file, QByteArrayView());
    }
    LoadSettingsFromConfig(m_state.ConfigLines, m_state.EmulatorSettings);
    SettingsToControls();
    PagesShow(file);
}

void TMainForm::PagesShow(const QString& file)
{
    m_readCompleted = true;
    m_configFile = file;
    m_configDirText = ui->KavroDirEdit->text();
    m_appliedSettings = m_state.EmulatorSettings;
    UpdateModified();
}

QString TMainForm::PagesFile() const
{
    return m_configFile.isEmpty() ? ConfigFilePath(EmulatorDirectory()) : m_configFile;
}

void TMainForm::KavroDirChanged()
{
    if (m_takingKavroDir)
        return; // a question of the change itself took the focus
    const QScopedValueRollback taking(m_takingKavroDir, true);
    const QString file = ConfigFilePath(EmulatorDirectory());
    if (file == m_configFile)
        return;
    // Changes made before any file was shown belong to no file yet.
    if (!m_configFile.isEmpty() && !SettleUnappliedChanges()) {
        const QSignalBlocker quiet(ui->KavroDirEdit);
        ui->KavroDirEdit->setText(m_configDirText);
        return;
    }
    ShowConfigOf(file);
}

bool TMainForm::SettleUnappliedChanges()
{
    if (!HasUnappliedChanges())
        return true;
    const QString file = PagesFile();
    switch (m_platform.messages.MessageBox(this, FmtLoadStr(StringId::ApplyChanges, file), m_state.AppTitle,
                                           MsgButtons::YesNoCancel, MsgIcon::Question)) {
    case MsgResult::Yes:
        ApplyTo(file);
        return true;
    case MsgResult::No:
        return true;
    default:
        return false;
    }
}

QString TMainForm::ApplyDetails(const QString& file) const
{
    const EmulatorSettingsRecord settings = ShownSettings();
    ConfigLineList after = m_state.ConfigLines;
    StoreSettingsToConfig(settings, after);
    // Against what the file holds now; the lines last read stand in for a
    // file that cannot be read.
    const WholeFileRead read = ReadWholeFile(file);
    return ConfigChangesText(read.error.isEmpty() ? CompareConfigFile(read.bytes, after)
                                                  : CompareConfigLines(m_state.ConfigLines, after));
}

void TMainForm::ApplyButtonClick()
{
    const QString file = ConfigFilePath(EmulatorDirectory());
    // The pages show another file than the folder's (the folder was typed
    // and not left, or a start-up read stopped): its own lines come first.
    if (file != m_configFile && (!m_configFile.isEmpty() || QFileInfo::exists(file))) {
        KavroDirChanged();
        return;
    }

    if (QFileInfo::exists(file)
        && m_platform.messages.DetailedMessageBox(this, FmtLoadStr(StringId::OverwriteFile, file), ApplyDetails(file),
                                                  m_state.AppTitle, MsgButtons::YesNo, MsgIcon::Question)
            != MsgResult::Yes)
        return;
    ApplyTo(file);
}

void TMainForm::ApplyTo(const QString& file)
{
    if (file != m_configFile) {
        // Only the file's own lines go into it.
        if (QFileInfo::exists(file))
            m_state.ConfigLines.LoadFromFile(file);
        else
            m_state.ConfigLines.Clear();
    }
    ControlsToSettings();
    m_readCompleted = true; // the edit's command line is now the committed one
    StoreSettingsToConfig(m_state.EmulatorSettings, m_state.ConfigLines);
    SaveConfigKeepingUndo(m_state.ConfigLines, file);  // what the file held first, for Undo Apply
    WatchConfigFile(file, m_state.ConfigLines.Text()); // what was shown is what the file now holds
    UpdateUndoApplyMenu();
    if (file == PagesFile()) {
        if (m_configFile.isEmpty())
            m_configDirText = ui->KavroDirEdit->text();
        m_configFile = file;
        m_appliedSettings = m_state.EmulatorSettings;
    }
    UpdateModified();
}

} // namespace lumarc
