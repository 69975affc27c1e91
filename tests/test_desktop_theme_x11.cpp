// The program on the desktop, as a player starts it: the real lumarc on an X
// server of the test's own (1280 x 1024), its registry, runtime folder and
// GTK settings in a temporary directory. Under the GTK platform theme with
// the desktop font "Sans 14" (19 px) the main window is drawn larger by
// 19 / 11; under Qt's own theme (9 points, 12 px) by 12 / 11. The file
// dialog is the desktop's own where the theme offers one (GTK's), Qt's own
// elsewhere. Each run ends by the window's own Cancel key, with no report
// from the sanitizers.
#include "support/Files.h"
#include "support/Xvfb.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace lumarc::test;

namespace {

// A user's desktop for the program: an emulator directory stored (so no
// question is asked), a runtime folder and GTK's settings.
struct Desktop {
    QTemporaryDir dir;
    QString config = dir.filePath("config");
    QString runtime = dir.filePath("runtime");

    explicit Desktop(const QByteArray& gtkFont)
    {
        WriteAll(dir.filePath("emu/KAVRO.CFG"), {});
        WriteAll(config + "/Lumarc/registry.reg",
                 "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\""
                     + dir.filePath("emu").toUtf8() + "\"\r\n\r\n");
        WriteAll(config + "/gtk-3.0/settings.ini", "[Settings]\ngtk-font-name=" + gtkFont + "\n");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts lumarc under the platform theme ("" for Qt's own).
    std::unique_ptr<QProcess> Start(const QString& theme) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORMTHEME", theme);
        env.insert("NO_AT_BRIDGE", "1");
        env.insert("GSETTINGS_BACKEND", "memory"); // GTK's file chooser keeps its settings here
        env.remove("GTK_THEME");
        // No desktop of the test's machine picks a theme of its own.
        for (const char* desktopName :
             {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"})
            env.remove(desktopName);
        env.remove("QT_FONT_DPI");
        env.remove("QT_SCALE_FACTOR");
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(dir.path());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(qEnvironmentVariable("LUMARC_BINARY_DIR") + "/lumarc", QStringList());
        if (!process->waitForStarted(kXWaitMs))
            qFatal("lumarc did not start: %s", qPrintable(process->errorString()));
        return process;
    }
};

// What an X tool prints, run to its end; empty when it failed.
QString XToolOutput(const QStringList& arguments)
{
    QProcess tool;
    tool.start("xdotool", arguments);
    if (!tool.waitForFinished(kXWaitMs) || tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished(kXWaitMs);
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The windows of that exact title on the screen, once there is one.
QStringList Windows(const QString& title)
{
    return XToolOutput({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"})
        .split('\n', Qt::SkipEmptyParts);
}

// The size of the window.
QSize WindowSize(const QString& window)
{
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(XToolOutput({"getwindowgeometry", window}));
    return size.hasMatch() ? QSize(size.captured(1).toInt(), size.captured(2).toInt()) : QSize();
}

// Presses keys in the window, with the focus put there first (the keys go
// to the focus, as typed: the window may be gone before they are let go).
bool PressIn(const QString& window, const QStringList& keys)
{
    return RunXTool("xdotool", {"windowfocus", "--sync", window}) && RunXTool("xdotool", QStringList{"key"} + keys);
}

// The window's role, as its toolkit names it (WM_WINDOW_ROLE).
QString WindowRole(const QString& window)
{
    QProcess xprop;
    xprop.start("xprop", {"-id", window, "WM_WINDOW_ROLE"});
    if (!xprop.waitForFinished(kXWaitMs))
        return {};
    const QRegularExpressionMatch role =
        QRegularExpression("= \"([^\"]*)\"").match(QString::fromUtf8(xprop.readAllStandardOutput()));
    return role.hasMatch() ? role.captured(1) : QString();
}

// Ends the run by the main window's Cancel key; whether it ended well,
// without a report from the sanitizers.
bool EndsCleanly(QProcess& lumarc, const QString& mainWindow)
{
    if (!PressIn(mainWindow, {"Escape"}) || !lumarc.waitForFinished(kXWaitMs)) {
        lumarc.kill();
        lumarc.waitForFinished(kXWaitMs);
        qWarning("lumarc did not end by its Cancel key");
        return false;
    }
    const QString output = QString::fromLocal8Bit(lumarc.readAll());
    const bool reported = output.contains("Sanitizer") || output.contains("runtime error");
    if (reported || lumarc.exitStatus() != QProcess::NormalExit || lumarc.exitCode() != 0) {
        qWarning("lumarc ended with %d:\n%s", lumarc.exitCode(), qPrintable(output));
        return false;
    }
    return true;
}

bool HasGtkTheme()
{
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platformthemes/libqgtk3.so");
}

} // namespace

class DesktopThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    // The main window's width is 401 design pixels; its height below the
    // menu bar 389.
    void windowFollowsTheDesktopFont_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("pixels");
        QTest::newRow("GTK theme, Sans 14") << "gtk3" << 19;
        QTest::newRow("Qt's own theme, 9 points") << "" << 12;
    }

    void windowFollowsTheDesktopFont()
    {
        QFETCH(QString, theme);
        QFETCH(int, pixels);
        if (theme == "gtk3" && !HasGtkTheme())
            QSKIP("the GTK platform theme is not installed (qt6-gtk-platformtheme)");
        Desktop desktop("Sans 14");
        auto lumarc = desktop.Start(theme);
        const QStringList main = Windows("Lumarc");
        QCOMPARE(main.size(), 1);
        const QSize size = WindowSize(main.first());
        QCOMPARE(size.width(), qRound(401.0 * pixels / 11));
        QVERIFY2(size.height() > qRound(389.0 * pixels / 11),
                 qPrintable(QStringLiteral("height %1").arg(size.height())));
        QVERIFY(EndsCleanly(*lumarc, main.first()));
    }

    // The ROM's file dialog: GTK's own under the GTK theme (its window role
    // tells it), Qt's own elsewhere (which gives its windows no role).
    void desktopFileDialog_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("role");
        QTest::newRow("GTK theme") << "gtk3"
                                   << "GtkFileChooserDialog";
        QTest::newRow("Qt's own theme") << ""
                                        << "";
    }

    void desktopFileDialog()
    {
        QFETCH(QString, theme);
        QFETCH(QString, role);
        if (theme == "gtk3" && !HasGtkTheme())
            QSKIP("the GTK platform theme is not installed (qt6-gtk-platformtheme)");
        Desktop desktop("Sans 10");
        auto lumarc = desktop.Start(theme);
        const QStringList main = Windows("Lumarc");
        QCOMPARE(main.size(), 1);
        QVERIFY(PressIn(main.first(), {"alt+o"}));
        const QStringList dialogs = Windows("Open ROM");
        QCOMPARE(dialogs.size(), 1);
        const QString dialog = dialogs.first();
        QCOMPARE(WindowRole(dialog), role);
        QVERIFY(PressIn(dialog, {"Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(XToolOutput({"search", "--onlyvisible", "--name", "^Open ROM$"}).isEmpty(), kXWaitMs);
        QVERIFY(EndsCleanly(*lumarc, main.first()));
    }
};

int main(int argc, char** argv)
{
    return RunOnOwnXServer(
        argc, argv,
        [&] {
            DesktopThemeTest test;
            return QTest::qExec(&test, argc, argv);
        },
        "1280x1024x24");
}

#include "test_desktop_theme_x11.moc"
