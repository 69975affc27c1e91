// The settings pages: showing EmulatorSettings and the command line in the
// pages and taking them back, Read and Apply.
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
#include "forms/pages/GeneralPage.h"
#include "forms/pages/SwitchesPage.h"
#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <functional>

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
    connect(m_general, &GeneralPage::ReadConfigClicked, this, GuardedSlot(this, &TMainForm::ReadConfigButtonClick));
    connect(ui->ApplyButton, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::ApplyButtonClick));

    // Every change in the pages updates the mark of unapplied changes.
    for (SettingsPage* page : m_pages)
        connect(page, &SettingsPage::Changed, this, GuardedSlot(this, &TMainForm::UpdateModified));
    m_appliedSettings = ShownSettings();

    connect(KavroDirEdit(), &QLineEdit::editingFinished, this, GuardedSlot(this, &TMainForm::KavroDirChanged));
    new KavroDirEnter(KavroDirEdit(), [this] {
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
        || (m_readCompleted && CommandLineEdit()->text() != m_state.LauncherCmdLine);
}

void TMainForm::UpdateModified() { setWindowModified(HasUnappliedChanges()); }

void TMainForm::SettingsToControls()
{
    // Values shown from the file are not the player's changes: the pages
    // show them quietly. The command line goes last; the switch check boxes
    // follow it.
    for (SettingsPage* page : m_pages)
        page->ShowSettings(m_state.EmulatorSettings);
    m_switches->ShowCommandLine(m_state.LauncherCmdLine);
}

EmulatorSettingsRecord TMainForm::ShownSettings() const
{
    // The settings as read, with the key lists the input dialogs edit; a
    // value that a control cannot show stays until the player changes it.
    EmulatorSettingsRecord shown = m_state.EmulatorSettings;
    for (const SettingsPage* page : m_pages)
        page->TakeSettings(shown);
    return shown;
}

void TMainForm::ControlsToSettings()
{
    m_state.EmulatorSettings = ShownSettings();
    m_state.LauncherCmdLine = CommandLineEdit()->text();
}

QString TMainForm::EmulatorDirectory() const
{
    return lumarc::EmulatorDirectory(KavroDirEdit()->text(), m_platform.application.ExeName());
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
    m_configDirText = KavroDirEdit()->text();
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
        const QSignalBlocker quiet(KavroDirEdit());
        KavroDirEdit()->setText(m_configDirText);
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
            m_configDirText = KavroDirEdit()->text();
        m_configFile = file;
        m_appliedSettings = m_state.EmulatorSettings;
    }
    UpdateModified();
}

} // namespace lumarc
