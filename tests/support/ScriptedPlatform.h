#pragma once
// A platform that answers every question from a script and records what was
// asked: caption, text, buttons, icon. The registry is the real file store in
// a temporary directory. A question the script does not answer is recorded
// in `unscripted` and answered with Cancel / No / false. Like the real boxes
// and dialogs, each question runs an event loop of its own for a few turns
// before it is answered, so that what would run while it is open does.
#include "platform/Platform.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace lumarc::test {

// The application title the tests hand to dialogs and forms.
inline const QString kAppTitle = QStringLiteral("Lumarc");

struct Asked {
    // "MessageBox", "ShowMessage", "ChoiceBox", "InputQuery", "OpenDialog", "OpenFiles", "Browse", "Start"
    QString kind;
    QString text;    // message text, input prompt, browse title
    QString caption; // message / input caption
    QString details; // DetailedMessageBox: the details area
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    QString value; // the value / file name handed in
    OpenDialogOptions options;
    QString program; // Start
    QStringList arguments;
    QStringList selected; // Browse: paths selected in the tree while it was open
    QStringList choices;  // ChoiceBox: the buttons offered besides Cancel
};

class ScriptedPlatform final : public IMessageBoxes,
                               public IInputBox,
                               public IFileOpenDialog,
                               public IFolderDialogs,
                               public IProcessStarter,
                               public IApplication {
public:
    ScriptedPlatform();
    ~ScriptedPlatform() override;

    Platform platform() { return Platform{*this, *this, *this, *this, *this, *this, *registry}; }

    // Scripts, consumed from the front.
    QList<MsgResult> messageAnswers;                    // MessageBox: Yes, No, Ok ...
    QList<std::optional<QString>> inputAnswers;         // InputQuery: text, or nullopt for Cancel
    QList<int> choiceAnswers;                           // ChoiceBox: the position of the choice, or -1 for Cancel
    QList<std::optional<QString>> openAnswers;          // OpenDialog: path, or nullopt for Cancel
    QList<std::optional<QStringList>> openFilesAnswers; // OpenFiles: paths, or nullopt for Cancel
    QList<std::optional<QString>> folderAnswers;        // Browse: path, or nullopt for Cancel
    QList<bool> startAnswers;                           // Start: empty means every start succeeds

    QString exeName = QStringLiteral("/opt/lumarc/lumarc");

    // Records.
    QList<Asked> asked;
    QStringList unscripted;
    bool terminated = false;
    int runsLeftRunning = 0; // LeaveRunsRunning calls

    // The registry file store and where it lives.
    QTemporaryDir configHome; // XDG_CONFIG_HOME points here while the platform lives
    QTemporaryDir stateHome;  // and XDG_STATE_HOME here
    std::unique_ptr<IRegistry> registry;
    QString RegistryFilePath() const;

    // The questions of one kind, in order.
    QList<Asked> AskedOf(const QString& kind) const;

    // The watch of each successful start, in order.
    struct Watch {
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void(const ProcessEnd&)> watched;
    };
    QList<Watch> watches;
    // Ends the watch of the start numbered index (counted from 0 over the
    // successful starts) as the platform would: watched is called with how
    // the program ended, unless its context is gone.
    void EndWatch(qsizetype index, const ProcessEnd& end);

    MsgResult MessageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    // Asked as a MessageBox, its details recorded.
    MsgResult DetailedMessageBox(QWidget* owner, const QString& text, const QString& details, const QString& caption,
                                 MsgButtons buttons, MsgIcon icon) override;
    void ShowMessage(QWidget* owner, const QString& text) override;
    int ChoiceBox(QWidget* owner, const QString& text, const QString& caption, const QStringList& choices,
                  MsgIcon icon) override;
    bool InputQuery(QWidget* owner, const QString& caption, const QString& prompt, QString& value) override;
    bool Execute(QWidget* owner, const OpenDialogOptions& options, QString& fileName) override;
    bool ExecuteMultiple(QWidget* owner, const OpenDialogOptions& options, const QString& fileName,
                         QStringList& chosen) override;
    bool Browse(QWidget* owner, const QString& title, const std::function<void(IFolderTree&)>& onInitialized,
                QString& chosen) override;
    bool Start(const QString& program, const QStringList& arguments, QObject* context,
               std::function<void(const ProcessEnd&)> watched) override;
    void LeaveRunsRunning() override { ++runsLeftRunning; }
    QString ExeName() const override { return exeName; }
    void Terminate() override { terminated = true; }
    bool Terminated() const override { return terminated; }

private:
    QByteArray m_oldConfigHome;
    bool m_hadConfigHome = false;
    QByteArray m_oldStateHome;
    bool m_hadStateHome = false;
};

// The one running Lumarc, scripted: ClaimOrHandOver answers claim and records
// the ROM it was given; Hand() plays a later start that hands its ROM over,
// which reaches the receiver from the event loop, as the real one's does.
class ScriptedInstance final : public ISingleInstance {
public:
    Claim claim = Claim::First;
    QStringList claimedWith;
    std::function<void(const QString&)> receiver;

    Claim ClaimOrHandOver(const QString& rom) override
    {
        claimedWith << rom;
        return claim;
    }
    void SetReceiver(std::function<void(const QString& rom)> r) override { receiver = std::move(r); }
    void Hand(const QString& rom)
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this, rom] {
                if (receiver)
                    receiver(rom);
            },
            Qt::QueuedConnection);
    }

private:
    QObject m_context; // pending hand-overs go with the instance
};

} // namespace lumarc::test
