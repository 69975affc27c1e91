// Lumarc's entry: --help and --version, then the application object, the
// platform services, and the start-up of forms/main/Startup.
#include "core/AppIdentity.h"
#include "forms/main/Startup.h"
#include "platform/QtPlatform.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kUsage[] = "Usage: lumarc [-u] [ROM]\n"
                          "\n"
                          "Lumarc edits the settings of the emulator KAVRO.EXE in its KAVRO.CFG and\n"
                          "starts it on a ROM.\n"
                          "\n"
                          "  ROM        the ROM to open, as File > Open ROM... would\n"
                          "  -u         ask whether to delete Lumarc's own settings, then end\n"
                          "  --help     show this text and end\n"
                          "  --version  show the version and end\n"
                          "\n"
                          "Lumarc keeps its settings (the emulator folder, the command line, Run\n"
                          "With, the favourites) in $XDG_CONFIG_HOME/Lumarc/registry.reg\n"
                          "(~/.config/Lumarc/registry.reg by default). See lumarc(1).\n";

} // namespace

int main(int argc, char* argv[])
{
    // Answered before any window system is needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", lumarc::kAppName, lumarc::kAppVersion);
            return 0;
        }
    }
    QApplication app(argc, argv);
    // What Qt left of the arguments (it takes its own, such as -platform);
    // file names are taken as the bytes they are.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    QGuiApplication::setDesktopFileName(QLatin1String(lumarc::kDesktopId));
    lumarc::QtPlatform services;
    lumarc::Platform platform = services.platform();
    return lumarc::RunLumarc(app, platform, arguments);
}
