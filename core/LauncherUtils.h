#pragma once
// The process-wide state shared by the forms. It lives from before the main
// window is created until after it has been destroyed.
#include "core/ConfigLines.h"
#include "core/EmulatorSettings.h"

#include <QString>
#include <QStringList>

namespace lumarc {

namespace LauncherUtils {
extern QString AppTitle;                         // string resource 100
extern ConfigLineList ConfigLines;               // the lines of KAVRO.CFG
extern EmulatorSettingsRecord EmulatorSettings;  // the managed settings
extern QString LauncherCmdLine;                  // the committed command line
extern QString CurrentRom;                       // full path of the chosen ROM
extern QStringList FavoriteList;                 // favourite ROM paths

// Back to the state of a fresh start (for tests).
void ResetState();
} // namespace LauncherUtils

inline qint32 ChooseInt(bool flag, qint32 a, qint32 b) { return flag ? a : b; }
inline QString ChooseText(bool flag, const QString& a, const QString& b) { return flag ? a : b; }

} // namespace lumarc
