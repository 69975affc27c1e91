// Open ROM and Run on the main window: the ROM open dialog and the caption,
// what Run starts (the directory as typed, the committed command line, the
// chosen ROM), a failed start, and a real start of the stand-in emulator.
#include "forms/RomOpenDialog.h"
#include "platform/QtPlatform.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// An emulator directory with an empty KAVRO.CFG, stored as the one to use.
struct EmulatorDir {
    QTemporaryDir dir;
    explicit EmulatorDir(ScriptedPlatform& scripted)
    {
        WriteAll(dir.filePath("KAVRO.CFG"), {});
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", dir.path());
    }
};

void CopyDirectory(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QDir(from).relativeFilePath(source).prepend(u'/');
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else if (!QFile::copy(source, target))
            qFatal("cannot copy %s", qPrintable(source));
    }
}

} // namespace

class LaunchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    // Open ROM from the toolbar and the menu: the dialog starts at the current
    // ROM; Cancel changes nothing.
    void openRom()
    {
        MainWindow w;
        TMainForm& form = w.Build();
        form.show();
        const QString first = QStringLiteral("/roms/My Game [*] & more.smc");
        const QString second = QStringLiteral("/roms/other.sfc");
        w.scripted.openAnswers = {first, std::nullopt, second};

        Child<QToolButton>(&form, "OpenButton")->click();
        QCOMPARE(w.state.CurrentRom, first);
        QCOMPARE(form.windowHandle()->title(), first + " - Lumarc"); // as shown, "[*]" and all

        Child<QAction>(&form, "OpenROMMenu")->trigger(); // cancelled
        QCOMPARE(w.state.CurrentRom, first);
        QCOMPARE(form.windowHandle()->title(), first + " - Lumarc");

        Child<QToolButton>(&form, "OpenButton")->click();
        QCOMPARE(w.state.CurrentRom, second);
        QCOMPARE(form.windowTitle(), second + " - Lumarc[*]");

        const QList<Asked> asked = w.scripted.AskedOf("OpenDialog");
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked[0].value, QString());
        QCOMPARE(asked[1].value, first);
        QCOMPARE(asked[2].value, first);
        for (const Asked& a : asked) {
            OpenDialogOptions options = a.options;
            options.folder.clear(); // where the player was last: test_folder_change
            QCOMPARE(options, RomOpenDialogOptions());
        }
        QVERIFY(w.scripted.unscripted.isEmpty());
    }

    void runCommand_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("rom");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("no ROM, no command line") << "/emu"
                                                 << ""
                                                 << ""
                                                 << "/emu/KAVRO.EXE" << QStringList{};
        QTest::newRow("trailing slash") << "/emu/"
                                        << "-u"
                                        << ""
                                        << "/emu/KAVRO.EXE" << QStringList{"-u"};
        QTest::newRow("empty directory: the program's own") << ""
                                                            << ""
                                                            << "/roms/a.smc"
                                                            << "/opt/lumarc/KAVRO.EXE" << QStringList{"/roms/a.smc"};
        QTest::newRow("switches and a ROM with blanks")
            << "/my emu"
            << "-u -g 2"
            << "/roms/My Game (E).smc"
            << "/my emu/KAVRO.EXE" << QStringList{"-u", "-g", "2", "/roms/My Game (E).smc"};
    }
    void runCommand()
    {
        QFETCH(QString, directory);
        QFETCH(QString, committed);
        QFETCH(QString, rom);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);

        MainWindow w;
        TMainForm& form = w.Build();
        form.UseKavroDir(directory);
        w.state.LauncherCmdLine = committed;
        w.state.CurrentRom = rom;

        Child<QToolButton>(&form, "RunButton")->click();
        Child<QAction>(&form, "RunMenu")->trigger();
        const QList<Asked> started = w.scripted.AskedOf("Start");
        QCOMPARE(started.size(), 2);
        for (const Asked& start : started) {
            QCOMPARE(start.program, program);
            QCOMPARE(start.arguments, arguments);
        }
        QCOMPARE(w.scripted.asked.size(), 2); // no message
    }

    // Run takes the command line the Switches page shows: with unapplied
    // changes it asks first (No runs them as shown, Cancel runs nothing);
    // once applied it asks nothing.
    void runUsesTheCommandLineShown()
    {
        MainWindow w;
        EmulatorDir emulator(w.scripted);
        StoreRegistryString(w.scripted, LumarcKey(), "KavroCmdLine", "-u");
        TMainForm* form = &w.Start();
        auto* commandLine = Child<QLineEdit>(form, "KAVROCmdLineEdit");
        QCOMPARE(commandLine->text(), QStringLiteral("-u"));
        form->RunClick();

        commandLine->setText("-w -x");
        w.scripted.messageAnswers = {MsgResult::No, MsgResult::Cancel};
        form->RunClick();
        form->RunClick();

        // Both runs have ended: Apply asks nothing about a running KAVRO.EXE.
        w.scripted.EndWatch(0, ProcessEnd{});
        w.scripted.EndWatch(1, ProcessEnd{});
        w.scripted.messageAnswers = {MsgResult::Yes}; // overwrite KAVRO.CFG
        form->ApplyButtonClick();
        form->RunClick();

        QCOMPARE(w.scripted.AskedOf("MessageBox").size(), 3); // two before Run, the overwrite
        const QList<Asked> started = w.scripted.AskedOf("Start");
        QCOMPARE(started.size(), 3);
        QCOMPARE(started[0].program, emulator.dir.filePath("KAVRO.EXE"));
        QCOMPARE(started[0].arguments, QStringList{"-u"});
        QCOMPARE(started[1].program, emulator.dir.filePath("KAVRO.EXE"));
        QCOMPARE(started[1].arguments, (QStringList{"-w", "-x"}));
        QCOMPARE(started[2].arguments, (QStringList{"-w", "-x"}));
    }

    void failedStart()
    {
        MainWindow w;
        TMainForm& form = w.Build();
        w.scripted.openAnswers = {QStringLiteral("/roms/a.smc")};
        form.OpenClick();
        const QString caption = form.windowTitle();
        w.scripted.startAnswers = {false, true};

        form.RunClick();
        QCOMPARE(w.scripted.AskedOf("ShowMessage").size(), 1);
        QCOMPARE(w.scripted.AskedOf("ShowMessage")[0].text,
                 QStringLiteral("Execution failed!\nKAVRO.EXE was not found in \"/opt/lumarc\"."));
        QCOMPARE(w.state.CurrentRom, QStringLiteral("/roms/a.smc"));
        QCOMPARE(form.windowTitle(), caption);

        form.RunClick(); // a start that works says nothing
        QCOMPARE(w.scripted.AskedOf("ShowMessage").size(), 1);
        QCOMPARE(w.scripted.AskedOf("Start").size(), 2);
    }

    // The stand-in emulator of examples/kavro, started through the real
    // process start: the ROM path arrives as one argument, unchanged and
    // unexpanded, and Lumarc does not wait for it.
    void realStartOfTheStandIn()
    {
        const QString source = qEnvironmentVariable("LUMARC_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "LUMARC_SOURCE_DIR is not set");
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString emulator = temp.filePath("emu dir");
        CopyDirectory(source + "/examples/kavro", emulator);
        // As its README says: the shell stand-in in the place of KAVRO.EXE.
        QVERIFY(QFile::remove(emulator + "/KAVRO.EXE"));
        QVERIFY(QFile::copy(emulator + "/stand-in.sh", emulator + "/KAVRO.EXE"));
        QVERIFY(QFileInfo(emulator + "/KAVRO.EXE").isExecutable());
        const QString marker = temp.filePath("expanded");
        const QString rom = emulator + "/ROMS/My \"Best\" 'Game' $(touch " + marker + ") `id` ;x.smc";

        QtProcessStarter processes(temp.filePath("runs.log"));
        MainWindow w(processes);
        TMainForm& form = w.Build();
        form.UseKavroDir(emulator);
        w.state.LauncherCmdLine = QStringLiteral("-u  -d");
        w.state.CurrentRom = rom;

        form.RunClick();
        QVERIFY2(w.scripted.asked.isEmpty(), "the start failed");
        const auto readLog = [&emulator] { return ReadAll(emulator + "/LAUNCHES.LOG"); };
        QTRY_VERIFY_WITH_TIMEOUT(readLog().endsWith(rom.toUtf8() + '\n'), 10000);
        QStringList lines = QString::fromUtf8(readLog()).split(u'\n');
        QCOMPARE(lines.takeLast(), QString()); // the final line end
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].endsWith(": 3 argument(s)"), qPrintable(lines[0]));
        QCOMPARE(lines.mid(1), (QStringList{"-u", "-d", rom}));
        QVERIFY(!QFile::exists(marker));
    }
};

QTEST_MAIN(LaunchTest)
#include "test_launch.moc"
