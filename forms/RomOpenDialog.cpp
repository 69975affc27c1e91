/*
 * Builds a fresh options value on each call, in which the start folder is the one thing that
 * varies with the caller; nothing is shown or checked here.
 */
#include "forms/RomOpenDialog.h"

namespace lumarc {

OpenDialogOptions RomOpenDialogOptions(const QString& folder)
{
    OpenDialogOptions options;
    options.title = QStringLiteral("Open ROM");
    options.filters = QStringList{
        QStringLiteral("ROM formats (*.smc *.sfc *.swc *.fig *.058 *.078 *.1 *.usa *.jap)"),
        QStringLiteral("All files (*)"),
    };
    options.filterIndex = 0;
    options.fileMustExist = true;
    options.folder = folder;
    return options;
}

} // namespace lumarc
