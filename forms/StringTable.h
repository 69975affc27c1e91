#pragma once
// The program's string table: texts by number, some with one "%s".
#include <QString>

namespace lumarc {

enum class StringId {
    AppTitle = 100,
    DeleteRegistryKeys = 501,
    NoRegistryKeys = 502,
    RegistryKeysNotDeleted = 503,
    CreateDirectory = 1002,
    DirectoryNotCreated = 1003,
    CreateFile = 1004,
    OverwriteFile = 1005,
    ApplyChanges = 1006,
    NoEmulatorProgram = 1007,
    OfferUnappliedDraft = 1008,
    InvalidScanCode = 2001,
    RomNotFound = 3001,
    TooManyRoms = 3002,
    RomNameNotText = 3003,
};

// The text of the id.
QString LoadStr(StringId id);
// The text with its "%s" replaced by arg, taken literally.
QString FmtLoadStr(StringId id, const QString& arg);

// "The ROM "<path>" was not found.", with the path as it was given; its
// control and invisible formatting characters are shown as escapes ("\x1b",
// "\u202e"), so that the box shows every character the path holds. A name
// with bytes that are not UTF-8 (decoded as U+FFFD) cannot be opened by any
// name Qt gives it; its text says so and what to do.
QString RomNotFoundText(const QString& path);

// Why the path cannot be opened as a ROM, as a message in the manner of
// RomNotFoundText: not there, a folder, not a regular file (a FIFO, a
// device, a socket); with wholePathOnly also a path that is not absolute or
// holds a NUL. Empty when it names a regular file (a link to one counts).
// The command line, the ROMs handed over and the favourites refuse the same.
QString RomRefusedText(const QString& path, bool wholePathOnly);

} // namespace lumarc
