// The end of the desktop session (a logout, SIGTERM, SIGHUP, SIGINT): what
// File > Exit does, with no question, as nothing may hold a logout. What
// cannot be kept is said on the error output, for no box may be shown. The
// changes not applied are kept as the draft, which the next start offers
// back.
#include "forms/main/FMain.h"

#include "core/ApplyUndo.h"
#include "core/ConfigFileWatch.h"
#include "core/LauncherUtils.h"
#include "core/StateFolder.h"
#include "core/UnappliedDraft.h"
#include "forms/StringTable.h"
#include "forms/pages/SwitchesPage.h"
#include "ui_FMain.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScopedValueRollback>

#include <cstdio>
#include <exception>

namespace lumarc {

namespace {

void Say(const QString& text) { std::fprintf(stderr, "lumarc: %s\n", qPrintable(text)); }

} // namespace

void TMainForm::EndWithoutQuestions()
{
    if (m_sessionEnded)
        return;
    m_sessionEnded = true;
    // Runs still going are kept as still running when Lumarc closed, first:
    // nothing after may be reached before the session ends the process.
    m_platform.processes.LeaveRunsRunning();
    // After a close the changes were settled and the settings written.
    if (m_destroyed)
        return;
    StoreWithoutQuestions();
    m_destroyed = true;
}

void TMainForm::StoreWithoutQuestions()
{
    m_sessionSaved = true;
    if (!m_registryUnreadable) {
        try {
            WriteRegistrySettings(StoreFor::End);
        } catch (const std::exception& e) {
            Say(QString::fromUtf8(e.what()));
        }
    }
    KeepUnappliedDraft();
}

void TMainForm::KeepUnappliedDraft()
{
    if (m_offeringDraft)
        return; // the draft has not been answered yet: it stays for the next start
    if (!PagesChanged()) {
        // A draft kept before (by a save of the session whose changes were
        // applied since, or by a run whose start was cut short) is older
        // than what the pages show: it is not offered again. (A state folder
        // that is not Lumarc's alone holds none; start-up said so.)
        if (!LumarcFolder::State().Usable())
            return;
        if (const QString failure = DropUnappliedDraft(); !failure.isEmpty())
            Say(failure);
        return;
    }
    const QString file = PagesFile();
    UnappliedDraft draft;
    draft.configFile = CanonicalConfigPath(file);
    // What the file held when the pages showed it, as the watch knows it.
    if (m_configWatch && m_configWatch->KnownSize() >= 0
        && m_configWatch->Path() == QFileInfo(file).absoluteFilePath()) {
        draft.shownSize = m_configWatch->KnownSize();
        draft.shownDigest = m_configWatch->KnownDigest();
    }
    draft.settings = ShownSettings();
    draft.commandLine = CommandLineText();
    if (const QString failure = SaveUnappliedDraft(draft); !failure.isEmpty())
        Say(QStringLiteral("The changes not applied to \"%1\" cannot be kept: %2").arg(file, failure));
}

void TMainForm::OfferUnappliedDraft()
{
    // A state folder that is not there holds no draft; one that is not
    // Lumarc's alone is not used, as start-up said.
    if (!LumarcFolder::State().Usable())
        return;
    const UnappliedDraftRead read = LoadUnappliedDraft();
    if (!read.error.isEmpty()) {
        // Nothing to offer: said, and let go, so that it is not said again.
        QString text =
            QStringLiteral("The changes not applied when Lumarc was last closed cannot be shown: %1").arg(read.error);
        if (const QString dropped = DropUnappliedDraft(); !dropped.isEmpty())
            text += u' ' + dropped;
        m_platform.messages.MessageBox(this, text, m_state.AppTitle, MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    if (!read.draft)
        return;
    const UnappliedDraft& draft = *read.draft;
    const QString shownFile = CanonicalConfigPath(PagesFile());
    const bool otherFile = draft.configFile != shownFile;
    const bool fileChanged = !DraftFileUnchanged(draft);
    const QString draftFile = QDir::toNativeSeparators(draft.configFile);
    QString text = FmtLoadStr(StringId::OfferUnappliedDraft, draftFile);
    if (otherFile)
        text += QStringLiteral("\n\nThe pages show '%1'. Yes takes the folder '%2' and shows the changes there.")
                    .arg(QDir::toNativeSeparators(shownFile), QDir::toNativeSeparators(QFileInfo(draftFile).path()));
    if (fileChanged)
        text += QStringLiteral("\n\nThe file has been changed since then. Yes shows the settings as they were when "
                               "Lumarc was closed, over what the file holds now; Apply lists every line it would "
                               "change before it writes.");
    text += QStringLiteral("\n\nYes: the pages show the changes, not applied.\n"
                           "No: the changes are dropped; the file stays as it is.");
    const QPointer<TMainForm> self(this);
    MsgResult answer = MsgResult::No;
    {
        const QScopedValueRollback offering(m_offeringDraft, true);
        answer = m_platform.messages.MessageBox(this, text, m_state.AppTitle, MsgButtons::YesNo,
                                                fileChanged ? MsgIcon::Warning : MsgIcon::Question);
    }
    // The session ended while the question was open: the draft stays, for
    // the next start to offer.
    if (!self || m_sessionEnded || m_platform.application.Terminated())
        return;
    // Answered: the draft goes either way.
    const QString dropped = DropUnappliedDraft();
    if (answer == MsgResult::Yes) {
        if (otherFile) {
            if (!SetKavroDir(QFileInfo(draft.configFile).path()))
                return;
        }
        ShowDraft(draft);
    }
    if (!dropped.isEmpty())
        m_platform.messages.MessageBox(this, QStringLiteral("The changes kept cannot be let go: %1").arg(dropped),
                                       m_state.AppTitle, MsgButtons::Ok, MsgIcon::Warning);
}

void TMainForm::ShowDraft(const UnappliedDraft& draft)
{
    // Shown as a player's changes over the file as read: what the file holds
    // stays the applied state, so that the caption marks them and Apply
    // lists them.
    m_state.EmulatorSettings = draft.settings;
    for (SettingsPage* page : m_pages)
        page->ShowSettings(m_state.EmulatorSettings);
    m_switches->ShowCommandLine(draft.commandLine);
    m_readCompleted = true;
    UpdateModified();
}

} // namespace lumarc
