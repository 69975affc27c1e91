// A player's first hour with the program itself: the sanitizer build of
// lumarc on an X server of the test's own, driven by keys with xdotool, its
// real message boxes answered by keys, its real files compared byte for byte.
// Changing the emulator folder and applying leaves the other folder's
// KAVRO.CFG as it was; closing with a ticked box asks before anything is
// lost; a mistyped ROM name deletes nothing; "-u" with nothing to delete
// says so; --help and --version need no window.
#include "core/AppIdentity.h"
#include "core/ConfigLines.h"
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QFile>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// A player's world: Lumarc's settings naming emulator folder A, with a
// runner and the ROM as a favorite; two emulator folders with their own
// KAVRO.CFG.
struct Player {
    RealLumarc lumarc;
    QString a = lumarc.emu;
    QString b = lumarc.home.filePath("emu b");
    QByteArray aBytes = "; folder A\r\nBrightness = 8\r\nScanlines = 1\r\nEnterSkip = 0\r\n";
    QByteArray bBytes = "; folder B\nBrightness = 3\nScanlines = 0\nSnapshotFormat = PCX\n";

    Player()
    {
        // A Windows program, as the Wine runner wants: a folder change to it
        // asks nothing about the runner.
        const QByteArray windowsProgram =
            QByteArray("MZ", 2) + QByteArray(0x3A, '\0') + QByteArray("\x40\0\0\0PE\0\0", 8);
        WriteAll(a + "/KAVRO.EXE", windowsProgram);
        WriteAll(b + "/KAVRO.EXE", windowsProgram);
        WriteAll(a + "/KAVRO.CFG", aBytes);
        WriteAll(b + "/KAVRO.CFG", bBytes);
        lumarc.WriteRegistry({{"KavroRunner", "wine"}}, {lumarc.roms + "/a.smc"});
    }

    QString Registry() const { return QString::fromUtf8(ReadAll(lumarc.RegistryPath())); }
};

QByteArray ValueIn(const QByteArray& file, const char* key)
{
    ConfigLineList lines;
    lines.SetText(file);
    return lines.GetValue(key, "<none>");
}

// The lines of the file that Lumarc does not manage, trimmed, in order.
QList<QByteArray> UnmanagedLines(const QByteArray& file)
{
    QList<QByteArray> kept;
    for (const QByteArray& line : file.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith(';') || trimmed.startsWith("Brightness") || trimmed.startsWith("Snapshot"))
            kept << trimmed;
    }
    return kept;
}

// A visible window of that title other than `known`, or empty.
QString OtherWindow(const QString& title, const QString& known)
{
    for (const QString& window : RealLumarc::Windows(title))
        if (window != known)
            return window;
    return QString();
}

} // namespace

class FirstHourTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    // Folder B typed into the KAVRO Directory box, Enter, Enter, Enter (the
    // overwrite question's Yes): A's file is as it was, B's keeps its own
    // lines. Then a ticked box marks the caption; Esc asks, Cancel keeps the
    // window, Esc, Yes and Yes to Apply's own question apply the tick into
    // B's file and close.
    void folderChangeThenApplyAndCloseWithATickedBox()
    {
        Player player;
        RealLumarc& lumarc = player.lumarc;
        QVERIFY(lumarc.Start({"a.smc"}));
        const QString caption = lumarc.roms + "/a.smc - Lumarc";
        const QString main = lumarc.WaitForWindows(caption, 1);
        QVERIFY2(!main.isEmpty(), "the main window did not come");

        // The KAVRO Directory box has the focus when the window opens.
        QVERIFY(lumarc.Keys(main, {"ctrl+a"}));
        QVERIFY(lumarc.Type(main, player.b));
        QVERIFY(lumarc.Keys(main, {"Return", "Return"})); // the folder, then Apply
        const QString overwrite = lumarc.WaitForWindows(kAppName, 1);
        QVERIFY2(!overwrite.isEmpty(), "Apply did not ask before overwriting");
        QVERIFY(lumarc.Keys(overwrite, {"Return"})); // Yes, the default
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(player.b + "/KAVRO.CFG") != player.bBytes, kXWaitMs);
        QCOMPARE(ReadAll(player.a + "/KAVRO.CFG"), player.aBytes);
        QByteArray b = ReadAll(player.b + "/KAVRO.CFG");
        QCOMPARE(UnmanagedLines(b), UnmanagedLines(player.bBytes));
        QCOMPARE(ValueIn(b, "Scanlines"), QByteArray("0"));
        QCOMPARE(ValueIn(b, "EnterSkip"), QByteArray("0"));
        const QByteArray applied = b;

        // "Skip E&nter Press at Beginning", ticked: the caption marks it.
        QVERIFY(lumarc.Keys(main, {"alt+n"}));
        QVERIFY2(!lumarc.WaitForWindows(caption + "*", 1).isEmpty(), "the caption does not mark the change");

        QVERIFY(lumarc.Keys(main, {"Escape"}));
        QString question = lumarc.WaitForWindows(kAppName, 1);
        QVERIFY2(!question.isEmpty(), "closing with a ticked box did not ask");
        QVERIFY(lumarc.Keys(question, {"Escape"})); // Cancel
        QVERIFY(lumarc.WaitForNoWindow(kAppName));
        QCOMPARE(lumarc.Process().state(), QProcess::Running);
        QCOMPARE(ReadAll(player.b + "/KAVRO.CFG"), applied);

        QVERIFY(lumarc.Keys(main, {"Escape"}));
        question = lumarc.WaitForWindows(kAppName, 1);
        QVERIFY2(!question.isEmpty(), "closing again did not ask");
        QVERIFY(lumarc.Keys(question, {"Return"})); // Yes: apply, then close
        // Apply's own question follows, as from the Apply button.
        QString overwriteAtClose;
        QTRY_VERIFY2_WITH_TIMEOUT(!(overwriteAtClose = OtherWindow(kAppName, question)).isEmpty(),
                                  lumarc.Failure("Apply at the close did not ask before overwriting").constData(),
                                  kXWaitMs);
        QVERIFY(lumarc.Keys(overwriteAtClose, {"Return"})); // Yes, the default
        QVERIFY(lumarc.EndedCleanly());

        b = ReadAll(player.b + "/KAVRO.CFG");
        QCOMPARE(ValueIn(b, "EnterSkip"), QByteArray("1"));
        QCOMPARE(UnmanagedLines(b), UnmanagedLines(player.bBytes));
        QCOMPARE(ReadAll(player.a + "/KAVRO.CFG"), player.aBytes);
        QVERIFY(player.Registry().contains("\"KavroDir\"=\"" + player.b + "\""));
    }

    // A ROM name that is not a file, "-U" inside it: the window opens with a
    // box that says so, nothing is removed. "-u" itself asks, and Enter is No.
    void mistypedRomDeletesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("caption"); // of the main window
        QTest::newRow("missing, holds -U") << QStringList{"Super-Ultra (U).smc"} << "Lumarc";
        QTest::newRow("a folder") << QStringList{"."} << "Lumarc";
        QTest::newRow("-u, Enter") << QStringList{"-u", "a.smc"} << "@/a.smc - Lumarc";
    }
    void mistypedRomDeletesNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, caption);
        Player player;
        RealLumarc& lumarc = player.lumarc;
        caption.replace("@", lumarc.roms);
        QVERIFY(lumarc.Start(arguments));

        // The box (the removal question, or "not found") comes with the main
        // window or before it; both are captioned "Lumarc".
        const bool removal = arguments.contains("-u");
        const QString box = removal ? lumarc.WaitForWindows(kAppName, 1) : lumarc.WaitForWindows(kAppName, 2);
        QVERIFY2(!box.isEmpty(), "no box came");
        QVERIFY(lumarc.Keys(box, {"Return"}));
        const QString main = removal ? lumarc.WaitForWindows(caption, 1) : lumarc.WaitForWindows(kAppName, 1);
        QVERIFY2(!main.isEmpty(), "the main window is not there alone");
        QVERIFY(lumarc.Keys(main, {"Escape"}));
        QVERIFY(lumarc.EndedCleanly());

        const QString registry = player.Registry();
        QVERIFY(registry.contains("\"KavroDir\"=\"" + player.a + "\""));
        QVERIFY(registry.contains("\"KavroRunner\"=\"wine\""));
        QVERIFY(registry.contains("\"0\"=\"" + lumarc.roms + "/a.smc\""));
    }

    // "-u" answered Yes where there is nothing to delete: a box with
    // Lumarc's caption says so (its text, which names the settings file, is
    // checked in test_startup); Enter closes it and Lumarc ends cleanly,
    // having made no settings file.
    void removalOfNothingSaysSo()
    {
        RealLumarc lumarc;
        QVERIFY(QFile::remove(lumarc.RegistryPath()));
        QVERIFY(lumarc.Start({"-u"}));
        const QString question = lumarc.WaitForWindow(kAppName);
        QVERIFY(!question.isEmpty());
        QVERIFY(lumarc.Keys(question, {"alt+y"}));
        QString box;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QStringList windows = RealLumarc::Windows(kAppName);
                         box = windows.size() == 1 && windows.first() != question ? windows.first() : QString();
                         return !box.isEmpty() || lumarc.Process().state() == QProcess::NotRunning;
                     },
                     kXWaitMs)
                     && !box.isEmpty(),
                 lumarc.Failure("no box said that there is nothing to delete").constData());
        QVERIFY(lumarc.Keys(box, {"Return"}));
        QVERIFY(lumarc.EndedCleanly());
        QVERIFY(!QFile::exists(lumarc.RegistryPath()));
    }

    // --help and --version answer on stdout with status 0 and open nothing:
    // without a display they would fail if they tried.
    void helpAndVersionNeedNoWindow_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("starts");
        QTest::newRow("--help") << "--help"
                                << "Usage: lumarc [-u] [ROM]\n";
        QTest::newRow("--version") << "--version" << QString("Lumarc %1\n").arg(kAppVersion);
    }
    void helpAndVersionNeedNoWindow()
    {
        QFETCH(QString, argument);
        QFETCH(QString, starts);
        QProcess lumarc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        lumarc.setProcessEnvironment(env);
        lumarc.start(qEnvironmentVariable("LUMARC_BINARY_DIR") + "/lumarc", {argument});
        QVERIFY(lumarc.waitForFinished(kXWaitMs));
        QCOMPARE(lumarc.exitCode(), 0);
        const QString out = QString::fromUtf8(lumarc.readAllStandardOutput());
        QVERIFY2(out.startsWith(starts), qPrintable(out));
        QCOMPARE(lumarc.readAllStandardError(), QByteArray());
        if (argument == "--help")
            QVERIFY(out.contains("registry.reg") && out.contains("-u"));
    }

    // Started where no window can be opened, lumarc says why in one line on
    // stderr and ends with status 1: no abort, no advice to reinstall.
    void noDisplayIsOneLine_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("said");
        QTest::newRow("no display at all")
            << QString() << QString() << "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set).";
        QTest::newRow("a display that is not there")
            << ":917" << QString() << "the display \":917\" (DISPLAY) cannot be reached.";
        QTest::newRow("a window system that cannot start")
            << QString() << "nosuchsystem"
            << "the window system \"nosuchsystem\" named by QT_QPA_PLATFORM cannot be started.";
    }
    void noDisplayIsOneLine()
    {
        QFETCH(QString, display);
        QFETCH(QString, platform);
        QFETCH(QString, said);
        QProcess lumarc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        if (!platform.isEmpty())
            env.insert("QT_QPA_PLATFORM", platform);
        lumarc.setProcessEnvironment(env);
        lumarc.start(qEnvironmentVariable("LUMARC_BINARY_DIR") + "/lumarc", {"a.smc"});
        QVERIFY(lumarc.waitForFinished(kXWaitMs));
        QCOMPARE(lumarc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(lumarc.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(lumarc.readAllStandardError()), "lumarc: cannot open a window: " + said + "\n");
        QCOMPARE(lumarc.readAllStandardOutput(), QByteArray());
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        FirstHourTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_first_hour_x11.moc"
