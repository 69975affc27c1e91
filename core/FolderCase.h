#pragma once
// Folders named as the emulator's KAVRO.CFG names them: in DOS style, where
// case does not count and a value comes back upper-cased ("ROMS",
// "C:\GAMES\ROMS"), found on a file system where case counts ("roms",
// "games/roms").
#include <QString>

namespace lumarc {

// The path as it stands when it exists. Otherwise each of its components
// that does not exist as written is matched, case aside (the letters a to z
// alone, as KAVRO.CFG's values are upper-cased), with the entries of the
// folder before it: exactly one entry that matches takes its place. Where a
// component matches none, or more than one ("roms" and "Roms"), nothing is
// guessed: the path comes back as it was given. Only absolute paths are
// resolved; the folders on the way are listed, nothing else is read.
QString ResolvePathCase(const QString& path);

// The folder on disk of KAVRO.CFG's game directory: backslashes are taken as
// separators where the text has no "/"; a relative one is in the emulator's
// folder, and so is one on drive C: (the drive that DOSBox gives the
// emulator's folder; another drive's path stays relative, so it is not
// found). Resolved by ResolvePathCase; clean and absolute; empty for an empty
// text, or a relative one without an absolute emulator folder.
QString GameDirectoryFolder(const QString& gameDirectory, const QString& emulatorFolder);

} // namespace lumarc
