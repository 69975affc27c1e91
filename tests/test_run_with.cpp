// Starting the emulator through a runner, on the main window: the "Run
// With..." item and its input box, the runner in the registry, what Run
// starts with one, the cause below "Execution failed!", and real starts
// through the Qt process start.
#include "core/LauncherUtils.h"
#include "forms/main/FMain.h"
#include "forms/main/Startup.h"
#include "platform/QtPlatform.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(QList<std::optional<QString>>)

namespace {

const QString kPrompt = QStringLiteral("Program that starts KAVRO.EXE (empty: start KAVRO.EXE itself):");
const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions kPlain = QFile::ReadOwner | QFile::WriteOwner;
const QByteArray kDosProgram = QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + QByteArray(56, '\0');

void WriteFile(const QString& path, const QByteArray& content, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    if (!file.setPermissions(permissions))
        qFatal("cannot set the permissions of %s", qPrintable(path));
}

// PATH set for the life of the object, and restored.
struct SearchPath {
    QByteArray old = qgetenv("PATH");
    explicit SearchPath(const QString& path) { qputenv("PATH", path.toLocal8Bit()); }
    ~SearchPath() { qputenv("PATH", old); }
};

// A stand-in runner: a script that writes each of its arguments on a line
// of the log file and ends.
QByteArray LoggingScript(const QString& log)
{
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.toUtf8() + ".part'\nmv '" +
           log.toUtf8() + ".part' '" + log.toUtf8() + "'\n";
}

QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// An emulator directory with a KAVRO.CFG, stored as the one to use.
struct EmulatorDir {
    QTemporaryDir dir;
    explicit EmulatorDir(ScriptedPlatform& scripted)
    {
        WriteFile(dir.filePath("KAVRO.CFG"), "VideoMode = 2\r\n", kPlain);
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", dir.path());
    }
};

} // namespace

class RunWithTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    // "Run &With..." follows "&Run..." in the File menu, and no two items of
    // the menu share an access key.
    void fileMenu()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        LauncherUtils state;
        TMainForm form(platform, state);

        QStringList names;
        QSet<QKeySequence> keys;
        for (QAction* action : Child<QMenu>(&form, "FileMenu")->actions()) {
            names << action->objectName();
            if (action->isSeparator())
                continue;
            const QKeySequence key = QKeySequence::mnemonic(action->text());
            QVERIFY2(!key.isEmpty(), qPrintable(action->text()));
            QVERIFY2(!keys.contains(key), qPrintable(action->text()));
            keys << key;
        }
        QCOMPARE(names, (QStringList{"OpenROMMenu", "RunMenu", "RunWithMenu", "N1", "ExitMenu"}));
        QCOMPARE(Child<QAction>(&form, "RunWithMenu")->text(), QStringLiteral("Run &With..."));
    }

    // The box holds the current runner; Cancel keeps it, OK replaces it, and
    // the next Run goes through it; emptied, Run starts KAVRO.EXE itself.
    void runWithBox()
    {
        QTemporaryDir bin;
        WriteFile(bin.filePath("wine"), "#!/bin/sh\n", kExecutable);
        SearchPath path("/nonexistent:" + bin.path());
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        LauncherUtils state;
        state.KavroRunner = "dosbox";
        state.LauncherCmdLine = "-u -g 2";
        state.CurrentRom = "/roms/My Game (E).smc";
        TMainForm form(platform, state);
        Child<QLineEdit>(&form, "KavroDirEdit")->setText("/my emu");
        scripted.inputAnswers = {std::nullopt, QString("wine --debug 'a b'"), QString()};

        Child<QAction>(&form, "RunWithMenu")->trigger();
        QCOMPARE(state.KavroRunner, QStringLiteral("dosbox"));
        Child<QAction>(&form, "RunWithMenu")->trigger();
        QCOMPARE(state.KavroRunner, QStringLiteral("wine --debug 'a b'"));
        form.RunClick();
        Child<QAction>(&form, "RunWithMenu")->trigger();
        QCOMPARE(state.KavroRunner, QString());
        form.RunClick();

        const QList<Asked> boxes = scripted.AskedOf("InputQuery");
        QCOMPARE(boxes.size(), 3);
        const QStringList shown = {"dosbox", "dosbox", "wine --debug 'a b'"};
        for (int i = 0; i < boxes.size(); ++i) {
            QCOMPARE(boxes[i].caption, QStringLiteral("Run With"));
            QCOMPARE(boxes[i].text, kPrompt);
            QCOMPARE(boxes[i].value, shown[i]);
        }
        const QList<Asked> started = scripted.AskedOf("Start");
        QCOMPARE(started.size(), 2);
        QCOMPARE(started[0].program, bin.filePath("wine"));
        QCOMPARE(started[0].arguments,
                 (QStringList{"--debug", "a b", "/my emu/KAVRO.EXE", "-u", "-g", "2", "/roms/My Game (E).smc"}));
        QCOMPARE(started[1].program, QStringLiteral("/my emu/KAVRO.EXE"));
        QCOMPARE(started[1].arguments, (QStringList{"-u", "-g", "2", "/roms/My Game (E).smc"}));
        QVERIFY(scripted.AskedOf("ShowMessage").isEmpty());
    }

    // KavroRunner is read at start-up and, once the user has set it, written
    // at the end; the next start reads it back. Cleared, it is stored empty.
    void runnerInTheRegistry_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<std::optional<QString>>>("answers"); // of the Run With box
        QTest::addColumn<std::optional<QString>>("storedAfter");
        using Answers = QList<std::optional<QString>>;
        QTest::newRow("never set") << "" << Answers{} << std::optional<QString>();
        QTest::newRow("set") << "" << Answers{QString("dosbox -conf k.conf")}
                             << std::optional<QString>("dosbox -conf k.conf");
        QTest::newRow("replaced") << "dosbox" << Answers{QString("wine")} << std::optional<QString>("wine");
        QTest::newRow("cleared") << "dosbox" << Answers{QString()} << std::optional<QString>("");
        QTest::newRow("cancelled") << "dosbox" << Answers{std::nullopt} << std::optional<QString>("dosbox");
        QTest::newRow("untouched") << "wine" << Answers{} << std::optional<QString>("wine");
    }
    void runnerInTheRegistry()
    {
        QFETCH(QString, stored);
        QFETCH(QList<std::optional<QString>>, answers);
        QFETCH(std::optional<QString>, storedAfter);
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        EmulatorDir emulator(scripted);
        if (!stored.isEmpty())
            StoreRegistryString(scripted, LumarcKey(), "KavroRunner", stored);

        {
            LauncherUtils state;
            std::unique_ptr<TMainForm> form = CreateMainWindow(platform, state);
            QCOMPARE(state.KavroRunner, stored);
            scripted.inputAnswers = answers;
            for (qsizetype i = 0; i < answers.size(); ++i)
                Child<QAction>(form.get(), "RunWithMenu")->trigger();
            QVERIFY(form->close());
        }
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroRunner"), storedAfter);

        LauncherUtils next;
        std::unique_ptr<TMainForm> form = CreateMainWindow(platform, next);
        QCOMPARE(next.KavroRunner, storedAfter.value_or(QString()));
        QVERIFY(scripted.unscripted.isEmpty());
    }

    // A start-up stopped by a bad value before the runner was read leaves the
    // stored runner alone at the end, unless the user set one meanwhile.
    void unseenRunnerIsKept_data()
    {
        QTest::addColumn<QList<std::optional<QString>>>("answers");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("not set") << QList<std::optional<QString>>{} << "dosbox";
        QTest::newRow("set by the user") << QList<std::optional<QString>>{QString("wine")} << "wine";
    }
    void unseenRunnerIsKept()
    {
        QFETCH(QList<std::optional<QString>>, answers);
        QFETCH(QString, storedAfter);
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        WriteRegistryFile(scripted, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n"
                                    "\"KavroDir\"=dword:00000001\r\n\"KavroRunner\"=\"dosbox\"\r\n\r\n");
        LauncherUtils state;
        std::unique_ptr<TMainForm> form = CreateMainWindow(platform, state);
        QCOMPARE(scripted.AskedOf("MessageBox").size(), 1); // the error naming KavroDir
        QCOMPARE(state.KavroRunner, QString());

        scripted.inputAnswers = answers;
        for (qsizetype i = 0; i < answers.size(); ++i)
            form->RunWithMenuClick();
        QVERIFY(form->close());
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroRunner"), std::optional<QString>(storedAfter));
    }

    // The second line of "Execution failed!" names the cause, one row per
    // cause. The start is scripted to fail; the cause comes from the files.
    void failureMessage_data()
    {
        QTest::addColumn<QByteArray>("kavro"); // KAVRO.EXE's content; empty: none
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("runner");   // "@bin" stands for a directory on PATH
        QTest::addColumn<bool>("started");     // whether Run tried a start at all
        QTest::addColumn<QString>("message");  // "@emu" stands for the emulator directory

        const QByteArray script = "#!/bin/sh\n";
        QTest::newRow("KAVRO.EXE missing")
            << QByteArray() << false << "" << true
            << "Execution failed!\nKAVRO.EXE was not found in \"@emu\".";
        QTest::newRow("KAVRO.EXE not executable")
            << script << false << "" << true
            << "Execution failed!\n\"@emu/KAVRO.EXE\" was found but is not executable.";
        QTest::newRow("DOS program and no runner")
            << kDosProgram << true << "" << true
            << "Execution failed!\n\"@emu/KAVRO.EXE\" is a DOS or Windows program. Set the program that starts "
               "it, such as dosbox or wine, with File > Run With...";
        QTest::newRow("runner not found in PATH")
            << kDosProgram << false << "dosbox -exit" << false
            << "Execution failed!\nThe program \"dosbox\" set in File > Run With... was not found in PATH.";
        QTest::newRow("runner path missing")
            << kDosProgram << false << "@bin/gone.sh" << true
            << "Execution failed!\nThe program \"@bin/gone.sh\" set in File > Run With... was not found.";
        QTest::newRow("runner not executable")
            << kDosProgram << false << "@bin/plain.sh" << true
            << "Execution failed!\nThe program \"@bin/plain.sh\" set in File > Run With... is not executable.";
        QTest::newRow("cause unknown")
            << script << true << "" << true << "Execution failed!";
        QTest::newRow("runner found, cause unknown")
            << kDosProgram << false << "runner" << true << "Execution failed!";
    }
    void failureMessage()
    {
        QFETCH(QByteArray, kavro);
        QFETCH(bool, executable);
        QFETCH(QString, runner);
        QFETCH(bool, started);
        QFETCH(QString, message);
        QTemporaryDir emu;
        QTemporaryDir bin;
        WriteFile(bin.filePath("runner"), "#!/bin/sh\n", kExecutable);
        WriteFile(bin.filePath("plain.sh"), "#!/bin/sh\n", kPlain);
        SearchPath path(bin.path());
        if (!kavro.isEmpty())
            WriteFile(emu.filePath("KAVRO.EXE"), kavro, executable ? kExecutable : kPlain);
        runner.replace("@bin", bin.path());
        message.replace("@emu", emu.path()).replace("@bin", bin.path());

        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        LauncherUtils state;
        state.KavroRunner = runner;
        state.CurrentRom = "/roms/a.smc";
        TMainForm form(platform, state);
        Child<QLineEdit>(&form, "KavroDirEdit")->setText(emu.path());
        scripted.startAnswers = {false};
        Child<QAction>(&form, "RunMenu")->trigger();

        QCOMPARE(scripted.AskedOf("Start").size(), started ? 1 : 0);
        const QList<Asked> shown = scripted.AskedOf("ShowMessage");
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        QCOMPARE(state.CurrentRom, QStringLiteral("/roms/a.smc"));
    }

    // Through the real process start: a stand-in runner found on PATH gets
    // its own words, the full path of KAVRO.EXE, the committed command line's
    // words and the ROM, each as one argument.
    void realStartThroughARunner()
    {
        QTemporaryDir temp;
        const QString emu = temp.filePath("emu dir");
        WriteFile(emu + "/KAVRO.EXE", kDosProgram, kPlain);
        const QString log = temp.filePath("runner.log");
        WriteFile(temp.filePath("bin/log-args"), LoggingScript(log), kExecutable);
        SearchPath path("/usr/bin:/bin:" + temp.filePath("bin"));

        ScriptedPlatform scripted;
        QtProcessStarter processes;
        Platform platform{scripted, scripted, scripted, scripted, processes, scripted, *scripted.registry};
        LauncherUtils state;
        state.KavroRunner = "log-args -c 'mount c x'";
        state.LauncherCmdLine = "-u -g 2";
        state.CurrentRom = temp.filePath("ROMS/Demo Cart; $(id).smc");
        TMainForm form(platform, state);
        Child<QLineEdit>(&form, "KavroDirEdit")->setText(emu);

        form.RunClick();
        QVERIFY(scripted.AskedOf("ShowMessage").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 10000);
        QCOMPARE(ReadLines(log), (QStringList{"-c", "mount c x", emu + "/KAVRO.EXE", "-u", "-g", "2",
                                              state.CurrentRom}));
    }

    // Through the real process start: a DOS program marked executable does
    // not start without a runner, and the message says why.
    void realStartOfADosProgram()
    {
        const QDir binfmt("/proc/sys/fs/binfmt_misc");
        const QStringList handlers =
            binfmt.entryList(QDir::Files).filter(QRegularExpression("^(?!register$|status$)"));
        if (!handlers.isEmpty())
            QSKIP("this system starts some foreign programs itself (binfmt_misc)");
        QTemporaryDir emu;
        WriteFile(emu.filePath("KAVRO.EXE"), kDosProgram, kExecutable);

        ScriptedPlatform scripted;
        QtProcessStarter processes;
        Platform platform{scripted, scripted, scripted, scripted, processes, scripted, *scripted.registry};
        LauncherUtils state;
        TMainForm form(platform, state);
        Child<QLineEdit>(&form, "KavroDirEdit")->setText(emu.path());

        form.RunClick();
        const QList<Asked> shown = scripted.AskedOf("ShowMessage");
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.startsWith("Execution failed!\n\"" + emu.filePath("KAVRO.EXE") +
                                          "\" is a DOS or Windows program."),
                 qPrintable(shown[0].text));
    }
};

QTEST_MAIN(RunWithTest)
#include "test_run_with.moc"
