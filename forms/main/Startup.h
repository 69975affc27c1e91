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

// Whether "-U" (any letter case) occurs in the arguments: a plain search of
// each argument, so it need not stand alone ("x-ux" counts, "/u" does not).
// An argument that names an existing file is a ROM and is not searched. The
// program's own path is not part of the arguments and is not looked at.
bool HasRemovalSwitch(const QStringList& arguments);

// The ROM a start names: the first argument that is an existing file, as an
// absolute path; empty when there is none.
QString RomArgument(const QStringList& arguments);

// What a start hands over to a Lumarc that runs already: the ROM; else the
// first argument that is no switch, as an absolute path, so that the running
// window can say that it was not found; empty when there is neither.
QString HandedOverRom(const QStringList& arguments);

// The removal path: asks whether to delete Lumarc's registry key. On Yes the
// key goes with everything below it (a key that cannot be deleted gives an
// empty message box) and the answer is true: the program ends without a
// window. On No the answer is false and the normal start follows.
bool RunRemovalPath(Platform& platform, const QString& appTitle);

// Creates the main window and runs its start-up work inside the error
// boundary; the window is shown also when the work stopped on an error.
std::unique_ptr<TMainForm> CreateMainWindow(Platform& platform, LauncherUtils& state);

// Everything after the application object exists: the run's state with
// AppTitle, the fonts, the switch, the hand-over to a Lumarc that runs
// already, the main window with the ROM of the command line and the message
// loop (unless start-up asked to terminate), then the registry write-back if
// the window's close did not run it. arguments: the command line without the
// program's path.
int RunLumarc(QApplication& app, Platform& platform, const QStringList& arguments);

} // namespace lumarc
