#pragma once
// What the forms take from the platform, as small interfaces. The program
// uses the Qt implementations (QtPlatform.h); tests answer them from a
// script and check what was asked.
#include "core/LaunchFailure.h"
#include "core/RegistryDocument.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace lumarc {

// The button that closed a message box.
enum class MsgResult { Ok, Cancel, Yes, No };
// YesNoDefaultNo: Yes and No with No the default, for a Yes that cannot be undone.
// YesNoCancelDefaultNo: the same with Cancel, for a Yes a stray Enter must not give.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, YesNoDefaultNo, YesNoCancelDefaultNo };
enum class MsgIcon { None, Information, Warning, Question, Error };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // A modal message box; answers the button pressed.
    virtual MsgResult MessageBox(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons,
                                 MsgIcon icon) = 0;
    // The same box with a details area, closed at first, that shows details
    // as plain text.
    virtual MsgResult DetailedMessageBox(QWidget* owner, const QString& text, const QString& details,
                                         const QString& caption, MsgButtons buttons, MsgIcon icon) = 0;
    // The plain message box: the text, an OK button, the application title
    // as caption, no icon.
    virtual void ShowMessage(QWidget* owner, const QString& text) = 0;
    // A modal box that offers the choices (captions with their access keys,
    // "&Locate...") as buttons, the first the default, beside a Cancel
    // button that Escape and the close box also press. Answers the position
    // of the choice pressed, or -1 for Cancel.
    virtual int ChoiceBox(QWidget* owner, const QString& text, const QString& caption, const QStringList& choices,
                          MsgIcon icon) = 0;
};

class IInputBox {
public:
    virtual ~IInputBox() = default;
    // The one-line input box; true and the text in value on OK.
    virtual bool InputQuery(QWidget* owner, const QString& caption, const QString& prompt, QString& value) = 0;
};

// The settings of a file-open dialog.
struct OpenDialogOptions {
    QString title;
    QStringList filters;       // "ROM formats (*.smc *.sfc ...)", "All files (*)"
    int filterIndex = 0;       // the entry selected at first
    bool fileMustExist = true; // the path and the file must exist
    QString folder;            // where it opens when no file name is given; empty: the home folder
    bool operator==(const OpenDialogOptions&) const = default;
};

class IFileOpenDialog {
public:
    virtual ~IFileOpenDialog() = default;
    // Runs the dialog modally starting at fileName; true and the full path
    // chosen in fileName when the user confirmed.
    virtual bool Execute(QWidget* owner, const OpenDialogOptions& options, QString& fileName) = 0;
    // The same dialog letting several files be chosen at once: it starts at
    // fileName (empty: in options.folder); true and the full paths chosen,
    // in the dialog's order, in chosen when the user confirmed.
    virtual bool ExecuteMultiple(QWidget* owner, const OpenDialogOptions& options, const QString& fileName,
                                 QStringList& chosen) = 0;
};

// The folder tree while it is open.
class IFolderTree {
public:
    virtual ~IFolderTree() = default;
    // Selects the folder of the path; when it cannot be resolved, shows
    // "Dir <" + path + "> not Found" in a plain message box and keeps the
    // initial selection.
    virtual void SelectPath(const QString& path) = 0;
};

class IFolderDialogs {
public:
    virtual ~IFolderDialogs() = default;
    // The modal folder chooser: shows the title, calls onInitialized once
    // while open and before the user can act, lets only file-system
    // directories be confirmed. True and the full path of the confirmed
    // folder in chosen on OK.
    virtual bool Browse(QWidget* owner, const QString& title, const std::function<void(IFolderTree&)>& onInitialized,
                        QString& chosen) = 0;
};

class IProcessStarter {
public:
    virtual ~IProcessStarter() = default;
    // Starts the program with the arguments as given (no shell), in the
    // launcher's current directory and in a session of its own, so that it
    // keeps running when the launcher ends. False when the start fails.
    //
    // The program is then watched without waiting for it: when it ends,
    // however long after the start, watched is called once from the event
    // loop (never from inside Start, nor from inside the watch's own work)
    // with how it ended. Not called once context (when given) is destroyed;
    // without one, not once the starter is. watched may be empty.
    //
    // Every run is kept in the run log (core/RunLog.h): put there as
    // running when it starts, and again when it ends, with how long it ran,
    // how it ended and the last kRunOutputTailBytes of its output and of its
    // error output; a run still going when the starter goes is put there as
    // left running, with what it wrote so far. The end handed to watched
    // carries the run as it was put there.
    virtual bool Start(const QString& program, const QStringList& arguments, QObject* context,
                       std::function<void(const ProcessEnd&)> watched) = 0;
    // The run log the starts are kept in.
    virtual RunLog Log() const { return RunLog(); }
    // The session ends: every run still going is put into the run log as
    // left running now, as the starter's end would, and is watched no more.
    virtual void LeaveRunsRunning() {}
};

