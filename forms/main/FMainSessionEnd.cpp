// The end of the desktop session (a logout, SIGTERM, SIGHUP, SIGINT): what
// File > Exit does, with no question, as nothing may hold a logout. What
// cannot be kept is said on the error output, for no box may be shown.
#include "forms/main/FMain.h"

#include "core/ApplyUndo.h"
#include "core/ConfigFileWatch.h"
#include "core/UnappliedDraft.h"
#include "ui_FMain.h"

#include <QFileInfo>
#include <QLineEdit>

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
            WriteRegistrySettings();
        } catch (const std::exception& e) {
            Say(QString::fromUtf8(e.what()));
        }
    }
    KeepUnappliedDraft();
}

void TMainForm::KeepUnappliedDraft()
{
    if (!HasUnappliedChanges())
        return;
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
    draft.commandLine = CommandLineEdit()->text();
    if (const QString failure = SaveUnappliedDraft(draft); !failure.isEmpty())
        Say(QStringLiteral("The changes not applied to \"%1\" cannot be kept: %2").arg(file, failure));
}

} // namespace lumarc
