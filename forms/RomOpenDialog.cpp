/*
 * Fills in the settings for picking a ROM, showing no dialog itself.
 */
#include "forms/RomOpenDialog.h"

#include "core/RomFiles.h"

namespace lumarc {

OpenDialogOptions RomOpenDialogOptions(const QString& folder)
{
    OpenDialogOptions options;
    options.title = QStringLiteral("Open ROM");
    options.filters = QStringList{
        QStringLiteral("ROM formats (%1)").arg(RomFilePatterns()),
        QStringLiteral("All files (*)"),
    };
    // Counts from 0 in the list above, so the ROM formats are preselected.
    options.filterIndex = 0;
    options.fileMustExist = true;
    options.folder = folder;
    return options;
}

} // namespace lumarc
