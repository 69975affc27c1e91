// The General, Display, Input and Sound pages: showing EmulatorSettings and
// the command line in the controls and taking them back, Read and Apply.
#include "forms/main/FMain.h"

#include "core/ApplyUndo.h"
#include "core/ConfigChanges.h"
#include "core/ConfigFileWatch.h"
#include "core/ConfigLines.h"
#include "core/EmulatorSettings.h"
#include "core/LaunchCommand.h"
#include "core/LauncherUtils.h"
#include "core/TextEdge.h"
#include "core/WholeFile.h"
#include "forms/StringTable.h"
#include "platform/ErrorBoundary.h"
#include "ui_FMain.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <QKeyEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <functional>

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

// The value rules of the controls, by kind: a check box, a spinner, a
// drop-down list or a radio group shows a number, an edit box a text.
void ShowSetting(QObject* control, const EmulatorSetting& setting, const EmulatorSettingsRecord& s)
{
    if (setting.text) {
        static_cast<QLineEdit*>(control)->setText(TextFromBytes(s.*setting.text));
        return;
    }
    const quint8 value = s.*setting.number;
    if (auto* check = qobject_cast<QCheckBox*>(control))
        ShowCheck(check, value);
    else if (auto* spin = qobject_cast<QSpinBox*>(control))
        spin->setValue(value);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        ShowCombo(combo, value);
    else
        ShowRadio(static_cast<QButtonGroup*>(control), value);
}

void TakeSetting(const QObject* control, const EmulatorSetting& setting, EmulatorSettingsRecord& s)
{
    if (setting.text) {
        s.*setting.text = BytesFromText(static_cast<const QLineEdit*>(control)->text(), s.*setting.text);
        return;
    }
    quint8& value = s.*setting.number;
    if (auto* check = qobject_cast<const QCheckBox*>(control))
        value = TakeCheck(check);
    else if (auto* spin = qobject_cast<const QSpinBox*>(control))
        value = quint8(spin->value());
    else if (auto* combo = qobject_cast<const QComboBox*>(control))
        value = TakeCombo(combo, value);
    else
        value = TakeRadio(static_cast<const QButtonGroup*>(control), value);
}

// The control of the setting's row, of a kind that can show it.
QObject* BoundControl(const QObject& form, const EmulatorSetting& setting)
{
    QObject* control = form.findChild<QObject*>(QLatin1String(setting.control));
    const bool fits = setting.text ? qobject_cast<QLineEdit*>(control) != nullptr
                                   : qobject_cast<QCheckBox*>(control) || qobject_cast<QSpinBox*>(control)
            || qobject_cast<QComboBox*>(control) || qobject_cast<QButtonGroup*>(control);
    if (!fits)
        qFatal("setting %s: no control %s that can show it", setting.key, setting.control);
    return control;
}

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
    NumberRadioItems(ui->VideoModeGroup);
    NumberRadioItems(ui->SoundRateGroup);
    for (const EmulatorSetting& setting : EmulatorSettingTable()) {
        if (setting.control)
            m_settingControls.push_back({&setting, BoundControl(*this, setting)});
    }
    connect(ui->ReadConfigButton, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::ReadConfigButtonClick));
    connect(ui->ApplyButton, &QPushButton::clicked, this, GuardedSlot(this, &TMainForm::ApplyButtonClick));

    // Every change in the pages updates the mark of unapplied changes.
    const auto changed = GuardedSlot(this, &TMainForm::UpdateModified);
    for (const SettingControl& bound : m_settingControls) {
        QObject* control = bound.control;
        if (auto* check = qobject_cast<QCheckBox*>(control))
            connect(check, &QCheckBox::toggled, this, changed);
        else if (auto* spin = qobject_cast<QSpinBox*>(control))
            connect(spin, &QSpinBox::valueChanged, this, changed);
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            connect(combo, &QComboBox::currentIndexChanged, this, changed);
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            connect(edit, &QLineEdit::textChanged, this, changed);
        else if (auto* group = qobject_cast<QButtonGroup*>(control))
            connect(group, &QButtonGroup::idToggled, this, changed);
    }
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
    // Values shown from the file are not user changes: the page controls'
    // signals are held while they load. The switch check boxes are left
    // out on purpose: SyncSwitchChecks below sets them and their handler
    // runs, which leaves the command line as it is.
    std::vector<QSignalBlocker> quiet;
    for (const SettingControl& bound : m_settingControls)
        quiet.emplace_back(bound.control);
    quiet.emplace_back(ui->KAVROCmdLineEdit);

    for (const SettingControl& bound : m_settingControls)
        ShowSetting(bound.control, *bound.setting, m_state.EmulatorSettings);
    ui->KAVROCmdLineEdit->setText(m_state.LauncherCmdLine);
    quiet.clear();
    SyncSwitchChecks(); // reads the command line just put into the edit
}

