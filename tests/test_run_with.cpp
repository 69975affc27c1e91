// Starting the emulator through a runner, on the main window: the Run With
// dialog (the choices the machine offers, Other's program typed or browsed,
// the line that says whether a choice suits KAVRO.EXE), the runner in the
// registry, the question when the emulator folder changes to one the runner
// does not suit, what Run starts with one, the cause below "Execution
// failed!" and the details of a failed run, and real starts through the Qt
// process start.
#include "core/LaunchCommand.h"
#include "forms/dialogs/FRunWith.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(lumarc::RunnerChoice)
Q_DECLARE_METATYPE(lumarc::MsgResult)

namespace {

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions kPlain = QFile::ReadOwner | QFile::WriteOwner;
const QByteArray kDosProgram = QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + QByteArray(56, '\0');
// A DOS header whose offset 0x3C points past it, to "PE\0\0".
const QByteArray kWindowsProgram =
    QByteArray("MZ", 2) + QByteArray(0x3A, '\0') + QByteArray("\x40\0\0\0PE\0\0", 8) + QByteArray(16, '\0');
const QByteArray kShellScript = "#!/bin/sh\n";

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

// A machine of the test's own: Lumarc installed as <root>/bin/lumarc with
// the DOSBox script in <root>/share/lumarc, <root>/bin the whole PATH
// (DOSBox and Wine there when asked), and an emulator folder <root>/emu.
struct Machine {
    QTemporaryDir root;
    QString bin = root.filePath("bin");
    QString script = root.filePath("share/lumarc/run-in-dosbox.sh");
    QString emu = root.filePath("emu");
    SearchPath path{bin};
    QByteArray oldDosBox = qgetenv("DOSBOX");

    Machine(ScriptedPlatform& scripted, bool dosbox, bool wine, const QByteArray& kavro = kDosProgram)
    {
        WriteAll(bin + "/lumarc", kShellScript, kExecutable);
        WriteAll(script, kShellScript, kExecutable);
        if (dosbox)
            WriteAll(bin + "/dosbox", kShellScript, kExecutable);
        if (wine)
            WriteAll(bin + "/wine", kShellScript, kExecutable);
        WriteAll(bin + "/my-runner", kShellScript, kExecutable);
        WriteAll(bin + "/plain", kShellScript, kPlain);
        if (!kavro.isEmpty())
            WriteAll(emu + "/KAVRO.EXE", kavro, kPlain);
        WriteAll(emu + "/KAVRO.CFG", "VideoMode = 2\r\n", kPlain);
        scripted.exeName = bin + "/lumarc";
        qunsetenv("DOSBOX");
    }
    ~Machine() { qputenv("DOSBOX", oldDosBox); }
    RunnerPlaces Places() const { return CurrentRunnerPlaces(bin + "/lumarc"); }
    // "@bin", "@script", "@emu" and "@kavro" spelled out.
    QString Spelled(QString text) const
    {
        return text.replace("@bin", bin)
            .replace("@script", script)
            .replace("@kavro", emu + "/KAVRO.EXE")
            .replace("@emu", emu);
    }
    QStringList Spelled(QStringList words) const
    {
        for (QString& word : words)
            word = Spelled(word);
        return words;
    }
};

// The choices the dialog shows, in order: the radio button's name without
// "Radio", "*" when it is selected, "!" when it is marked as not found.
QStringList ShownChoices(const TRunWithDialog& dialog)
{
    QStringList shown;
    for (const RunnerOption& option : dialog.Options()) {
        const QRadioButton* button = dialog.ChoiceButton(option.choice);
        shown << button->objectName().chopped(5) + (button->isChecked() ? "*" : "")
                + (button->text().endsWith("(not found)") ? "!" : "");
    }
    return shown;
}

// Plays the steps in the dialog as the player would: "alt+X" presses an
// access key, "type:TEXT" types where the focus is, "ok" presses Enter,
// "cancel" Escape.
void Play(TRunWithDialog& dialog, const QStringList& steps)
{
    for (const QString& step : steps) {
        QWidget* focus = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
        if (step.startsWith("alt+"))
            QTest::keyClick(focus, Qt::Key(QKeySequence(step.mid(4).toUpper())[0].key()), Qt::AltModifier);
        else if (step.startsWith("type:"))
            QTest::keyClicks(focus, step.mid(5));
        else if (step == "ok")
            QTest::keyClick(focus, Qt::Key_Return);
        else if (step == "cancel")
            QTest::keyClick(focus, Qt::Key_Escape);
        else
            qFatal("no step %s", qPrintable(step));
    }
}

// File > Run With..., the steps played in the dialog; what it showed.
struct RunWithSeen {
    bool done = false;
    QByteArray failure;
    QStringList choices;
    QString note;
};
RunWithSeen RunWith(TMainForm& form, const QStringList& steps)
{
    RunWithSeen seen;
    ExpectWindow<TRunWithDialog> dialog([&](TRunWithDialog& d) {
        seen.choices = ShownChoices(d);
        seen.note = d.Note();
        Play(d, steps);
    });
    Child<QAction>(&form, "RunWithMenu")->trigger();
    seen.done = dialog.Done();
    seen.failure = dialog.Failure();
    return seen;
}

} // namespace

class RunWithTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    // "Run &With..." and "&Last Runs..." follow "&Run..." in the File menu,
    // and no two items of the menu share an access key.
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
                 (QStringList{"OpenROMMenu", "GamesMenu", "RunMenu", "RunWithMenu", "LastRunsMenu", "N1",
                              "UndoApplyMenu", "N4", "ExitMenu"}));
        QCOMPARE(Child<QAction>(&form, "RunWithMenu")->text(), QStringLiteral("Run &With..."));
    }

    // The choice made in the dialog by keys is the runner, and the next Run
    // starts through it. The dialog offers what the machine has and what is
    // set; Cancel keeps the runner; OK waits for Other's program.
    void choiceThroughTheDialog_data()
    {
        QTest::addColumn<bool>("dosbox"); // on PATH
        QTest::addColumn<bool>("wine");
        QTest::addColumn<QByteArray>("kavro");
        QTest::addColumn<QString>("current");     // the runner set before
        QTest::addColumn<QStringList>("steps");   // in the dialog (Play)
        QTest::addColumn<QString>("browsed");     // the file chooser's answer; empty: not asked
        QTest::addColumn<QStringList>("choices"); // shown when it opened (ShownChoices)
        QTest::addColumn<QString>("runner");      // set after it
        QTest::addColumn<QString>("program");     // what Run then starts; empty: nothing
        QTest::addColumn<QStringList>("arguments");
        const QString none = "None", dosBox = "DosBox", wine = "Wine", other = "Other";
        QTest::newRow("DOSBox") << true << false << kDosProgram << "" << QStringList{"alt+d", "ok"} << ""
                                << QStringList{none + "*", dosBox, other} << "@script"
                                << "@script" << QStringList{"@kavro"};
        QTest::newRow("Wine") << false << true << kWindowsProgram << "" << QStringList{"alt+w", "ok"} << ""
                              << QStringList{none + "*", wine, other} << "wine"
                              << "@bin/wine" << QStringList{"@kavro"};
        QTest::newRow("None") << true << true << kShellScript << "wine" << QStringList{"alt+n", "ok"} << ""
                              << QStringList{none, dosBox, wine + "*", other} << ""
                              << "@kavro" << QStringList{};
        QTest::newRow("Other, typed with its options")
            << false << false << kDosProgram << "" << QStringList{"alt+o", "type:my-runner --fast 'a b'", "ok"} << ""
            << QStringList{none + "*", other} << "my-runner --fast 'a b'"
            << "@bin/my-runner" << QStringList{"--fast", "a b", "@kavro"};
        QTest::newRow("Other, browsed, its options kept")
            << false << false << kDosProgram << "'@bin/old runner' -x" << QStringList{"alt+b", "ok"} << "@bin/my-runner"
            << QStringList{none, other + "*"} << "@bin/my-runner -x"
            << "@bin/my-runner" << QStringList{"-x", "@kavro"};
        QTest::newRow("Cancel keeps the runner")
            << true << false << kWindowsProgram << "wine" << QStringList{"alt+d", "cancel"} << ""
            << QStringList{none, dosBox, wine + "*!", other} << "wine"
            << "" << QStringList{};
        QTest::newRow("DOSBox set, dosbox gone") << false << false << kDosProgram << "@script" << QStringList{"ok"}
                                                 << "" << QStringList{none, dosBox + "*!", other} << "@script"
                                                 << "@script" << QStringList{"@kavro"};
        QTest::newRow("Other without a program: OK does nothing")
            << false << false << kWindowsProgram << "wine" << QStringList{"alt+o", "ok", "cancel"} << ""
            << QStringList{none, wine + "*!", other} << "wine"
            << "" << QStringList{};
    }
    void choiceThroughTheDialog()
    {
        QFETCH(bool, dosbox);
        QFETCH(bool, wine);
        QFETCH(QByteArray, kavro);
        QFETCH(QString, current);
        QFETCH(QStringList, steps);
        QFETCH(QString, browsed);
        QFETCH(QStringList, choices);
        QFETCH(QString, runner);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        MainWindow w;
        Machine machine(w.scripted, dosbox, wine, kavro);
        // The script is stored as its choice stores it: one word.
        w.state.KavroRunner = machine.Spelled(current).replace(machine.script, QuoteCommandWord(machine.script));
        TMainForm& form = w.Build();
        form.UseKavroDir(machine.emu);
        if (!browsed.isEmpty())
            w.scripted.openAnswers = {machine.Spelled(browsed)};

        const RunWithSeen seen = RunWith(form, steps);
        QVERIFY2(seen.done, seen.failure.constData());
        QCOMPARE(seen.choices, choices);
        QCOMPARE(SplitCommandWords(w.state.KavroRunner), SplitCommandWords(machine.Spelled(runner)));
        QCOMPARE(w.scripted.AskedOf("OpenDialog").size(), browsed.isEmpty() ? 0 : 1);
        if (!browsed.isEmpty()) // the chooser starts at the program set
            QCOMPARE(w.scripted.AskedOf("OpenDialog")[0].value, machine.Spelled("@bin/old runner"));

        form.RunClick();
        const QList<Asked> started = w.scripted.AskedOf("Start");
        QCOMPARE(started.size(), program.isEmpty() ? 0 : 1);
        if (!program.isEmpty()) {
            QCOMPARE(started[0].program, machine.Spelled(program));
            QCOMPARE(started[0].arguments, machine.Spelled(arguments));
        }
        QVERIFY2(w.scripted.unscripted.isEmpty(), qPrintable(w.scripted.unscripted.join('\n')));
    }

    // The line below the choices: what the choice starts, or why it does not
    // suit KAVRO.EXE by its first bytes (the check Run makes before a start).
    void suitsKavroExe_data()
    {
        QTest::addColumn<QByteArray>("kavro"); // empty: none
        QTest::addColumn<bool>("dosbox");
        QTest::addColumn<RunnerChoice>("choice");
        QTest::addColumn<QString>("other"); // typed for Other
        QTest::addColumn<QString>("note");
        using C = RunnerChoice;
        QTest::newRow("DOSBox, a shell script") << kShellScript << true << C::DosBox << ""
                                                << "KAVRO.EXE in '@emu' is not a DOS program; DOSBox cannot run it.";
        QTest::newRow("DOSBox, a Windows program") << kWindowsProgram << true << C::DosBox << ""
                                                   << "KAVRO.EXE in '@emu' is a Windows program; DOSBox cannot run it.";
        QTest::newRow("DOSBox, a DOS program") << kDosProgram << true << C::DosBox << ""
                                               << "Run starts KAVRO.EXE in DOSBox through \"@script\".";
        QTest::newRow("DOSBox not installed")
            << kDosProgram << false << C::DosBox << ""
            << "\"dosbox\" was not found: install DOSBox (the package dosbox) or choose another program.";
        QTest::newRow("Wine, a DOS program") << kDosProgram << true << C::Wine << ""
                                             << "KAVRO.EXE in '@emu' is a DOS program; Wine cannot run it.";
        QTest::newRow("Wine, no MZ") << kShellScript << true << C::Wine << ""
                                     << "KAVRO.EXE in '@emu' is not a Windows program; Wine cannot run it.";
        QTest::newRow("Wine, a Windows program")
            << kWindowsProgram << true << C::Wine << ""
            << "Run starts \"@bin/wine\" with KAVRO.EXE, the switches and the ROM.";
        QTest::newRow("None, a DOS program")
            << kDosProgram << true << C::None << ""
            << "KAVRO.EXE in '@emu' is a DOS or Windows program: it needs DOSBox or Wine.";
        QTest::newRow("None, a program of this system") << kShellScript << true << C::None << ""
                                                        << "Run starts KAVRO.EXE itself.";
        QTest::newRow("no KAVRO.EXE") << QByteArray() << true << C::DosBox << ""
                                      << "KAVRO.EXE was not found in \"@emu\".";
        QTest::newRow("Other, nothing typed")
            << kDosProgram << true << C::Other << ""
            << "Type the program and its options, or choose the program with Browse...";
        QTest::newRow("Other, not on PATH") << kDosProgram << true << C::Other << "nothere -x"
                                            << "\"nothere\" was not found in PATH.";
        QTest::newRow("Other, not executable") << kDosProgram << true << C::Other << "@bin/plain"
                                               << "\"@bin/plain\" is not executable.";
        QTest::newRow("Other, dosbox itself and a Windows program")
            << kWindowsProgram << true << C::Other << "dosbox -exit"
            << "KAVRO.EXE in '@emu' is a Windows program; DOSBox cannot run it.";
    }
    void suitsKavroExe()
    {
        QFETCH(QByteArray, kavro);
        QFETCH(bool, dosbox);
        QFETCH(RunnerChoice, choice);
        QFETCH(QString, other);
        QFETCH(QString, note);
        MainWindow w;
        Machine machine(w.scripted, dosbox, true, kavro);
        // The current runner makes DOSBox shown where dosbox is missing.
        TRunWithDialog dialog(w.platform, kAppTitle, machine.Places(), machine.emu + "/KAVRO.EXE",
                              choice == RunnerChoice::DosBox ? machine.script : QString(), nullptr);
        QRadioButton* button = dialog.ChoiceButton(choice);
        QVERIFY(button);
        button->setChecked(true);
        Child<QLineEdit>(&dialog, "OtherEdit")->setText(machine.Spelled(other));
        QCOMPARE(dialog.Note(), machine.Spelled(note));
        QCOMPARE(Child<QLineEdit>(&dialog, "OtherEdit")->isEnabled(), choice == RunnerChoice::Other);
    }

    // The folder changes to one whose KAVRO.EXE the DOSBox runner cannot
    // run: it is said, and Yes opens Run With...; No keeps the runner. A
    // folder it suits asks nothing.
    void folderTheRunnerDoesNotSuit_data()
    {
        QTest::addColumn<QByteArray>("kavro"); // of the new folder
        QTest::addColumn<QList<MsgResult>>("answers");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("runner"); // "@script": the DOSBox choice
        QTest::newRow("a shell script, Run With... chosen None")
            << kShellScript << QList<MsgResult>{MsgResult::Yes} << true << "";
        QTest::newRow("a Windows program, the runner kept")
            << kWindowsProgram << QList<MsgResult>{MsgResult::No} << true << "@script";
        QTest::newRow("a DOS program") << kDosProgram << QList<MsgResult>{} << false << "@script";
        QTest::newRow("no KAVRO.EXE") << QByteArray() << QList<MsgResult>{} << false << "@script";
    }
    void folderTheRunnerDoesNotSuit()
    {
        QFETCH(QByteArray, kavro);
        QFETCH(QList<MsgResult>, answers);
        QFETCH(bool, asked);
        QFETCH(QString, runner);
        MainWindow w;
        Machine machine(w.scripted, true, false);
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", machine.emu);
        StoreRegistryString(w.scripted, LumarcKey(), "KavroRunner", QuoteCommandWord(machine.script));
        const QString other = machine.root.filePath("other");
        WriteAll(other + "/KAVRO.CFG", "VideoMode = 1\r\n", kPlain);
        if (!kavro.isEmpty())
            WriteAll(other + "/KAVRO.EXE", kavro, kPlain);
        TMainForm& form = w.Start();
        w.scripted.messageAnswers = answers;

        ExpectWindow<TRunWithDialog> dialog([](TRunWithDialog& d) { Play(d, {"alt+n", "ok"}); });
        // Taken as a folder chosen with "..." is (whether it holds KAVRO.EXE
        // at all is that choice's own question).
        QVERIFY(form.SetKavroDir(other));
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 0); // asked once the change is done
        QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
        QCOMPARE(dialog.Done(), asked && answers.value(0) == MsgResult::Yes);

        const QList<Asked> questions = w.scripted.AskedOf("MessageBox");
        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked) {
            const QString cause = kavro == kShellScript ? "is not a DOS program" : "is a Windows program";
            QCOMPARE(questions[0].text,
                     "KAVRO.EXE in '" + other + "' " + cause
                         + "; DOSBox cannot run it.\n\nChoose the program that starts it now?\n\n"
                           "Yes: Run With... opens.\nNo: the program stays as it is set; Run says "
                           "this instead of starting it.");
            QCOMPARE(questions[0].buttons, MsgButtons::YesNo);
        }
        QCOMPARE(SplitCommandWords(w.state.KavroRunner), SplitCommandWords(machine.Spelled(runner)));
        QCOMPARE(w.Child<QLineEdit>("KavroDirEdit")->text(), other); // the folder changed all the same
        QVERIFY(w.scripted.unscripted.isEmpty());
    }

    // KavroRunner is read at start-up and, once the user has set it, written
    // at the end; the next start reads it back. Cleared, it is stored empty.
    void runnerInTheRegistry_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("steps"); // in the Run With dialog; empty: not opened
        QTest::addColumn<std::optional<QString>>("storedAfter");
        QTest::newRow("never set") << "" << QStringList{} << std::optional<QString>();
        QTest::newRow("set") << "" << QStringList{"alt+o", "type:dosbox -conf k.conf", "ok"}
                             << std::optional<QString>("dosbox -conf k.conf");
        QTest::newRow("replaced") << "dosbox" << QStringList{"alt+w", "ok"} << std::optional<QString>("wine");
        QTest::newRow("cleared") << "dosbox" << QStringList{"alt+n", "ok"} << std::optional<QString>("");
        QTest::newRow("cancelled") << "dosbox" << QStringList{"alt+n", "cancel"} << std::optional<QString>("dosbox");
        QTest::newRow("untouched") << "wine" << QStringList{} << std::optional<QString>("wine");
    }
    void runnerInTheRegistry()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, steps);
        QFETCH(std::optional<QString>, storedAfter);
        MainWindow w;
        Machine machine(w.scripted, true, true);
        EmulatorDir emulator(w.scripted);
        if (!stored.isEmpty())
            StoreRegistryString(w.scripted, LumarcKey(), "KavroRunner", stored);

        w.Start();
        QCOMPARE(w.state.KavroRunner, stored);
        if (!steps.isEmpty()) {
            const RunWithSeen seen = RunWith(*w.form, steps);
            QVERIFY2(seen.done, seen.failure.constData());
        }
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
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("not set") << QStringList{} << "dosbox";
        QTest::newRow("set by the user") << QStringList{"alt+o", "type:wine", "ok"} << "wine";
    }
    void unseenRunnerIsKept()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, storedAfter);
        MainWindow w;
        WriteRegistryFile(w.scripted,
                          "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n"
                          "\"KavroDir\"=dword:00000001\r\n\"KavroRunner\"=\"dosbox\"\r\n\r\n");
        w.Start();
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 1); // the error naming KavroDir
        QCOMPARE(w.state.KavroRunner, QString());

        if (!steps.isEmpty()) {
            const RunWithSeen seen = RunWith(*w.form, steps);
            QVERIFY2(seen.done, seen.failure.constData());
        }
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
        w->UseKavroDir(emu.path());
        w.scripted.startAnswers = {false};
        w.Child<QAction>("RunMenu")->trigger();

        QCOMPARE(w.scripted.AskedOf("Start").size(), started ? 1 : 0);
        const QList<Asked> shown = w.scripted.AskedOf("ShowMessage");
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        QCOMPARE(w.state.CurrentRom, QStringLiteral("/roms/a.smc"));
    }

    // How the started program ended: a failure is reported with the
    // program, its status and its last error line, and the run's details
    // behind "Show Details..."; a program that ended well is left alone.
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
        w->UseKavroDir(temp.filePath("emu"));
        w->RunClick();
        QCOMPARE(w.scripted.watches.size(), 1);
        QCOMPARE(w.scripted.asked.size(), 1); // the start, and no message yet
        ProcessEnd end{ProcessEnd::Kind(kind), code, lastLine};
        end.run.program = runner;
        end.run.arguments = w.scripted.asked[0].arguments;
        end.run.state = kind == ProcessEnd::Exited ? RunRecord::State::Exited : RunRecord::State::Signalled;
        end.run.code = code;
        end.run.output = "the emulator's own words\n";
        end.run.errorOutput = lastLine.toUtf8() + "\n";
        w.scripted.EndWatch(0, end);

        const QList<Asked> shown = w.scripted.AskedOf("MessageBox");
        QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(shown[0].text, message);
            QCOMPARE(shown[0].buttons, MsgButtons::Ok);
            QCOMPARE(shown[0].caption, kAppTitle);
            for (const QString& part :
                 {RunCommandText(end.run), RunEndText(end.run), QString("the emulator's own words"), lastLine})
                QVERIFY2(shown[0].details.contains(part), qPrintable(part + "\nnot in\n" + shown[0].details));
        }
        w.form.reset(); // a watch that ends after the window is gone says nothing
        w.scripted.EndWatch(0, ProcessEnd{ProcessEnd::Exited, 1, ""});
        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), shown.size());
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
        w->UseKavroDir(temp.filePath("emu"));
        w->RunClick();
        QTRY_COMPARE_WITH_TIMEOUT(w.scripted.AskedOf("MessageBox").size(), 1, 10000);
        const Asked shown = w.scripted.AskedOf("MessageBox")[0];
        QCOMPARE(shown.text,
                 "Execution failed!\n\"" + runner + "\" ended with exit status 127: " + runner
                     + ": 1: dosbox: not found");
        // The details: the command as run, how it ended, what it wrote.
        for (const QString& part : {JoinCommandWords({runner, temp.filePath("emu/KAVRO.EXE")}),
                                    QString("exit status 127"), runner + ": 1: dosbox: not found"})
            QVERIFY2(shown.details.contains(part), qPrintable(part + "\nnot in\n" + shown.details));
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
        form.UseKavroDir(temp.filePath("emu"));

        for (int run = 0; run < 2; ++run) {
            QString shown;
            QString details;
            QStringList buttons;
            ExpectWindow<QMessageBox> box([&](QMessageBox& b) {
                QVERIFY(TimersHadTurns(std::chrono::milliseconds(5), 20)); // read for a while
                shown = b.text();
                details = b.detailedText();
                for (const QAbstractButton* button : b.buttons())
                    buttons << button->text();
                b.button(QMessageBox::Ok)->click();
            });
            Child<QAction>(&form, "RunMenu")->trigger();
            QVERIFY2(box.Wait(), box.Failure());
            QCOMPARE(shown, expected);
            QVERIFY2(buttons.contains("Show Details..."), qPrintable(buttons.join(", ")));
            QVERIFY2(details.contains(JoinCommandWords({runner, temp.filePath("emu/KAVRO.EXE")}))
                         && details.contains(runner + ": 1: dosbox: not found"),
                     qPrintable(details));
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
        w->UseKavroDir(emu);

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
        w->UseKavroDir(emu.path());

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
