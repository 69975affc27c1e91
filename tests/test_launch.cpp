// Open ROM and Run on the main window: the ROM open dialog and the caption,
// what Run starts (the directory as typed, the committed command line, the
// chosen ROM), a failed start, and a real start of the stand-in emulator.
#include "core/LauncherUtils.h"
#include "forms/main/FMain.h"
#include "forms/main/Startup.h"
#include "forms/RomOpenDialog.h"
#include "platform/QtPlatform.h"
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
        QFile config(dir.filePath("KAVRO.CFG"));
        if (!config.open(QIODevice::WriteOnly))
            qFatal("cannot write KAVRO.CFG");
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", dir.path());
    }
};

void CopyDirectory(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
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
    void init() { LauncherUtils::ResetState(); }

    // Open ROM from the toolbar and the menu: the dialog starts at the current
    // ROM; Cancel changes nothing.
    void openRom()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        TMainForm form(platform);
        form.show();
        const QString first = QStringLiteral("/roms/My Game [*] & more.smc");
        const QString second = QStringLiteral("/roms/other.sfc");
        scripted.openAnswers = {first, std::nullopt, second};

        Child<QToolButton>(&form, "OpenButton")->click();
        QCOMPARE(LauncherUtils::CurrentRom, first);
        QCOMPARE(form.windowHandle()->title(), first + " - Lumarc"); // as shown, "[*]" and all

        Child<QAction>(&form, "OpenROMMenu")->trigger(); // cancelled
        QCOMPARE(LauncherUtils::CurrentRom, first);
        QCOMPARE(form.windowHandle()->title(), first + " - Lumarc");

        Child<QToolButton>(&form, "OpenButton")->click();
        QCOMPARE(LauncherUtils::CurrentRom, second);
        QCOMPARE(form.windowTitle(), second + " - Lumarc");

        const QList<Asked> asked = scripted.AskedOf("OpenDialog");
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked[0].value, QString());
        QCOMPARE(asked[1].value, first);
        QCOMPARE(asked[2].value, first);
        for (const Asked& a : asked)
            QCOMPARE(a.options, RomOpenDialogOptions());
        QVERIFY(scripted.unscripted.isEmpty());
    }

    void runCommand_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("rom");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("no ROM, no command line") << "/emu" << "" << "" << "/emu/KAVRO.EXE" << QStringList{};
        QTest::newRow("trailing slash") << "/emu/" << "-u" << "" << "/emu/KAVRO.EXE" << QStringList{"-u"};
        QTest::newRow("empty directory: the program's own")
            << "" << "" << "/roms/a.smc" << "/opt/lumarc/KAVRO.EXE" << QStringList{"/roms/a.smc"};
        QTest::newRow("switches and a ROM with blanks")
            << "/my emu" << "-u -g 2" << "/roms/My Game (E).smc" << "/my emu/KAVRO.EXE"
            << QStringList{"-u", "-g", "2", "/roms/My Game (E).smc"};
    }
    void runCommand()
    {
        QFETCH(QString, directory);
        QFETCH(QString, committed);
        QFETCH(QString, rom);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);

        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        TMainForm form(platform);
        Child<QLineEdit>(&form, "KavroDirEdit")->setText(directory);
        LauncherUtils::LauncherCmdLine = committed;
        LauncherUtils::CurrentRom = rom;

        Child<QToolButton>(&form, "RunButton")->click();
        Child<QAction>(&form, "RunMenu")->trigger();
        const QList<Asked> started = scripted.AskedOf("Start");
        QCOMPARE(started.size(), 2);
        for (const Asked& start : started) {
            QCOMPARE(start.program, program);
            QCOMPARE(start.arguments, arguments);
        }
        QCOMPARE(scripted.asked.size(), 2); // no message
    }

    // Run takes the directory as the edit holds it at the click, and the
    // command line as last applied, not the working copy.
    void runUsesTheCommittedCommandLine()
    {
        ScriptedPlatform scripted;
        EmulatorDir emulator(scripted);
        StoreRegistryString(scripted, LumarcKey(), "KavroCmdLine", "-u");
        Platform platform = scripted.platform();
        std::unique_ptr<TMainForm> form = CreateMainWindow(platform);
        auto* commandLine = Child<QLineEdit>(form.get(), "KAVROCmdLineEdit");
        QCOMPARE(commandLine->text(), QStringLiteral("-u"));

        commandLine->setText("-w -x");
        form->RunClick();
        QTemporaryDir other;
        Child<QLineEdit>(form.get(), "KavroDirEdit")->setText(other.path());
        form->RunClick();

        Child<QLineEdit>(form.get(), "KavroDirEdit")->setText(emulator.dir.path());
        scripted.messageAnswers = {mrYes}; // overwrite KAVRO.CFG
        form->ApplyButtonClick();
        form->RunClick();

        const QList<Asked> started = scripted.AskedOf("Start");
        QCOMPARE(started.size(), 3);
        QCOMPARE(started[0].program, emulator.dir.filePath("KAVRO.EXE"));
        QCOMPARE(started[0].arguments, QStringList{"-u"});
        QCOMPARE(started[1].program, QDir(other.path()).filePath("KAVRO.EXE"));
        QCOMPARE(started[1].arguments, QStringList{"-u"});
        QCOMPARE(started[2].arguments, (QStringList{"-w", "-x"}));
    }

    void failedStart()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        TMainForm form(platform);
        scripted.openAnswers = {QStringLiteral("/roms/a.smc")};
        form.OpenClick();
        const QString caption = form.windowTitle();
        scripted.startAnswers = {false, true};

        form.RunClick();
        QCOMPARE(scripted.AskedOf("ShowMessage").size(), 1);
        QCOMPARE(scripted.AskedOf("ShowMessage")[0].text, QStringLiteral("Execution failed!"));
        QCOMPARE(LauncherUtils::CurrentRom, QStringLiteral("/roms/a.smc"));
        QCOMPARE(form.windowTitle(), caption);

        form.RunClick(); // a start that works says nothing
        QCOMPARE(scripted.AskedOf("ShowMessage").size(), 1);
        QCOMPARE(scripted.AskedOf("Start").size(), 2);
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
        QVERIFY(QFileInfo(emulator + "/KAVRO.EXE").isExecutable());
        const QString marker = temp.filePath("expanded");
        const QString rom = emulator + "/ROMS/My \"Best\" 'Game' $(touch " + marker + ") `id` ;x.smc";

        ScriptedPlatform scripted;
        QtProcessStarter processes;
        Platform scriptedServices = scripted.platform();
        Platform platform{scriptedServices.messages, scriptedServices.input,  scriptedServices.openDialog,
                          scriptedServices.folders,  processes,               scriptedServices.application,
                          scriptedServices.registry};
        TMainForm form(platform);
        Child<QLineEdit>(&form, "KavroDirEdit")->setText(emulator);
        LauncherUtils::LauncherCmdLine = QStringLiteral("-u  -d");
        LauncherUtils::CurrentRom = rom;

        form.RunClick();
        QVERIFY2(scripted.asked.isEmpty(), "the start failed");
        const auto readLog = [&emulator] {
            QFile log(emulator + "/launches.log");
            return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        };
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
