// A player's first hour with the program itself: the sanitizer build of
// lumarc on an X server of the test's own, driven by keys with xdotool, its
// real message boxes answered by keys, its real files compared byte for byte.
// Changing the emulator folder and applying leaves the other folder's
// KAVRO.CFG as it was; closing with a ticked box asks before anything is
// lost; a mistyped ROM name deletes nothing; --help and --version need no
// window.
#include "core/AppIdentity.h"
#include "core/ConfigLines.h"
#include "support/Files.h"
#include "support/Xvfb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// A player's world: Lumarc's settings naming emulator folder A, two emulator
// folders with their own KAVRO.CFG, and a ROM.
struct Player {
    QTemporaryDir dir;
    QString config = dir.filePath("config");
    QString runtime = dir.filePath("runtime");
    QString roms = dir.filePath("roms");
    QString a = dir.filePath("emu-a");
    QString b = dir.filePath("emu b");
    QByteArray aBytes = "; folder A\r\nBrightness = 8\r\nScanlines = 1\r\nEnterSkip = 0\r\n";
    QByteArray bBytes = "; folder B\nBrightness = 3\nScanlines = 0\nSnapshotFormat = PCX\n";
    QByteArray registry;

    Player()
    {
        WriteAll(a + "/KAVRO.EXE", "MZ");
        WriteAll(b + "/KAVRO.EXE", "MZ");
        WriteAll(a + "/KAVRO.CFG", aBytes);
        WriteAll(b + "/KAVRO.CFG", bBytes);
        WriteAll(roms + "/a.smc", "rom");
        registry = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\"" + a.toUtf8()
            + "\"\r\n\"KavroRunner\"=\"wine\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\r\n"
              "\"Count\"=\"1\"\r\n\"0\"=\""
            + roms.toUtf8() + "/a.smc\"\r\n\r\n";
        WriteAll(config + "/Lumarc/registry.reg", registry);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    std::unique_ptr<QProcess> Start(const QStringList& arguments) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("XDG_RUNTIME_DIR", runtime);
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(roms);
        process->start(qEnvironmentVariable("LUMARC_BINARY_DIR") + "/lumarc", arguments);
        if (!process->waitForStarted(kXWaitMs))
            qFatal("lumarc did not start: %s", qPrintable(process->errorString()));
        return process;
    }

    QString Registry() const { return QString::fromUtf8(ReadAll(config + "/Lumarc/registry.reg")); }
};

QString Exact(const QString& title) { return "^" + QRegularExpression::escape(title) + "$"; }

// The visible windows whose title matches, oldest first.
QStringList Windows(const QString& pattern)
{
    QProcess xdotool;
    xdotool.start("xdotool", {"search", "--onlyvisible", "--name", pattern});
    if (!xdotool.waitForFinished(kXWaitMs))
        return {};
    QStringList ids = QString::fromUtf8(xdotool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    std::sort(ids.begin(), ids.end(), [](const QString& x, const QString& y) { return x.toULong() < y.toULong(); });
    return ids;
}

// Waits until count windows match; answers the newest, or empty.
QString WaitForWindows(const QString& pattern, int count)
{
    QDeadlineTimer deadline(kXWaitMs);
    while (!deadline.hasExpired()) {
        const QStringList ids = Windows(pattern);
        if (ids.size() == count)
            return count ? ids.last() : QStringLiteral("none");
        QTest::qWait(20);
    }
    return {};
}

// Gives the window the keyboard, as a window manager would, and presses the
// keys there.
bool Keys(const QString& window, const QStringList& keys)
{
    return RunXTool("xdotool", QStringList{"windowfocus", "--sync", window, "key", "--clearmodifiers"} + keys);
}

bool Type(const QString& window, const QString& text)
{
    return RunXTool("xdotool", {"windowfocus", "--sync", window, "type", "--delay", "5", text});
}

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

// The program ended of itself, with status 0 and no sanitizer report.
bool EndedCleanly(QProcess& process, QByteArray& why)
{
    if (!process.waitForFinished(kXWaitMs)) {
        why = "lumarc did not end";
        process.kill();
        process.waitForFinished(kXWaitMs);
        return false;
    }
    const QByteArray errors = process.readAllStandardError();
    if (errors.contains("Sanitizer") || errors.contains("runtime error:")) {
        why = "sanitizer report:\n" + errors;
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        why = "lumarc ended with status " + QByteArray::number(process.exitCode()) + ":\n" + errors;
        return false;
    }
    return true;
}

} // namespace

class FirstHourTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    // Folder B typed into the KAVRO Directory box, Enter, Enter, Enter (the
    // overwrite question's Yes): A's file is as it was, B's keeps its own
    // lines. Then a ticked box marks the caption; Esc asks, Cancel keeps the
    // window, Esc and Yes apply the tick into B's file and close.
    void folderChangeThenApplyAndCloseWithATickedBox()
    {
        Player player;
        auto lumarc = player.Start({"a.smc"});
        const QString caption = player.roms + "/a.smc - Lumarc";
        const QString main = WaitForWindows(Exact(caption), 1);
        QVERIFY2(!main.isEmpty(), "the main window did not come");

        // The KAVRO Directory box has the focus when the window opens.
        QVERIFY(Keys(main, {"ctrl+a"}));
        QVERIFY(Type(main, player.b));
        QVERIFY(Keys(main, {"Return", "Return"})); // the folder, then Apply
        const QString overwrite = WaitForWindows(Exact(kAppName), 1);
        QVERIFY2(!overwrite.isEmpty(), "Apply did not ask before overwriting");
        QVERIFY(Keys(overwrite, {"Return"})); // Yes, the default
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(player.b + "/KAVRO.CFG") != player.bBytes, kXWaitMs);
        QCOMPARE(ReadAll(player.a + "/KAVRO.CFG"), player.aBytes);
        QByteArray b = ReadAll(player.b + "/KAVRO.CFG");
        QCOMPARE(UnmanagedLines(b), UnmanagedLines(player.bBytes));
        QCOMPARE(ValueIn(b, "Scanlines"), QByteArray("0"));
        QCOMPARE(ValueIn(b, "EnterSkip"), QByteArray("0"));
        const QByteArray applied = b;

        // "S&kip Enter Press at Beginning", ticked: the caption marks it.
        QVERIFY(Keys(main, {"alt+k"}));
        QVERIFY2(!WaitForWindows(Exact(caption + "*"), 1).isEmpty(), "the caption does not mark the change");

        QVERIFY(Keys(main, {"Escape"}));
        QString question = WaitForWindows(Exact(kAppName), 1);
        QVERIFY2(!question.isEmpty(), "closing with a ticked box did not ask");
        QVERIFY(Keys(question, {"Escape"})); // Cancel
        QVERIFY(!WaitForWindows(Exact(kAppName), 0).isEmpty());
        QCOMPARE(lumarc->state(), QProcess::Running);
        QCOMPARE(ReadAll(player.b + "/KAVRO.CFG"), applied);

        QVERIFY(Keys(main, {"Escape"}));
        question = WaitForWindows(Exact(kAppName), 1);
        QVERIFY2(!question.isEmpty(), "closing again did not ask");
        QVERIFY(Keys(question, {"Return"})); // Yes: apply, then close
        QByteArray why;
        QVERIFY2(EndedCleanly(*lumarc, why), why.constData());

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
        caption.replace("@", player.roms);
        auto lumarc = player.Start(arguments);

        // The box (the removal question, or "not found") comes with the main
        // window or before it; both are captioned "Lumarc".
        const bool removal = arguments.contains("-u");
        const QString box = removal ? WaitForWindows(Exact(kAppName), 1) : WaitForWindows(Exact(kAppName), 2);
        QVERIFY2(!box.isEmpty(), "no box came");
        QVERIFY(Keys(box, {"Return"}));
        const QString main = removal ? WaitForWindows(Exact(caption), 1) : WaitForWindows(Exact(kAppName), 1);
        QVERIFY2(!main.isEmpty(), "the main window is not there alone");
        QVERIFY(Keys(main, {"Escape"}));
        QByteArray why;
        QVERIFY2(EndedCleanly(*lumarc, why), why.constData());

        const QString registry = player.Registry();
        QVERIFY(registry.contains("\"KavroDir\"=\"" + player.a + "\""));
        QVERIFY(registry.contains("\"KavroRunner\"=\"wine\""));
        QVERIFY(registry.contains("\"0\"=\"" + player.roms + "/a.smc\""));
    }

    // --help and --version answer on stdout with status 0 and open nothing:
    // without a display they would fail if they tried.
    void helpAndVersionNeedNoWindow_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("starts");
        QTest::newRow("--help") << "--help" << "Usage: lumarc [-u] [ROM]\n";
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
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        FirstHourTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_first_hour_x11.moc"