EmulatorSettingsRecord TMainForm::ShownSettings() const
{
    EmulatorSettingsRecord shown = m_state.EmulatorSettings; // with the key lists the input dialogs edit
    for (const SettingControl& bound : m_settingControls)
        TakeSetting(bound.control, *bound.setting, shown);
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

    const QFileInfo folder(QDir::cleanPath(directory));
    if (folder.exists() && !folder.isDir()) {
        // A file where the folder should be: there is nothing to create.
        m_platform.messages.MessageBox(
            this, QStringLiteral("\"%1\" is a file, not a folder: it holds no KAVRO.CFG.").arg(folder.filePath()),
            m_state.AppTitle, MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    if (!folder.isDir()) {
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
    // A link to nothing is not offered to be made: the load says where it
    // points.
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink()) {
        if (m_platform.messages.MessageBox(this, FmtLoadStr(StringId::CreateFile, file), m_state.AppTitle,
                                           MsgButtons::YesNo, MsgIcon::Question)
            != MsgResult::Yes)
            return;
        CreateEmptyFile(file);
    }
    m_state.ConfigLines.LoadFromFile(file);
    // The digest of the bytes read, worked out once by the load.
    m_configWatch->Track(file, m_state.ConfigLines.FileSize(), m_state.ConfigLines.FileDigest());
    LoadSettingsFromConfig(m_state.ConfigLines, m_state.EmulatorSettings);
    SettingsToControls();
    PagesShow(file);
}

void TMainForm::ShowConfigOf(const QString& file)
{
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
        m_state.ConfigLines.LoadFromFile(file);
        m_configWatch->Track(file, m_state.ConfigLines.FileSize(), m_state.ConfigLines.FileDigest());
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
    if (!m_configFile.isEmpty() && !SettleUnappliedChanges(ApplyFor::FolderChange)) {
        const QSignalBlocker quiet(ui->KavroDirEdit);
        ui->KavroDirEdit->setText(m_configDirText);
        return;
    }
    ShowConfigOf(file);
}

namespace {

using ApplyFor = TMainForm::ApplyFor;

// What each answer of the question whether to apply leads to.
QString ApplyChangesAnswers(ApplyFor purpose, const QString& folder)
{
    switch (purpose) {
    case ApplyFor::Close:
        return QStringLiteral("Yes: Apply shows what it writes into the file, then the window closes.\n"
                              "No: the window closes; the changes are dropped, and the file stays as it is.\n"
                              "Cancel: the window stays open, with the changes.");
    case ApplyFor::Run:
        return QStringLiteral("Yes: Apply shows what it writes into the file, then the emulator starts.\n"
                              "No: the emulator starts with the command line the Switches page shows; the file "
                              "stays as it is, and the changes stay in the window, not applied.\n"
                              "Cancel: nothing starts; the changes stay in the window.");
    case ApplyFor::FolderChange:
        return QStringLiteral("Yes: Apply shows what it writes into the file, then the pages show the new folder.\n"
                              "No: the changes are dropped, the file stays as it is, and the pages show the new "
                              "folder.\n"
                              "Cancel: the folder stays \"%1\", with the changes.")
            .arg(folder);
    case ApplyFor::Button:
        break;
    }
    return QString();
}

// What No at one of Apply's own questions leaves.
QString NothingWritten(ApplyFor purpose)
{
    switch (purpose) {
    case ApplyFor::Close:
        return QStringLiteral("No: nothing is written, and the window stays open, with the changes.");
    case ApplyFor::Run:
        return QStringLiteral("No: nothing is written and nothing starts; the changes stay in the window.");
    case ApplyFor::FolderChange:
        return QStringLiteral("No: nothing is written, and the folder stays, with the changes.");
    case ApplyFor::Button:
        break;
    }
    return QStringLiteral("No: nothing is written; the changes stay in the window.");
}

bool SameLines(const ConfigLineList& a, const ConfigLineList& b)
{
    if (a.Count() != b.Count())
        return false;
    for (qsizetype i = 0; i < a.Count(); ++i) {
        const QByteArrayView x = a.Line(i);
        const QByteArrayView y = b.Line(i);
        if ((x.data() != y.data() || x.size() != y.size()) && x != y)
            return false;
    }
    return true;
}

// The file is the one the plan read, unwritten since: the same inode, size
// and time of the last write. Its change time is not asked: the copy for
// Undo Apply gives the file a second name, which changes it (and a save
// that fails after that leaves the file's bytes as they were).
bool AsRead(const FileStamp& now, const FileStamp& read)
{
    return now.exists == read.exists && now.regular == read.regular && now.device == read.device
        && now.inode == read.inode && now.size == read.size && now.modifiedNs == read.modifiedNs;
}

// What an Apply writes into a file, worked out before it is asked about.
struct ApplyPlan {
    ApplyReadBefore read;        // the file as it was read for the plan: its bytes, digest and stamp
    ConfigLineList lines;        // what the save writes
    QString details;             // the lines it changes, as the question shows them
    bool changedOutside = false; // the file holds lines other than those last read or written
};

// The file's own lines as it holds them now (shown: the lines last read or
// written, which a file that is not there has none of), the settings
// written into them. The file is read once, and split into lines only when
// it holds other bytes than those the shown lines stand for. A file that is
// there but cannot be read is reported before anything is asked.
ApplyPlan PlanApply(const QString& file, const ConfigLineList& shown, bool shownIsFile,
                    const EmulatorSettingsRecord& settings)
{
    ApplyPlan plan;
    plan.read = ReadForApply(file); // puts back a save in place cut short first
    const bool asShown = shownIsFile && plan.read.existed && shown.FileSize() == plan.read.bytes.size()
        && shown.FileDigest() == plan.read.digest;
    ConfigLineList current;
    if (asShown || (!plan.read.existed && shownIsFile))
        current = shown;
    else if (plan.read.existed)
        current.ShareText(plan.read.bytes);
    plan.changedOutside = plan.read.existed && shownIsFile && !asShown && !SameLines(current, shown);
    plan.lines = current;
    StoreSettingsToConfig(settings, plan.lines);
    plan.details = ConfigChangesText(plan.read.existed ? CompareConfigFile(current, plan.read.bytes.size(), plan.lines)
                                                       : CompareConfigFile(QByteArrayView(), plan.lines));
    return plan;
}

} // namespace

bool TMainForm::SettleUnappliedChanges(ApplyFor purpose)
{
    if (!HasUnappliedChanges())
        return true;
    const QString file = PagesFile();
    const QString text = FmtLoadStr(StringId::ApplyChanges, file) + QStringLiteral("\n\n")
        + ApplyChangesAnswers(purpose, m_configDirText);
    switch (m_platform.messages.MessageBox(this, text, m_state.AppTitle, MsgButtons::YesNoCancel, MsgIcon::Question)) {
    case MsgResult::Yes:
        return ConfirmAndApply(file, purpose);
    case MsgResult::No:
        return true;
    default:
        return false;
    }
}

bool TMainForm::ConfirmAndApply(const QString& file, ApplyFor purpose)
{
    const QPointer<TMainForm> self(this);
    for (;;) {
        const ApplyPlan plan = PlanApply(file, m_state.ConfigLines, file == m_configFile, ShownSettings());
        const QString undoProblem = ApplyUndoUnavailable();
        if (plan.read.existed || !undoProblem.isEmpty()) {
            QString text = plan.read.existed
                ? FmtLoadStr(StringId::OverwriteFile, file)
                : QStringLiteral("The file '%1' does not exist; Apply makes it.").arg(file);
            if (plan.changedOutside)
                text += QStringLiteral("\n\nThe file was changed by another program after Lumarc read it: its lines "
                                       "stay, except those the details list as changed.");
            if (!undoProblem.isEmpty())
                text += QStringLiteral("\n\nUndo Apply will not be possible: ") + undoProblem;
            text += QStringLiteral("\n\nYes: the lines listed in the details are written; every other line of the "
                                   "file stays as it is.\n")
                + NothingWritten(purpose);
            const MsgResult answer =
                m_platform.messages.DetailedMessageBox(this, text, plan.details, m_state.AppTitle, MsgButtons::YesNo,
                                                       undoProblem.isEmpty() ? MsgIcon::Question : MsgIcon::Warning);
            if (!self || answer != MsgResult::Yes)
                return false;
            // Written meanwhile: what the question showed no longer holds;
            // it is asked again with the file as it is now.
            if (!AsRead(StampOf(file), plan.read.stamp))
                continue;
        }
        try {
            ApplyTo(file, plan.lines, plan.read, undoProblem.isEmpty());
        } catch (const UndoCopyError& error) {
            // The copy could not be written (a full disk): the file was not.
            const QString text = error.Message()
                + QStringLiteral("\n\nApply all the same? Undo Apply will not be possible.\n\n"
                                 "Yes: the lines listed in the details are written, and no copy is kept.\n")
                + NothingWritten(purpose);
            const MsgResult answer = m_platform.messages.DetailedMessageBox(this, text, plan.details, m_state.AppTitle,
                                                                            MsgButtons::YesNo, MsgIcon::Warning);
            if (!self || answer != MsgResult::Yes)
                return false;
            if (!AsRead(StampOf(file), plan.read.stamp))
                continue;
            ApplyTo(file, plan.lines, plan.read, false);
        }
        return true;
    }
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
    ConfirmAndApply(file, ApplyFor::Button);
}

void TMainForm::ApplyTo(const QString& file, const ConfigLineList& lines, const ApplyReadBefore& before, bool keepUndo)
{
    const EmulatorSettingsRecord settingsBefore = m_state.EmulatorSettings;
    const QString commandLineBefore = m_state.LauncherCmdLine;
    const bool readCompletedBefore = m_readCompleted;
    const ConfigLineList linesBefore = m_state.ConfigLines;
    ControlsToSettings();
    m_readCompleted = true; // the edit's command line is now the committed one
    m_state.ConfigLines = lines;
    // What the file held first is kept for Undo Apply.
    ConfigLineList::Saved saved;
    try {
        saved = SaveConfigKeepingUndo(m_state.ConfigLines, file, before, keepUndo ? KeepUndo::Yes : KeepUndo::No);
    } catch (const UndoCopyError&) {
        // Nothing was written, and whether it is is asked next: nothing is
        // taken from the pages either.
        m_state.EmulatorSettings = settingsBefore;
        m_state.LauncherCmdLine = commandLineBefore;
        m_readCompleted = readCompletedBefore;
        m_state.ConfigLines = linesBefore;
        throw;
    }
    // What was shown is what the file now holds, by the digest worked out
    // as it was written.
    m_state.ConfigLines.TakeSaved(saved);
    m_configWatch->Track(file, saved.size, saved.digest);
    // The file of the folder shown has the copy this Apply kept, or none.
    if (file == ConfigFilePath(EmulatorDirectory()))
        ui->UndoApplyMenu->setEnabled(keepUndo);
    else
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
