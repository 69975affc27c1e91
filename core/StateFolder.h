#pragma once
// Lumarc's own state folder: what it keeps between runs that is neither a
// setting nor the emulator's (a save's journal, the copy that Undo Apply puts
// back). $XDG_STATE_HOME/Lumarc, by default ~/.local/state/Lumarc.
#include <QString>

namespace lumarc {

// The user's folder named by the XDG variable (XDG_CONFIG_HOME,
// XDG_STATE_HOME), or the home folder's default for it (".config",
// ".local/state") where the variable is unset or relative.
QString XdgFolder(const char* variable, const QString& homeDefault);

// The folder's path; nothing is made.
QString StateFolderPath();

// Makes the folder (and those above it) when it is not there, private to the
// user. Answers why it could not, as one sentence; empty when it is there.
QString EnsureStateFolder();

} // namespace lumarc
