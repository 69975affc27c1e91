#pragma once
// Who the program is, in one place: its name (string resource 100, the
// caption of its windows and boxes), the registry key of its settings, its
// desktop id and its version. The build takes the version and the desktop id
// from here too.
#include <QString>

namespace lumarc {

inline constexpr char kAppName[] = "Lumarc";
inline constexpr char kDesktopId[] = "org.lumarc.Lumarc";
inline constexpr char kAppVersion[] = "0.150";

// The launcher's registry key under HKEY_CURRENT_USER, named after the
// application title: "Software\Lumarc".
inline QString RegistryKeyOf(const QString& appTitle) { return QLatin1String("Software\\") + appTitle; }

} // namespace lumarc
