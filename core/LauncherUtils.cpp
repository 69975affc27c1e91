#include "core/LauncherUtils.h"

namespace lumarc::LauncherUtils {

// Plain globals: constructed before main runs, destroyed only after it has
// returned, so the main window can still use them while it is destroyed.
QString AppTitle = QStringLiteral("Lumarc");
ConfigLineList ConfigLines;
EmulatorSettingsRecord EmulatorSettings;
QString LauncherCmdLine;
QString CurrentRom;
QStringList FavoriteList;

void ResetState()
{
    AppTitle = QStringLiteral("Lumarc");
    ConfigLines.lines.clear();
    EmulatorSettings = EmulatorSettingsRecord();
    LauncherCmdLine.clear();
    CurrentRom.clear();
    FavoriteList.clear();
}

} // namespace lumarc::LauncherUtils
