#include "forms/RomOpenDialog.h"

namespace lumarc {

OpenDialogOptions RomOpenDialogOptions()
{
    OpenDialogOptions options;
    options.title = QStringLiteral("Open ROM");
    options.filters = QStringList{
        QStringLiteral("ROM formats (*.SMC *.SFC *.SWC *.FIG *.058 *.078 *.1 *.USA *.JAP)"),
        QStringLiteral("All files (*)"),
    };
    options.filterIndex = 0;
    options.fileMustExist = true;
    return options;
}

} // namespace lumarc
