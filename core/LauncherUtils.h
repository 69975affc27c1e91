#pragma once
// The state of one run of the launcher, shared by the forms: created by the
// program's start before the main window, handed to the forms beside the
// platform services, and freed only after the main window has written the
// registry back.
#include "core/AppIdentity.h"
#include "core/ConfigLines.h"
#include "core/EmulatorSettings.h"
#include "core/GameSwitches.h"

#include <QString>
#include <QStringList>

namespace lumarc {

struct LauncherUtils {
    QString AppTitle = QLatin1String(kAppName); // string resource 100
    ConfigLineList ConfigLines;                 // the lines of KAVRO.CFG
    EmulatorSettingsRecord EmulatorSettings;    // the managed settings
    QString LauncherCmdLine;                    // the committed command line
    QString KavroRunner;                        // the command that starts KAVRO.EXE; empty: none
    QString CurrentRom;                         // full path of the chosen ROM
    QStringList FavoriteList;                   // favourite ROM paths
    GameSwitchStore GameSwitches;               // the games' own switches, as last applied
    QStringList RecentRoms;                     // the ROMs last started, newest first (RecentRomList)
};

} // namespace lumarc
