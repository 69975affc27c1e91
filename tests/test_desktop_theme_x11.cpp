// The program on the desktop, as a player starts it: the real lumarc on an X
// server of the test's own (1280 x 1024), its registry, runtime folder and
// GTK settings in a temporary directory. Under the GTK platform theme with
// the desktop font "Sans 14" (19 px) the main window's text is 19 px and its
// layouts make it larger; under Qt's own theme (9 points) the text is 12 px. The file
// dialog is the desktop's own where the theme offers one (GTK's), Qt's own
// elsewhere. Each run ends by the window's own Cancel key, with no report
// from the sanitizers.
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTest>

using namespace lumarc::test;

namespace {

// A user's desktop for the program: GTK's settings with that font, and the
// platform theme ("" for Qt's own). Nothing of the test's machine picks a
// theme, a font size or a scale of its own.
void SetDesktop(RealLumarc& lumarc, const QByteArray& gtkFont, const QString& theme)
{
    WriteAll(lumarc.config + "/gtk-3.0/settings.ini", "[Settings]\ngtk-font-name=" + gtkFont + "\n");
    lumarc.environment.insert("QT_QPA_PLATFORMTHEME", theme);
    lumarc.environment.insert("NO_AT_BRIDGE", "1");
    lumarc.environment.insert("GSETTINGS_BACKEND", "memory"); // GTK's file chooser keeps its settings here
    for (const char* name : {"GTK_THEME", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "QT_FONT_DPI", "QT_SCALE_FACTOR"})
        lumarc.environment.remove(name);
}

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

// The size of the window.
QSize WindowSize(const QString& window)
{
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(XToolOutput({"getwindowgeometry", window}));
    return size.hasMatch() ? QSize(size.captured(1).toInt(), size.captured(2).toInt()) : QSize();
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

bool HasGtkTheme()
{
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platformthemes/libqgtk3.so");
}

} // namespace

class DesktopThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    // The main window is 401 x 389 below its menu bar at the design font.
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
        RealLumarc lumarc;
        SetDesktop(lumarc, "Sans 14", theme);
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindows("Lumarc", 1);
        QVERIFY(!main.isEmpty());
        // The layouts grow the window with the text: by at least half the
        // text's growth (margins stay), and no larger than the screen.
        const QSize size = WindowSize(main);
        const double grown = 1 + (pixels / 11.0 - 1) / 2;
        QVERIFY2(size.width() >= 401 * grown && size.height() >= 389 * grown && size.width() <= 1280
                     && size.height() <= 1024,
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        QVERIFY(lumarc.Keys(main, {"Escape"})); // Cancel
        QVERIFY(lumarc.EndedCleanly());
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
        RealLumarc lumarc;
        SetDesktop(lumarc, "Sans 10", theme);
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindows("Lumarc", 1);
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {"alt+o"}));
        const QString dialog = lumarc.WaitForWindows("Open ROM", 1);
        QVERIFY(!dialog.isEmpty());
        QCOMPARE(WindowRole(dialog), role);
        QVERIFY(lumarc.Keys(dialog, {"Escape"}));
        QVERIFY(lumarc.WaitForNoWindow("Open ROM"));
        QVERIFY(lumarc.Keys(main, {"Escape"})); // Cancel
        QVERIFY(lumarc.EndedCleanly());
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
