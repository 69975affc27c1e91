#pragma once
// The platform services on Qt Widgets: message and input boxes, the file-open
// dialog, the folder chooser, the process start, the application, the
// registry file store, the game pads (SDL), the one running Lumarc of the
// user and the end of the session. QtPlatform owns one of each.
#include "core/AppIdentity.h"
#include "platform/Platform.h"
#include "platform/RegistryStore.h"
#include "platform/SdlGamepads.h"
#include "platform/SessionEnd.h"
#include "platform/SingleInstance.h"

#include <QObject>

namespace lumarc {

class QtMessageBoxes final : public IMessageBoxes {
public:
    // The caption of the plain message box.
    explicit QtMessageBoxes(QString applicationTitle = QLatin1String(kAppName));
    MsgResult MessageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    MsgResult DetailedMessageBox(QWidget* owner, const QString& text, const QString& details, const QString& caption,
                                 MsgButtons buttons, MsgIcon icon) override;
    void ShowMessage(QWidget* owner, const QString& text) override;
    int ChoiceBox(QWidget* owner, const QString& text, const QString& caption, const QStringList& choices,
                  MsgIcon icon) override;

private:
    QString m_applicationTitle;
};

class QtInputBox final : public IInputBox {
public:
    bool InputQuery(QWidget* owner, const QString& caption, const QString& prompt, QString& value) override;
};

// QFileDialog. The patterns of the filters match names in any letter case;
// the filter list shows the descriptions, as the platform's dialog did.
class QtFileOpenDialog final : public IFileOpenDialog {
public:
    bool Execute(QWidget* owner, const OpenDialogOptions& options, QString& fileName) override;
    bool ExecuteMultiple(QWidget* owner, const OpenDialogOptions& options, const QString& fileName,
                         QStringList& chosen) override;
};

// A directory-only QFileDialog. SelectPath with an empty path keeps the
// initial selection silently; a path that is not a directory is reported
// through the plain message box.
class QtFolderDialogs final : public IFolderDialogs {
public:
    explicit QtFolderDialogs(IMessageBoxes& messages);
    bool Browse(QWidget* owner, const QString& title, const std::function<void(IFolderTree&)>& onInitialized,
                QString& chosen) override;

private:
    IMessageBoxes& m_messages;
};

// Spawns the program itself, in the current directory and a session of its
// own, never through a shell. A program named without a directory is taken
// from the current directory, not looked up on the search path. Its output
// and error output are kept for the watch, which reports its end whenever
// that comes while the starter lives; a program still running then is left
// alone, and outlives the starter. While it is watched, what it writes takes
// no more room on the disk than about the part the run log keeps.
class QtProcessStarter final : public IProcessStarter {
public:
    // runLogPath: the run log's file; empty: the one in Lumarc's state folder.
    explicit QtProcessStarter(const QString& runLogPath = QString());
    // Runs still going are put into the run log as left running.
    ~QtProcessStarter() override;
    QtProcessStarter(const QtProcessStarter&) = delete;
    QtProcessStarter& operator=(const QtProcessStarter&) = delete;
    bool Start(const QString& program, const QStringList& arguments, QObject* context,
               std::function<void(const ProcessEnd&)> watched) override;
    RunLog Log() const override { return m_log; }
    void LeaveRunsRunning() override;

private:
    RunLog m_log;
    QObject m_watches; // the programs being watched
};

class QtApplication final : public IApplication {
public:
    QString ExeName() const override;
    // Sets the flag and queues the end of the event loop.
    void Terminate() override;
    bool Terminated() const override { return m_terminated; }

private:
    bool m_terminated = false;
};

class QtPlatform {
public:
    QtPlatform();
    explicit QtPlatform(const QString& registryPath);
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    Platform platform();

    QtMessageBoxes messages;
    QtInputBox input;
    QtFileOpenDialog openDialog;
    QtFolderDialogs folders{messages};
    QtProcessStarter processes;
    QtApplication application;
    RegistryFileStore registry;
    SdlGamepads gamepads;
    LocalSingleInstance instance;
    QtSessionEnd sessionEnd;
};

// The name filter with each pattern spelled to match in any letter case:
// "ROM formats (*.smc *.1)" becomes "ROM formats (*.smc *.1) (*.[sS][mM][cC] *.1)":
// the dialog shows the patterns as written and matches by the last group.
QString CaseInsensitiveFilter(const QString& filter);

} // namespace lumarc
