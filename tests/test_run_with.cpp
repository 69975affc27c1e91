// Starting the emulator through a runner, on the main window: the "Run
// With..." item and its input box, the runner in the registry, what Run
// starts with one, the cause below "Execution failed!", and real starts
// through the Qt process start.
#include "platform/QtPlatform.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "support/TimerTurns.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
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
// A DOS header whose offset 0x3C points past it, to "PE\0\0".
const QByteArray kWindowsProgram =
    QByteArray("MZ", 2) + QByteArray(0x3A, '\0') + QByteArray("\x40\0\0\0PE\0\0", 8) + QByteArray(16, '\0');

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
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.toUtf8() + ".part'\nmv '"
        + log.toUtf8() + ".part' '" + log.toUtf8() + "'\n";
}

QStringList ReadLines(const QString& path)
{
    QStringList lines = QString::fromUtf8(ReadAll(path)).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// An emulator directory with a KAVRO.CFG, stored as the one to use.
struct EmulatorDir {
    QTemporaryDir dir;
    explicit EmulatorDir(ScriptedPlatform& scripted)
    {
        WriteAll(dir.filePath("KAVRO.CFG"), "VideoMode = 2\r\n", kPlain);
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
        MainWindow w;
        TMainForm& form = w.Build();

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
        QCOMPARE(names,
                 (QStringList{"OpenROMMenu", "GamesMenu", "RunMenu", "RunWithMenu", "N1", "UndoApplyMenu", "N4",
                              "ExitMenu"}));
        QCOMPARE(Child<QAction>(&form, "RunWithMenu")->text(), QStringLiteral("Run &With..."));
    }

    // The box holds the current runner; Cancel keeps it, OK replaces it, and
    // the next Run goes through it; emptied, Run starts KAVRO.EXE itself.
    void runWithBox()
    {
        QTemporaryDir bin;
        WriteAll(bin.filePath("wine"), "#!/bin/sh\n", kExecutable);
        const QString emu = bin.filePath("my emu");
        WriteAll(emu + "/KAVRO.EXE", kWindowsProgram, kPlain);
        SearchPath path("/nonexistent:" + bin.path());
        MainWindow w;
        w.state.KavroRunner = "dosbox";
        w.state.LauncherCmdLine = "-u -g 2";
        w.state.CurrentRom = "/roms/My Game (E).smc";
        TMainForm& form = w.Build();
        Child<QLineEdit>(&form, "KavroDirEdit")->setText(emu);
        w.scripted.inputAnswers = {std::nullopt, QString("wine --debug 'a b'"), QString()};

        Child<QAction>(&form, "RunWithMenu")->trigger();
        QCOMPARE(w.state.KavroRunner, QStringLiteral("dosbox"));
        Child<QAction>(&form, "RunWithMenu")->trigger();
        QCOMPARE(w.state.KavroRunner, QStringLiteral("wine --debug 'a b'"));
        form.RunClick();
        Child<QAction>(&form, "RunWithMenu")->trigger();
        QCOMPARE(w.state.KavroRunner, QString());
        form.RunClick();

        const QList<Asked> boxes = w.scripted.AskedOf("InputQuery");
        QCOMPARE(boxes.size(), 3);
        const QStringList shown = {"dosbox", "dosbox", "wine --debug 'a b'"};
        for (int i = 0; i < boxes.size(); ++i) {
            QCOMPARE(boxes[i].caption, QStringLiteral("Run With"));
            QCOMPARE(boxes[i].text, kPrompt);
            QCOMPARE(boxes[i].value, shown[i]);
        }
        const QList<Asked> started = w.scripted.AskedOf("Start");
        QCOMPARE(started.size(), 2);
        QCOMPARE(started[0].program, bin.filePath("wine"));
        QCOMPARE(started[0].arguments,
                 (QStringList{"--debug", "a b", emu + "/KAVRO.EXE", "-u", "-g", "2", "/roms/My Game (E).smc"}));
        QCOMPARE(started[1].program, emu + "/KAVRO.EXE");
        QCOMPARE(started[1].arguments, (QStringList{"-u", "-g", "2", "/roms/My Game (E).smc"}));
        QVERIFY(w.scripted.AskedOf("ShowMessage").isEmpty());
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
        MainWindow w;
        EmulatorDir emulator(w.scripted);
        if (!stored.isEmpty())
            StoreRegistryString(w.scripted, LumarcKey(), "KavroRunner", stored);

        w.Start();
        QCOMPARE(w.state.KavroRunner, stored);
        w.scripted.inputAnswers = answers;
        for (qsizetype i = 0; i < answers.size(); ++i)
            w.Child<QAction>("RunWithMenu")->trigger();
        QVERIFY(w->close());
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroRunner"), storedAfter);

        w.Restart();
        QCOMPARE(w.state.KavroRunner, storedAfter.value_or(QString()));
        QVERIFY(w.scripted.unscripted.isEmpty());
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
        MainWindow w;
        WriteRegistryFile(w.scripted,
                          "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n"
                          "\"KavroDir\"=dword:00000001\r\n\"KavroRunner\"=\"dosbox\"\r\n\r\n");
        w.Start();
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 1); // the error naming KavroDir
        QCOMPARE(w.state.KavroRunner, QString());

        w.scripted.inputAnswers = answers;
        for (qsizetype i = 0; i < answers.size(); ++i)
            w->RunWithMenuClick();
        QVERIFY(w->close());
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroRunner"), std::optional<QString>(storedAfter));
    }

    // The second line of "Execution failed!" names the cause, one row per
    // cause. The start is scripted to fail; the cause comes from the files.
    void failureMessage_data()
    {
        QTest::addColumn<QByteArray>("kavro"); // KAVRO.EXE's content; empty: none
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("runner");  // "@bin" stands for a directory on PATH
        QTest::addColumn<bool>("started");    // whether Run tried a start at all
        QTest::addColumn<QString>("message"); // "@emu" stands for the emulator directory

        const QByteArray script = "#!/bin/sh\n";
        QTest::newRow("KAVRO.EXE missing")
            << QByteArray() << false << "" << true << "Execution failed!\nKAVRO.EXE was not found in \"@emu\".";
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
            << kDosProgram << false << "@bin/gone.sh" << false
            << "Execution failed!\nThe program \"@bin/gone.sh\" set in File > Run With... was not found.";
        QTest::newRow("runner not executable")
            << kDosProgram << false << "@bin/plain.sh" << true
            << "Execution failed!\nThe program \"@bin/plain.sh\" set in File > Run With... is not executable.";
        QTest::newRow("runner set, KAVRO.EXE missing") << QByteArray() << false << "runner -x" << false
                                                       << "Execution failed!\nKAVRO.EXE was not found in \"@emu\".";
        QTest::newRow("DOS .COM image and no runner")
            << QByteArray("\xb4\x4c\xcd\x21", 4) << false << "" << true
            << "Execution failed!\n\"@emu/KAVRO.EXE\" is a DOS or Windows program. Set the program that starts "
               "it, such as dosbox or wine, with File > Run With...";
        // A DOSBox or Wine runner that does not suit KAVRO.EXE starts nothing.
        QTest::newRow("DOSBox script, KAVRO.EXE a shell script")
            << script << true << "@bin/run-in-dosbox.sh" << false
            << "Execution failed!\nKAVRO.EXE in '@emu' is not a DOS program; DOSBox cannot run it.";
        QTest::newRow("dosbox, a Windows program")
            << kWindowsProgram << false << "@bin/off-path/dosbox" << false
            << "Execution failed!\nKAVRO.EXE in '@emu' is a Windows program; DOSBox cannot run it.";
        QTest::newRow("wine, a DOS program")
            << kDosProgram << false << "wine" << false
            << "Execution failed!\nKAVRO.EXE in '@emu' is a DOS program; Wine cannot run it.";
        QTest::newRow("wine, no MZ")
            << QByteArray("\xb4\x4c\xcd\x21", 4) << false << "wine" << false
            << "Execution failed!\nKAVRO.EXE in '@emu' is not a Windows program; Wine cannot run it.";
        QTest::newRow("wine, a Windows program") << kWindowsProgram << false << "wine" << true << "Execution failed!";
        QTest::newRow("cause unknown") << script << true << "" << true << "Execution failed!";
        QTest::newRow("runner found, cause unknown") << kDosProgram << false << "runner" << true << "Execution failed!";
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
        WriteAll(bin.filePath("runner"), "#!/bin/sh\n", kExecutable);
        WriteAll(bin.filePath("plain.sh"), "#!/bin/sh\n", kPlain);
        for (const char* runnerName : {"run-in-dosbox.sh", "off-path/dosbox", "wine"})
            WriteAll(bin.filePath(runnerName), "#!/bin/sh\n", kExecutable);
        SearchPath path(bin.path());
        if (!kavro.isEmpty())
            WriteAll(emu.filePath("KAVRO.EXE"), kavro, executable ? kExecutable : kPlain);
        runner.replace("@bin", bin.path());
        message.replace("@emu", emu.path()).replace("@bin", bin.path());

        MainWindow w;
        w.state.KavroRunner = runner;
        w.state.CurrentRom = "/roms/a.smc";
        w.Build();
        w.Child<QLineEdit>("KavroDirEdit")->setText(emu.path());
        w.scripted.startAnswers = {false};
        w.Child<QAction>("RunMenu")->trigger();

        QCOMPARE(w.scripted.AskedOf("Start").size(), started ? 1 : 0);
        const QList<Asked> shown = w.scripted.AskedOf("ShowMessage");
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        QCOMPARE(w.state.CurrentRom, QStringLiteral("/roms/a.smc"));
    }

    // How the started program ended: a failure is reported with the
    // program, its status and its last error line; a program that ended well
    // is left alone.
    void watchedEnd_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<QString>("message"); // empty: none; "@run" stands for the runner's path
        QTest::newRow("exit status")
            << int(ProcessEnd::Exited) << 127 << "run-in-dosbox.sh: 99: dosbox: not found"
            << "Execution failed!\n\"@run\" ended with exit status 127: run-in-dosbox.sh: 99: dosbox: not found";
        QTest::newRow("exit status, no error output") << int(ProcessEnd::Exited) << 1 << ""
                                                      << "Execution failed!\n\"@run\" ended with exit status 1.";
        QTest::newRow("signal") << int(ProcessEnd::Signalled) << 11 << "oops"
                                << "Execution failed!\n\"@run\" was ended by signal 11: oops";
        QTest::newRow("ended well") << int(ProcessEnd::Exited) << 0 << "note"
                                    << "";
    }
    void watchedEnd()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, lastLine);
        QFETCH(QString, message);
        QTemporaryDir temp;
        WriteAll(temp.filePath("emu/KAVRO.EXE"), kDosProgram, kPlain);
        const QString runner = temp.filePath("bin/run it.sh");
        WriteAll(runner, "#!/bin/sh\n", kExecutable);
        message.replace("@run", runner);

        MainWindow w;
        w.state.KavroRunner = "'" + runner + "'";
        w.Build();
        w.Child<QLineEdit>("KavroDirEdit")->setText(temp.filePath("emu"));
        w->RunClick();
        QCOMPARE(w.scripted.watches.size(), 1);
        QCOMPARE(w.scripted.asked.size(), 1); // the start, and no message yet
        w.scripted.EndWatch(0, ProcessEnd{ProcessEnd::Kind(kind), code, lastLine});

        const QList<Asked> shown = w.scripted.AskedOf("ShowMessage");
        QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(shown[0].text, message);
        w.form.reset(); // a watch that ends after the window is gone says nothing
        w.scripted.EndWatch(0, ProcessEnd{ProcessEnd::Exited, 1, ""});
        QCOMPARE(w.scripted.AskedOf("ShowMessage").size(), shown.size());
    }

    // Through the real process start: a runner that fails at once, as the
    // DOSBox script does when there is no dosbox, is reported.
    void realRunnerThatFailsAtOnce()
    {
        QTemporaryDir temp;
        WriteAll(temp.filePath("emu/KAVRO.EXE"), kDosProgram, kPlain);
        const QString runner = temp.filePath("bin/run-in-dosbox.sh");
        WriteAll(runner, "#!/bin/sh\necho \"$0: 1: dosbox: not found\" >&2\nexit 127\n", kExecutable);

        QTemporaryDir logs;
        QtProcessStarter processes(logs.filePath("runs.log"));
        MainWindow w(processes);
        w.state.KavroRunner = runner;
        w.Build();
        w.Child<QLineEdit>("KavroDirEdit")->setText(temp.filePath("emu"));
        w->RunClick();
        QTRY_COMPARE_WITH_TIMEOUT(w.scripted.AskedOf("ShowMessage").size(), 1, 10000);
        QCOMPARE(w.scripted.AskedOf("ShowMessage")[0].text,
                 "Execution failed!\n\"" + runner + "\" ended with exit status 127: " + runner
                     + ": 1: dosbox: not found");
    }

    // Through the real process start and the real message box, which runs
    // an event loop of its own while the player reads it: a runner that
    // fails at once, twice in a row. Each failure is one box, and closing it
    // leaves the window as it was.
    void realFailuresThroughTheRealBox()
    {
        QTemporaryDir temp;
        WriteAll(temp.filePath("emu/KAVRO.EXE"), kDosProgram, kPlain);
        const QString runner = temp.filePath("bin/run-in-dosbox.sh");
        WriteAll(runner, "#!/bin/sh\necho \"$0: 1: dosbox: not found\" >&2\nexit 127\n", kExecutable);
        const QString expected =
            "Execution failed!\n\"" + runner + "\" ended with exit status 127: " + runner + ": 1: dosbox: not found";

        ScriptedPlatform scripted;
        QtMessageBoxes boxes(kAppTitle);
        QTemporaryDir logs;
        QtProcessStarter processes(logs.filePath("runs.log"));
        Platform platform{boxes, scripted, scripted, scripted, processes, scripted, *scripted.registry};
        LauncherUtils state;
        state.AppTitle = kAppTitle;
        state.KavroRunner = runner;
        state.CurrentRom = "/roms/a.smc";
        TMainForm form(platform, state);
        Child<QLineEdit>(&form, "KavroDirEdit")->setText(temp.filePath("emu"));

        for (int run = 0; run < 2; ++run) {
            QString shown;
            ExpectWindow<QMessageBox> box([&](QMessageBox& b) {
                QVERIFY(TimersHadTurns(std::chrono::milliseconds(5), 20)); // read for a while
                shown = b.text();
                b.button(QMessageBox::Ok)->click();
            });
            Child<QAction>(&form, "RunMenu")->trigger();
            QVERIFY2(box.Wait(), box.Failure());
            QCOMPARE(shown, expected);
        }
        QVERIFY(TimersHadTurns(std::chrono::milliseconds(5), 10));
        QVERIFY(!QApplication::activeModalWidget()); // no further box
        QCOMPARE(state.CurrentRom, QStringLiteral("/roms/a.smc"));
        QCOMPARE(state.KavroRunner, runner);
    }

    // Through the real process start: a stand-in runner found on PATH gets
    // its own words, the full path of KAVRO.EXE, the committed command line's
    // words and the ROM, each as one argument.
    void realStartThroughARunner()
    {
        QTemporaryDir temp;
        const QString emu = temp.filePath("emu dir");
        WriteAll(emu + "/KAVRO.EXE", kDosProgram, kPlain);
        const QString log = temp.filePath("runner.log");
        WriteAll(temp.filePath("bin/log-args"), LoggingScript(log), kExecutable);
        SearchPath path("/usr/bin:/bin:" + temp.filePath("bin"));

        QTemporaryDir logs;
        QtProcessStarter processes(logs.filePath("runs.log"));
        MainWindow w(processes);
        w.state.KavroRunner = "log-args -c 'mount c x'";
        w.state.LauncherCmdLine = "-u -g 2";
        w.state.CurrentRom = temp.filePath("ROMS/Demo Cart; $(id).smc");
        w.Build();
        w.Child<QLineEdit>("KavroDirEdit")->setText(emu);

        w->RunClick();
        QVERIFY(w.scripted.AskedOf("ShowMessage").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 10000);
        QCOMPARE(ReadLines(log),
                 (QStringList{"-c", "mount c x", emu + "/KAVRO.EXE", "-u", "-g", "2", w.state.CurrentRom}));
    }

    // Through the real process start: a DOS program marked executable does
    // not start without a runner, and the message says why.
    void realStartOfADosProgram()
    {
        const QDir binfmt("/proc/sys/fs/binfmt_misc");
        const QStringList handlers = binfmt.entryList(QDir::Files).filter(QRegularExpression("^(?!register$|status$)"));
        if (!handlers.isEmpty())
            QSKIP("this system starts some foreign programs itself (binfmt_misc)");
        QTemporaryDir emu;
        WriteAll(emu.filePath("KAVRO.EXE"), kDosProgram, kExecutable);

        QTemporaryDir logs;
        QtProcessStarter processes(logs.filePath("runs.log"));
        MainWindow w(processes);
        w.Build();
        w.Child<QLineEdit>("KavroDirEdit")->setText(emu.path());

        w->RunClick();
        const QList<Asked> shown = w.scripted.AskedOf("ShowMessage");
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].text.startsWith("Execution failed!\n\"" + emu.filePath("KAVRO.EXE")
                                          + "\" is a DOS or Windows program."),
                 qPrintable(shown[0].text));
    }
};

QTEST_MAIN(RunWithTest)
#include "test_run_with.moc"
