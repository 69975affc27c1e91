// KAVRO.CFG changed by another program while the window is open. The
// emulator and text editors write the file; without a word, a later Apply
// would write back the values shown before. The user is asked once per
// change, and only when they can answer: with the window active and no other
// dialog or menu of Lumarc open. Lumarc's own reads and writes are known to
// the watch and never ask.
//
// A KAVRO.EXE that Lumarc started writes the file itself when it ends. While
// such a run goes on, the question waits for its end; then what the run
// changed is kept with it in the run log, and the pages follow the file: read
// again at once when they hold nothing unapplied, else asked about.
#include "forms/main/FMain.h"

#include "core/ConfigFileWatch.h"
#include "core/LaunchCommand.h"
#include "core/LauncherUtils.h"
#include "forms/dialogs/FLastRuns.h"
#include "platform/ErrorBoundary.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <functional>
#include <utility>

namespace lumarc {

namespace {

// The question, with what each answer keeps and what it drops.
QString ConfigChangedQuestion(bool unappliedChanges)
{
    return QStringLiteral("KAVRO.CFG was changed by another program.\n\nRead it again?\n\n")
        + (unappliedChanges
               ? QStringLiteral("Yes: the pages show the file as it is now; the changes not yet applied are dropped.\n"
                                "No: the pages stay as they are, with the changes; the next Apply keeps the other "
                                "program's lines, except those it lists as changed.")
               : QStringLiteral("Yes: the pages show the file as it is now.\n"
                                "No: the pages stay as they are; the next Apply keeps the other program's lines, "
                                "except those it lists as changed."));
}

// Calls back once, when the widget it watches is hidden or goes.
class HideWatch final : public QObject {
public:
    HideWatch(QWidget* widget, std::function<void()> hidden) : QObject(widget), m_hidden(std::move(hidden))
    {
        widget->installEventFilter(this);
    }
    ~HideWatch() override { Fire(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Hide) {
            Fire();
            deleteLater();
        }
        return false;
    }

private:
    void Fire()
    {
        if (m_hidden)
            std::exchange(m_hidden, nullptr)();
    }

    std::function<void()> m_hidden;
};

} // namespace

void TMainForm::ConnectWatchHandlers()
{
    m_configWatch = new ConfigFileWatch(this);
    connect(m_configWatch, &ConfigFileWatch::ChangedOutside, this, GuardedSlot(this, &TMainForm::ConfigFileChanged));
}

void TMainForm::WatchConfigFile(const QString& file, QByteArrayView content)
{
    m_configWatch->Track(file, content);
    // A run on the file ends with what Lumarc knows of it now; a file that
    // is not there stays as not there.
    if (QFileInfo::exists(file))
        m_runConfig.Known(file, content);
}

void TMainForm::WatchConfigFile(const QString& file, qint64 size, const QByteArray& digest,
                                const std::function<QByteArray()>& content)
{
    m_configWatch->Track(file, size, digest);
    if (m_runConfig.Watching(file) && QFileInfo::exists(file))
        m_runConfig.Known(file, content());
}

bool TMainForm::EmulatorRunsOn(const QString& configFile) const { return m_runConfig.Watching(configFile); }

void TMainForm::RunEnded(const QString& configFile, const QString& program, ProcessEnd end)
{
    const bool pagesFile = !m_configFile.isEmpty()
        && QFileInfo(m_configFile).absoluteFilePath() == QFileInfo(configFile).absoluteFilePath();
    const ConfigAfterRun after = m_runConfig.RunEnded(configFile, pagesFile && HasUnappliedChanges());
    if (after.changed) {
        end.run.configChanges = after.text;
        if (const QString error = m_platform.processes.Log().Put(end.run); !error.isEmpty())
            qWarning("%s", qUtf8Printable(error));
    }
    if (pagesFile && after.action == ConfigAfterRun::ReadAgain) {
        ReadConfig(WithTrailingSeparator(QFileInfo(configFile).path()));
    } else if (pagesFile && after.action == ConfigAfterRun::Ask) {
        m_configChangeWaiting = true;
        m_configChangeDetails = after.text;
    }
    if (m_lastRunsDialog)
        m_lastRunsDialog->Reload();

    if (IsFailedEnd(end)) {
        const QPointer<TMainForm> self(this);
        m_platform.messages.DetailedMessageBox(
            this, QStringLiteral("Execution failed!\n") + ProcessEndText(program, end), RunDetailsText(end.run),
            m_state.AppTitle, MsgButtons::Ok, MsgIcon::None);
        if (!self)
            return;
    }
    // A change held while the run went on, or the one it made.
    AskAboutConfigChange();
}

void TMainForm::ConfigFileChanged()
{
    m_configChangeWaiting = true;
    AskAboutConfigChange();
}

void TMainForm::AskAboutConfigChange()
{
    if (!m_configChangeWaiting || m_askingConfigChange)
        return;
    if (EmulatorRunsOn(m_configWatch->Path()))
        return; // asked once the end of the run is handled
    QWidget* blocker = QApplication::activeModalWidget();
    if (!blocker)
        blocker = QApplication::activePopupWidget();
    if (blocker) {
        WaitForClose(blocker);
        return;
    }
    if (!isActiveWindow())
        return; // asked when the window is next activated
    m_configChangeWaiting = false;
    // What a run of the emulator changed, shown with the question it leads to.
    const QString details = std::exchange(m_configChangeDetails, QString());
    if (!m_configWatch->Changed())
        return; // changed back meanwhile, or gone

    const QString file = m_configWatch->Path();
    MsgResult answer = MsgResult::No;
    {
        const QScopedValueRollback asking(m_askingConfigChange, true);
        answer = m_platform.messages.DetailedMessageBox(this, ConfigChangedQuestion(PagesChanged()), details,
                                                        m_state.AppTitle, MsgButtons::YesNo, MsgIcon::Question);
    }
    // Changes made while the question was open are answered with it.
    m_configChangeWaiting = false;
    if (answer == MsgResult::Yes)
        ReadConfig(WithTrailingSeparator(QFileInfo(file).path()));
    else
        m_configWatch->AcceptCurrent();
}

void TMainForm::WaitForClose(QWidget* blocker)
{
    if (blocker == m_questionBlocker)
        return;
    m_questionBlocker = blocker;
    // Asked again once the closing is done: the dialog's own loop has ended,
    // and the next dialog, if any, is the active one. Only posted from here,
    // as the blocker may go while the window itself is going.
    new HideWatch(blocker, [form = QPointer<TMainForm>(this)] {
        if (form) {
            QTimer::singleShot(0, form, GuardedSlot(form.get(), [form = form.get()] {
                                   form->m_questionBlocker = nullptr;
                                   form->AskAboutConfigChange();
                               }));
        }
    });
}

bool TMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && m_configChangeWaiting)
        QTimer::singleShot(0, this, GuardedSlot(this, &TMainForm::AskAboutConfigChange));
    return QMainWindow::event(event);
}

} // namespace lumarc
