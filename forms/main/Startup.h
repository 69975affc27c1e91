#pragma once
// The program's start: the removal switch "-U", the normal start that
// creates the main window and runs the message loop, and the end.
#include "platform/Platform.h"

#include <QStringList>
#include <memory>

class QApplication;

namespace lumarc {

class TMainForm;
struct LauncherUtils;

// Whether an argument is exactly "-u" (any letter case), Lumarc's one
// switch. "-u" inside another argument or a file name does not count.
bool HasRemovalSwitch(const QStringList& arguments);

// The ROM names among the arguments, as given: every argument but the
// switch, and but other words that start with "-" and name no file (unknown
// options, reported on stderr by UnknownOptions).
QStringList RomNames(const QStringList& arguments);
QStringList UnknownOptions(const QStringList& arguments);

// The ROM a start opens: the first ROM name, as an absolute path, when it is
// an existing file; empty when there is none, or it is missing or a folder.
QString RomArgument(const QStringList& arguments);

// What a start hands over to a Lumarc that runs already: the ROM; else the
// first argument that is no switch, as an absolute path, so that the running
// window can say that it was not found; empty when there is neither.
QString HandedOverRom(const QStringList& arguments);

// What the start says about its ROM names, in order: the first one not
// found (missing, or a folder), more than one named.
QStringList RomArgumentMessages(const QStringList& arguments);

// The removal path: asks whether to delete Lumarc's registry key. On Yes the
// key goes with everything below it and the answer is true: the program ends
// without a window. A key that is not there, or a store that cannot be
// written, is said in a box that names the settings file. On No the answer
// is false and the normal start follows.
bool RunRemovalPath(Platform& platform, const QString& appTitle);

// Lets the window hear the end of the session (platform.sessionEnd, when
// there is one): a request to end runs EndWithoutQuestions and ends the run,
// also from inside start-up; the session manager's save runs
// StoreWithoutQuestions.
void ListenForSessionEnd(Platform& platform, TMainForm* window);

// Creates the main window, listening for the end of the session, and runs
// its start-up work inside the error boundary; the window is shown also when
// the work stopped on an error.
std::unique_ptr<TMainForm> CreateMainWindow(Platform& platform, LauncherUtils& state);

// Everything after the application object exists: the run's state with
// AppTitle, the fonts, the switch, the hand-over to a Lumarc that runs
// already, the main window with the ROM of the command line and the message
// loop (unless start-up asked to terminate), then the registry write-back if
// the window's close did not run it. arguments: the command line without the
// program's path.
int RunLumarc(QApplication& app, Platform& platform, const QStringList& arguments);

} // namespace lumarc
