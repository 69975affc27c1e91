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

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>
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

    // Text typed into the folder box is a change until it is taken.
    connect(KavroDirEdit(), &QLineEdit::textChanged, this, GuardedSlot(this, &TMainForm::UpdateModified));
    connect(KavroDirEdit(), &QLineEdit::editingFinished, this, GuardedSlot(this, &TMainForm::KavroDirChanged));
    new KavroDirEnter(KavroDirEdit(), [this] {
        if (!KavroDirUntaken() && ConfigFilePath(EmulatorDirectory()) == m_configFile)
            return false; // the folder shown: Enter is Apply's
        GuardedSlot(this, &TMainForm::KavroDirChanged)();
        return true;
    });
}

bool TMainForm::PagesChanged() const
{
    // Before a Read or Apply the edit's empty text is no change of the
    // stored command line; after one, the committed copy is what it showed.
    return ShownSettings() != m_appliedSettings || (m_readCompleted && CommandLineText() != m_state.LauncherCmdLine)
        || m_switches->HasEditedGames();
}

bool TMainForm::KavroDirUntaken() const { return KavroDirEdit()->text() != m_takenKavroDir; }

bool TMainForm::HasUnappliedChanges() const { return KavroDirUntaken() || PagesChanged(); }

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
    m_state.LauncherCmdLine = CommandLineText();
}

QString TMainForm::EmulatorDirectory() const
{
    return lumarc::EmulatorDirectory(m_takenKavroDir, m_platform.application.ExeName());
}

void TMainForm::ReadConfigButtonClick()
{
    // The folder in the box is read: taken first, as leaving the box takes it.
    if (KavroDirUntaken() && !KavroDirChanged())
        return;
    if (PagesChanged()) {
        const QString text =
            QStringLiteral("The changes to the settings have not been applied to '%1'.\n\nRead the file again and "
                           "drop them?\n\nYes: the pages show the file as it is now; the changes are dropped.\n"
                           "No: nothing is read; the changes stay in the window.")
                .arg(PagesFile());
        if (m_platform.messages.MessageBox(this, text, m_state.AppTitle, MsgButtons::YesNoDefaultNo, MsgIcon::Question)
            != MsgResult::Yes)
            return;
    }
    ReadConfig(WithTrailingSeparator(EmulatorDirectory()));
}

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
        // No is the default: Enter on a mistyped folder makes no junk folder.
        if (m_platform.messages.MessageBox(this, FmtLoadStr(StringId::CreateDirectory, directory), m_state.AppTitle,
                                           MsgButtons::YesNoDefaultNo, MsgIcon::Question)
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
    WatchConfigFile(file, m_state.ConfigLines.FileSize(), m_state.ConfigLines.FileDigest(),
                    [this] { return m_state.ConfigLines.SourceText().toByteArray(); });
    LoadSettingsFromConfig(m_state.ConfigLines, m_state.EmulatorSettings);
    SettingsToControls();
    PagesShow(file);
}

void TMainForm::ShowConfigOf(const QString& file)
{
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
        m_state.ConfigLines.LoadFromFile(file);
        WatchConfigFile(file, m_state.ConfigLines.FileSize(), m_state.ConfigLines.FileDigest(),
                        [this] { return m_state.ConfigLines.SourceText().toByteArray(); });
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
    m_appliedSettings = m_state.EmulatorSettings;
    UpdateModified();
}

QString TMainForm::PagesFile() const
{
    return m_configFile.isEmpty() ? ConfigFilePath(EmulatorDirectory()) : m_configFile;
}

bool TMainForm::KavroDirChanged() { return TakeKavroDir(false); }

bool TMainForm::TakeKavroDir(bool accepted)
{
    if (m_takingKavroDir)
        return false; // a question of the change itself took the focus
    // Busy until every way out, unless a question's loop deleted the window.
    const QPointer<TMainForm> self(this);
    m_takingKavroDir = true;
    const auto taken = qScopeGuard([self] {
        if (self)
            self->m_takingKavroDir = false;
    });
    const QString text = KavroDirEdit()->text();
    const QString file = ConfigFilePath(lumarc::EmulatorDirectory(text, m_platform.application.ExeName()));
    if (file == m_configFile) {
        // The folder shown, spelled otherwise ("emu" and "emu/"), or as taken.
        if (text != m_takenKavroDir) {
            m_takenKavroDir = text;
            m_kavroDirShown = true;
            UpdateModified();
            StoreOwnSettings();
        }
        return true;
    }
    // A new folder: questioned as at the first start. (The folder taken,
    // shown with no file yet, as after a declined start-up read, is not.)
    if (text != m_takenKavroDir && !accepted && !AcceptKavroDir(text)) {
        if (self)
            RestoreTakenKavroDir();
        return false;
    }
    // Changes made before any file was shown belong to no file yet.
    if (!self || (!m_configFile.isEmpty() && !SettleUnappliedChanges(ApplyFor::FolderChange))) {
        if (self)
            RestoreTakenKavroDir();
        return false;
    }
    m_takenKavroDir = text;
    m_kavroDirShown = true;
    StoreOwnSettings();
    ShowConfigOf(file);
    UpdateUndoApplyMenu();
    // Asked once the change is done, from the event loop.
    QMetaObject::invokeMethod(this, GuardedSlot(this, &TMainForm::CheckRunnerSuitsFolder), Qt::QueuedConnection);
    return true;
}

