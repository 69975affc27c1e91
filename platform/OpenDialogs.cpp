/*
 * Builds the fixed settings for the dialog that picks a ROM file.
 */
#include "platform/OpenDialogs.h"

namespace lumarc {

OpenDialogSpec RomOpenDialogSpec()
{
    OpenDialogSpec spec;
    spec.title = QStringLiteral("Open ROM");
    spec.filters = QStringList{
        QStringLiteral("ROM formats (*.SMC *.SFC *.SWC *.FIG *.058 *.078 *.1 *.USA *.JAP)"),
        QStringLiteral("All files (*)"),
    };
    // Counts from 0 in filters, so the ROM formats come first.
    spec.filterIndex = 0;
    spec.fileMustExist = true;
    spec.hideReadOnly = true;
    return spec;
}

} // namespace lumarc
