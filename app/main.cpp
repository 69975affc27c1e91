// Lumarc's entry: --help and --version, then the application object, the
// platform services, and the start-up of forms/main/Startup.
#include "core/AppIdentity.h"
#include "core/RunnerChoice.h"
#include "forms/main/Startup.h"
#include "platform/QtPlatform.h"
#include "widgets/CursorBlink.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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

// While the application object is made: Qt's words about its window system
// are held back, and when no window system can be started at all (no
// display, or one that cannot be reached), Qt's end (an abort, with advice to
// reinstall) is replaced by one line that says why, and exit status 1.
// Otherwise what was held back is said after all.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage>* g_held = nullptr;

QByteArray NoDisplayLine()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    QByteArray why;
    if (!platform.isEmpty())
        why = "the window system \"" + platform + "\" named by QT_QPA_PLATFORM cannot be started";
    else if (display.isEmpty() && wayland.isEmpty())
        why = "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    else if (!display.isEmpty() && !wayland.isEmpty())
        why = "neither the display \"" + display + "\" (DISPLAY) nor \"" + wayland
            + "\" (WAYLAND_DISPLAY) can be reached";
    else if (!display.isEmpty())
        why = "the display \"" + display + "\" (DISPLAY) cannot be reached";
    else
        why = "the display \"" + wayland + "\" (WAYLAND_DISPLAY) cannot be reached";
    return "lumarc: cannot open a window: " + why + ".\n";
}

void HoldWindowSystemMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        const QByteArray line = NoDisplayLine();
        if (::write(STDERR_FILENO, line.constData(), size_t(line.size())) < 0) {
            // Nothing else is left to say it with.
        }
        ::_exit(1);
    }
    if (type == QtFatalMsg) {
        // Any other end is Qt's own.
        qInstallMessageHandler(nullptr);
        qt_message_output(type, context, text);
        return;
    }
    g_held->append({type, context.category ? QByteArray(context.category) : QByteArray(), text});
}

} // namespace

int main(int argc, char* argv[])
{
    // Answered before any window system is needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            // Where File > Run With... finds DOSBox's script: beside this
            // program, by its own path (no application object is made here).
            const QString script =
                lumarc::FindDosBoxScript(QFileInfo(QFile::decodeName("/proc/self/exe")).canonicalFilePath());
            if (!script.isEmpty())
                std::printf("\nThe script that starts KAVRO.EXE in DOSBox (File > Run With... > DOSBox):\n  %s\n",
                            QFile::encodeName(QDir::toNativeSeparators(script)).constData());
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", lumarc::kAppName, lumarc::kAppVersion);
            return 0;
        }
    }
    QList<HeldMessage> held;
    g_held = &held;
    const QtMessageHandler previous = qInstallMessageHandler(HoldWindowSystemMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    g_held = nullptr;
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr,
                                         message.category.isEmpty() ? nullptr : message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    // What Qt left of the arguments (it takes its own, such as -platform);
    // file names are taken as the bytes they are.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    QGuiApplication::setDesktopFileName(QLatin1String(lumarc::kDesktopId));
    // Ten seconds after the last key or click, a text cursor stops blinking.
    const lumarc::CursorBlinkLimit blink(std::chrono::seconds(10));
    lumarc::QtPlatform services;
    lumarc::Platform platform = services.platform();
    return lumarc::RunLumarc(app, platform, arguments);
}