void TMainForm::UseKavroDir(const QString& directory)
{
    m_takenKavroDir = directory; // first: what follows the box's text sees it taken
    m_kavroDirShown = true;
    KavroDirEdit()->setText(directory);
    UpdateModified();
}

bool TMainForm::SetKavroDir(const QString& directory)
{
    KavroDirEdit()->setText(directory);
    return TakeKavroDir(true);
}

void TMainForm::RestoreTakenKavroDir()
{
    KavroDirEdit()->setText(m_takenKavroDir);
    UpdateModified();
}

bool TMainForm::SettleUntakenKavroDir(ApplyFor purpose)
{
    if (!KavroDirUntaken() || purpose == ApplyFor::FolderChange || purpose == ApplyFor::Button)
        return true;
    const QString typed = KavroDirEdit()->text();
    QString text = QStringLiteral("The KAVRO Directory box holds '%1', which has not been taken: Lumarc uses the "
                                  "folder '%2'.\n\nUse the folder '%1'?\n\n")
                       .arg(typed, m_takenKavroDir);
    if (purpose == ApplyFor::Run)
        text += QStringLiteral("Yes: the folder '%1' is used from now on, and the emulator starts from it.\n"
                               "No: the box gets '%2' back, and the emulator starts from it.\n"
                               "Cancel: nothing starts; the box keeps '%1'.")
                    .arg(typed, m_takenKavroDir);
    else
        text += QStringLiteral("Yes: the folder '%1' is used from now on and kept for the next start.\n"
                               "No: the box gets '%2' back, and it is kept.\n"
                               "Cancel: the window stays open; the box keeps '%1'.")
                    .arg(typed, m_takenKavroDir);
    const QPointer<TMainForm> self(this);
    MsgResult answer = MsgResult::Cancel;
    {
        // The box takes the focus from the folder box: that is no take.
        const QScopedValueRollback asking(m_takingKavroDir, true);
        // No is the default: a stray Enter keeps the folder in use.
        answer = m_platform.messages.MessageBox(this, text, m_state.AppTitle, MsgButtons::YesNoCancelDefaultNo,
                                                MsgIcon::Question);
    }
    if (!self)
        return false;
    switch (answer) {
    case MsgResult::Yes:
        return TakeKavroDir(false);
    case MsgResult::No:
        RestoreTakenKavroDir();
        return true;
    default:
        return false;
    }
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
    const QPointer<TMainForm> self(this);
    if (!SettleUntakenKavroDir(purpose) || !self)
        return false;
    if (!PagesChanged())
        return true;
    const QString file = PagesFile();
    const QString text = FmtLoadStr(StringId::ApplyChanges, file) + QStringLiteral("\n\n")
        + ApplyChangesAnswers(purpose, m_takenKavroDir);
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
    if (EmulatorRunsOn(file)) {
        const MsgResult answer = m_platform.messages.MessageBox(
            this,
            QStringLiteral("KAVRO.EXE is running and may write KAVRO.CFG when it ends, replacing what Apply writes "
                           "now. Apply all the same?\n\nYes: Apply goes on; what KAVRO.EXE changes at its end is "
                           "listed with its run in File > Last Runs...\n")
                + NothingWritten(purpose),
            m_state.AppTitle, MsgButtons::YesNo, MsgIcon::Warning);
        if (!self || answer != MsgResult::Yes)
            return false;
    }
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
    // Text in the folder box is taken first; a folder whose file the pages
    // did not show yet has its own lines shown first.
    if (KavroDirUntaken()) {
        const QString shown = m_configFile;
        if (!KavroDirChanged() || m_configFile != shown)
            return;
    }
    const QString file = ConfigFilePath(EmulatorDirectory());
    // The pages show another file than the folder's (a start-up read
    // stopped): its own lines come first.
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
    WatchConfigFile(file, saved.size, saved.digest, [this] { return m_state.ConfigLines.Text(); });
    // The file of the folder shown has the copy this Apply kept, or none.
    if (file == ConfigFilePath(EmulatorDirectory()))
        ui->UndoApplyMenu->setEnabled(keepUndo);
    else
        UpdateUndoApplyMenu();
    if (file == PagesFile()) {
        m_configFile = file;
        m_appliedSettings = m_state.EmulatorSettings;
    }
    UpdateModified();
    CommitGameSwitches();
    // The command line applied is the one a run uses from now on, and the
    // next start too.
    if (m_state.LauncherCmdLine != m_storedCmdLine)
        StoreOwnSettings();
}

} // namespace lumarc
