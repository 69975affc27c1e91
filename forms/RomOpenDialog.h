#pragma once
// The settings of the program's file-open dialogs.
#include "platform/Platform.h"

namespace lumarc {

// "Open ROM": the ROM formats first, then all files; path and file must exist.
// folder: where it opens when no file name is given.
OpenDialogOptions RomOpenDialogOptions(const QString& folder = QString());

} // namespace lumarc