// The one running Lumarc of the user. The first start holds it; a later start
// hands its ROM over to that one and ends.
class ISingleInstance {
public:
    virtual ~ISingleInstance() = default;
    enum class Claim {
        First,      // no Lumarc of the user runs: this start is the one, and listens
        HandedOver, // a running Lumarc took the ROM; this start ends
        Failed,     // a Lumarc runs but did not take the ROM
    };
    // rom: the absolute path of the ROM of this start, or empty.
    virtual Claim ClaimOrHandOver(const QString& rom) = 0;
    // After First: called from the event loop with the ROM of each later
    // start (empty when it named none), also for starts that came before the
    // receiver was set.
    virtual void SetReceiver(std::function<void(const QString& rom)> receiver) = 0;
};

class IApplication {
public:
    virtual ~IApplication() = default;
    // The program's own file path.
    virtual QString ExeName() const = 0;
    // Asks the application to end: the message loop ends as soon as it runs.
    virtual void Terminate() = 0;
    virtual bool Terminated() const = 0;
};

// One opened view of the launcher's registry store. Key paths are relative to
// HKEY_CURRENT_USER with "\" between the parts, e.g. "Software\Lumarc".
class IRegistrySession {
public:
    virtual ~IRegistrySession() = default;
    virtual bool KeyExists(const QString& keyPath) const = 0;
    virtual void CreateKey(const QString& keyPath) = 0;
    // nullopt when the key or the value is missing; a value that is not of a
    // string type (plain or expandable) throws RegistryError naming it.
    virtual std::optional<QString> ReadString(const QString& keyPath, const QString& name) const = 0;
    // The names of the values of a key, in stored order; empty when missing.
    virtual QStringList ValueNames(const QString& keyPath) const = 0;
    // Every value of a key in stored order, as stored (name, type, data);
    // empty when the key is missing. One call for a key of many values.
    virtual QList<RegistryValue> Values(const QString& keyPath) const = 0;
    // Writes a string value, creating the key when missing.
    virtual void WriteString(const QString& keyPath, const QString& name, const QString& value) = 0;
    // Removes the key with its subkeys and values; whether it existed.
    virtual bool DeleteKey(const QString& keyPath) = 0;
    // Removes one value; whether it existed.
    virtual bool DeleteValue(const QString& keyPath, const QString& name) = 0;
    // Writes the changes to the store atomically; throws RegistryError naming
    // the file when that fails.
    virtual void Commit() = 0;
};

class IRegistry {
public:
    virtual ~IRegistry() = default;
    // Opens the store; throws RegistryError naming the file and line when
    // it cannot be read or parsed.
    virtual std::unique_ptr<IRegistrySession> Open() = 0;
    // Where the store is kept, as the user would look for it (the file).
    virtual QString Location() const = 0;
    // A hint that Open comes soon: a store that takes long to read may start
    // reading now, beside what the caller does meanwhile; Open then takes
    // what was read, and reports what failed.
    virtual void Prefetch() {}
};

// What the game pads did, as one of the events of IGamepadSession.
struct GamepadEvent {
    enum Kind { ButtonPressed, PadsChanged };
    Kind kind = PadsChanged;
    int button = -1; // ButtonPressed: the pad's button index, counted from 0
    bool operator==(const GamepadEvent&) const = default;
};

// The game pads while they are read: every connected pad is listened to, and
// pads plugged in or out are followed. Destroying the session stops reading
// them and frees what the platform needed for it.
class IGamepadSession {
public:
    virtual ~IGamepadSession() = default;
    // What happened since the last call, oldest first; never waits.
    virtual QList<GamepadEvent> TakeEvents() = 0;
    // The names of the connected pads, in the order they were found.
    virtual QStringList PadNames() const = 0;
};

class IGamepads {
public:
    virtual ~IGamepads() = default;
    // Starts reading the pads. nullptr when the platform cannot read pads
    // (no support, or it failed to start); that is no error.
    virtual std::unique_ptr<IGamepadSession> Open() = 0;
};

// The desktop session asking Lumarc to end: a signal (SIGTERM from a logout,
// a shutdown or kill; SIGHUP when its terminal goes; SIGINT from Ctrl+C) or
// the session manager. Nothing may be asked then: a question would hold the
// logout.
enum class SessionEndRequest {
    // End the run now: the handler keeps what it has to, without a question;
    // then every event loop ends (a modal box's too, answering as closed),
    // and none runs again.
    End,
    // The session manager saves the session (QGuiApplication's
    // commitDataRequest): keep what there is to keep, without a question and
    // before the handler returns. The run goes on; a logout ends it next.
    Save,
};

class ISessionEnd {
public:
    virtual ~ISessionEnd() = default;
    // From now on each request calls the handler from the event loop, never
    // from inside a signal handler; an empty handler stops listening (the
    // signals then act as they did before). Signals that come while the
    // handler is not set are not caught.
    virtual void SetHandler(std::function<void(SessionEndRequest)> handler) = 0;
};

// The services, handed to every form.
struct Platform {
    IMessageBoxes& messages;
    IInputBox& input;
    IFileOpenDialog& openDialog;
    IFolderDialogs& folders;
    IProcessStarter& processes;
    IApplication& application;
    IRegistry& registry;
    // nullptr: no game pads; the joystick dialog is typed into only.
    IGamepads* gamepads = nullptr;
    // nullptr: every start opens a window of its own.
    ISingleInstance* instance = nullptr;
    // nullptr: a signal or the session manager ends the run as they would
    // any program.
    ISessionEnd* sessionEnd = nullptr;
};

} // namespace lumarc
