// Start-up: the removal switch, the first start with the location dialog,
// and a whole run through the message loop.
#include "forms/dialogs/FKavroDir.h"
#include "forms/main/Startup.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace lumarc;
using namespace lumarc::test;

Q_DECLARE_METATYPE(lumarc::ISingleInstance::Claim)
Q_DECLARE_METATYPE(lumarc::MsgIcon)

namespace {

// Answers the location dialog: types the directory and presses OK, or Cancel.
ExpectWindow<TKavroDirDialog>::Action AnswerLocationDialog(const std::optional<QString>& directory)
{
    return [directory](TKavroDirDialog& dialog) {
        auto* edit = Child<QLineEdit>(&dialog, "KavroDirEdit");
        if (directory) {
            QTest::keyClicks(edit, *directory);
            QTest::keyClick(edit, Qt::Key_Return); // OK is the default button
        } else {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        }
    };
}

QApplication& App() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

// A folder with the ROM mega-ultra.smc and a folder sub-u holding b.smc, made
// the current directory for the life of the object.
struct RomFolder {
    QTemporaryDir dir;
    QString old = QDir::currentPath();
    RomFolder()
    {
        WriteAll(dir.filePath("mega-ultra.smc"), "rom");
        WriteAll(dir.filePath("sub-u/b.smc"), "rom");
        // A name whose bytes are not UTF-8: no QString names it.
        const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xE9.smc";
        if (FILE* file = std::fopen(latin1.constData(), "w"))
            std::fclose(file);
        QDir::setCurrent(dir.path());
    }
    ~RomFolder() { QDir::setCurrent(old); }
};

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    void removalSwitchIsSearchedInTheArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("removal");
        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("-u") << QStringList{"-u"} << true;
        QTest::newRow("-U after a ROM") << QStringList{"game.smc", "-U"} << true;
        QTest::newRow("inside a word") << QStringList{"x-ux"} << false;
        QTest::newRow("inside a ROM's name") << QStringList{"Super-Ultra (U).smc"} << false;
        QTest::newRow("slash u") << QStringList{"/u"} << false;
        QTest::newRow("u alone") << QStringList{"u", "U"} << false;
        QTest::newRow("other switch") << QStringList{"-c", "-d"} << false;
        // "@" stands for a folder holding the ROM mega-ultra.smc, which is
        // also the current directory.
        QTest::newRow("a ROM's path") << QStringList{"@/mega-ultra.smc"} << false;
        QTest::newRow("a ROM's name") << QStringList{"mega-ultra.smc"} << false;
        QTest::newRow("a ROM, then the switch") << QStringList{"mega-ultra.smc", "-u"} << true;
        QTest::newRow("no such file") << QStringList{"mega-ultra.sfc"} << false;
        QTest::newRow("a folder") << QStringList{"@/sub-u"} << false;
        QTest::newRow("-u with more") << QStringList{"-uu", "--u", "-u "} << false;
    }
    void removalSwitchIsSearchedInTheArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, removal);
        RomFolder roms;
        arguments.replaceInStrings("@", roms.dir.path());
        QCOMPARE(HasRemovalSwitch(arguments), removal);
    }

    // The first ROM name is the ROM, with its absolute path, when it is a
    // file; other words that start with "-" are options, not names.
    void romArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("rom"); // "@" as above
        QTest::newRow("none") << QStringList{"-x"} << "";
        QTest::newRow("absolute") << QStringList{"-x", "@/mega-ultra.smc"} << "@/mega-ultra.smc";
        QTest::newRow("relative") << QStringList{"./sub-u/../mega-ultra.smc"} << "@/mega-ultra.smc";
        QTest::newRow("first of two") << QStringList{"mega-ultra.smc", "sub-u/b.smc"} << "@/mega-ultra.smc";
        QTest::newRow("first is a folder") << QStringList{"@/sub-u", "mega-ultra.smc"} << "";
        QTest::newRow("first is missing") << QStringList{"nothing", "mega-ultra.smc"} << "";
        QTest::newRow("after the switch") << QStringList{"-U", "-x", "mega-ultra.smc"} << "@/mega-ultra.smc";
    }
    void romArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, rom);
        RomFolder roms;
        arguments.replaceInStrings("@", roms.dir.path());
        QCOMPARE(RomArgument(arguments), rom.replace("@", roms.dir.path()));
    }

    // What a start says about its ROM names: a name that opens nothing, and
    // more than one name.
    void romArgumentMessages_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("messages");
        const QString notFound = QStringLiteral("The ROM \"%1\" was not found.");
        const QString tooMany =
            QStringLiteral("Only one ROM can be opened at a time: \"%1\" and the names after it are left out.");
        QTest::newRow("a ROM") << QStringList{"mega-ultra.smc"} << QStringList{};
        QTest::newRow("the switch, an option") << QStringList{"-u", "-x"} << QStringList{};
        QTest::newRow("missing") << QStringList{"Zelda-USA.smc"} << QStringList{notFound.arg("Zelda-USA.smc")};
        QTest::newRow("a folder") << QStringList{"sub-u"}
                                  << QStringList{QStringLiteral("The ROM \"sub-u\" is a folder, not a ROM file.")};
        QTest::newRow("two ROMs") << QStringList{"mega-ultra.smc", "sub-u/b.smc"}
                                  << QStringList{tooMany.arg("sub-u/b.smc")};
        QTest::newRow("name not UTF-8")
            << QStringList{QFile::decodeName("caf\xE9.smc")}
            << QStringList{QStringLiteral("The ROM \"caf\uFFFD.smc\" was not found. Its name holds bytes that are not "
                                          "UTF-8 text (shown as \uFFFD), and such a name cannot be opened: rename "
                                          "the file, then open it again.")};
        QTest::newRow("missing, then a ROM") << QStringList{"gone.smc", "mega-ultra.smc"}
                                             << QStringList{notFound.arg("gone.smc"), tooMany.arg("mega-ultra.smc")};
    }
    void romArgumentMessages()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, messages);
        RomFolder roms;
        QCOMPARE(RomArgumentMessages(arguments), messages);
    }

    // A mistyped name: the window opens without a ROM and says so in a box
    // captioned with the title; nothing is asked about the settings.
    void runSaysAMissingRomAndStartsNormally()
    {
        RomFolder roms;
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        QTemporaryDir emulator;
        WriteAll(emulator.filePath("KAVRO.CFG"), {});
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", emulator.path());
        scripted.messageAnswers = {MsgResult::Ok};
        ExpectWindow<TMainForm> window([&](TMainForm& form) {
            QCOMPARE(form.state().CurrentRom, QString());
            form.ExitClick();
        });

        QCOMPARE(RunLumarc(App(), platform, {"Super-Ultra (U).smc"}), 0);
        QVERIFY2(window.Done(), window.Failure());
        QCOMPARE(scripted.asked.size(), 1);
        QCOMPARE(scripted.asked.first().text, QString("The ROM \"Super-Ultra (U).smc\" was not found."));
        QCOMPARE(scripted.asked.first().caption, QString("Lumarc"));
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroDir"), std::optional<QString>(emulator.path()));
    }

    // A Lumarc runs already: the ROM goes to it, and this start ends without
    // a window; when it does not answer, the start says so.
    void runHandsTheRomOver_data()
    {
        QTest::addColumn<ISingleInstance::Claim>("claim");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("taken") << ISingleInstance::Claim::HandedOver << 0 << QStringList{};
        QTest::newRow("no answer") << ISingleInstance::Claim::Failed << 1
                                   << QStringList{"Lumarc is running already but does not answer."};
    }
    void runHandsTheRomOver()
    {
        QFETCH(ISingleInstance::Claim, claim);
        QFETCH(int, result);
        QFETCH(QStringList, messages);
        RomFolder roms;
        ScriptedPlatform scripted;
        ScriptedInstance instance;
        instance.claim = claim;
        Platform platform = scripted.platform();
        platform.instance = &instance;

        QCOMPARE(RunLumarc(App(), platform, {"-x", "mega-ultra.smc"}), result);
        QCOMPARE(instance.claimedWith, QStringList{roms.dir.filePath("mega-ultra.smc")});
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
        QStringList shown;
        for (const Asked& a : scripted.AskedOf("ShowMessage"))
            shown << a.text;
        QCOMPARE(shown, messages);
        QCOMPARE(scripted.asked.size(), messages.size());
    }

    // The first start opens the ROM of its command line as Open ROM would, and
    // takes the ROMs later starts hand over; one without a ROM changes
    // nothing.
    void runOpensTheRomAndTakesHandedOverOnes()
    {
        RomFolder roms;
        ScriptedPlatform scripted;
        ScriptedInstance instance;
        Platform platform = scripted.platform();
        platform.instance = &instance;
        QTemporaryDir emulator;
        WriteAll(emulator.filePath("KAVRO.CFG"), {});
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", emulator.path());
        const QString rom = roms.dir.filePath("mega-ultra.smc");
        const QString other = roms.dir.filePath("sub-u/b.smc");
        ExpectWindow<TMainForm> window([&](TMainForm& form) {
            QCOMPARE(form.state().CurrentRom, rom);
            QCOMPARE(form.windowTitle(), rom + " - Lumarc[*]");
            QVERIFY(instance.receiver);
            // Each comes from the event loop, as from the connection's signal.
            form.showMinimized();
            instance.Hand(other);
            QTRY_COMPARE(form.state().CurrentRom, other);
            QCOMPARE(form.windowTitle(), other + " - Lumarc[*]");
            QVERIFY(!form.isMinimized());
            form.showMinimized();
            instance.Hand(QString());
            QTRY_VERIFY(!form.isMinimized());
            QCOMPARE(form.state().CurrentRom, other);
            form.ExitClick();
        });

        QCOMPARE(RunLumarc(App(), platform, {rom}), 0);
        QVERIFY2(window.Done(), window.Failure());
        QCOMPARE(instance.claimedWith, QStringList{rom});
        QVERIFY(!instance.receiver); // nothing is handed to a window that is gone
        QVERIFY(scripted.asked.isEmpty());
    }

    void removalYesDeletesTheKeyWithItsFavorites()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", "/games/kavro");
        StoreRegistryString(scripted, LumarcKey() + "\\Favorites", "Count", "1");
        StoreRegistryString(scripted, LumarcKey() + "\\Favorites", "0", "/roms/a.smc");
        StoreRegistryString(scripted, "Software\\Other", "Kept", "yes");
        scripted.messageAnswers = {MsgResult::Yes};

        QVERIFY(RunRemovalPath(platform, kAppTitle));

        QCOMPARE(scripted.asked.size(), 1); // the question, and no failure box
        const Asked question = scripted.asked.at(0);
        QCOMPARE(question.text, QString("Delete Lumarc Registry keys?"));
        QCOMPARE(question.caption, QString("Lumarc"));
        QCOMPARE(question.buttons, MsgButtons::YesNoDefaultNo); // Enter keeps the settings
        QCOMPARE(question.icon, MsgIcon::None);
        const auto session = scripted.registry->Open();
        QVERIFY(!session->KeyExists(LumarcKey()));
        QVERIFY(!session->KeyExists(LumarcKey() + "\\Favorites"));
        QCOMPARE(session->ReadString("Software\\Other", "Kept"), std::optional<QString>("yes"));
    }

    // Nothing to remove, or a store that cannot be read: a box says which,
    // naming the settings file, with Lumarc's caption.
    void removalYesThatRemovesNothingSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("stored"); // the registry file; empty: none
        QTest::addColumn<QString>("starts");
        QTest::addColumn<MsgIcon>("icon");
        QTest::newRow("no settings file")
            << QByteArray() << "There are no Lumarc settings to delete: '" << MsgIcon::Information;
        QTest::newRow("another program's key only")
            << QByteArray("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n\"Kept\"=\"yes\"\r\n\r\n")
            << "There are no Lumarc settings to delete: '" << MsgIcon::Information;
        QTest::newRow("unreadable") << QByteArray("not a registry file\n")
                                    << "Lumarc's settings could not be deleted from '" << MsgIcon::Error;
    }
    void removalYesThatRemovesNothingSaysWhy()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, starts);
        QFETCH(MsgIcon, icon);
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        if (!stored.isEmpty())
            WriteAll(scripted.RegistryFilePath(), stored);
        scripted.messageAnswers = {MsgResult::Yes};

        QVERIFY(RunRemovalPath(platform, kAppTitle));

        QCOMPARE(scripted.asked.size(), 2);
        const Asked box = scripted.asked.at(1);
        QVERIFY2(box.text.startsWith(starts + scripted.RegistryFilePath() + u'\''), qPrintable(box.text));
        QCOMPARE(box.caption, QString("Lumarc"));
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.icon, icon);
        const QString file = scripted.RegistryFilePath();
        QCOMPARE(QFileInfo::exists(file) ? ReadAll(file) : QByteArray(), stored); // untouched
    }

    void removalNoKeepsTheKey()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", "/games/kavro");
        scripted.messageAnswers = {MsgResult::No};

        QVERIFY(!RunRemovalPath(platform, kAppTitle));
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroDir"), std::optional<QString>("/games/kavro"));
    }

    // The removal switch answered Yes ends the program without a window.
    void runWithRemovalSwitchShowsNoWindow()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        scripted.messageAnswers = {MsgResult::Yes};

        QCOMPARE(RunLumarc(App(), platform, {"-u"}), 0);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
        QCOMPARE(scripted.AskedOf("MessageBox").size(), 2); // the question and "no settings to delete"
    }

    // "-U" answered No: a normal run through the message loop, ended by
    // closing the window; the stored settings are written again at the end.
    void runWithRemovalSwitchAnsweredNoStartsNormally()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        QTemporaryDir emulator;
        WriteAll(emulator.filePath("KAVRO.CFG"), "VideoMode = 5\r\n");
        StoreRegistryString(scripted, LumarcKey(), "KavroDir", emulator.path());
        StoreRegistryString(scripted, LumarcKey(), "KavroCmdLine", "-c");
        // No to the removal, and No to applying the changed command line.
        scripted.messageAnswers = {MsgResult::No, MsgResult::No};
        ExpectWindow<TMainForm> window([&](TMainForm& form) {
            QCOMPARE(Child<QLineEdit>(&form, "KavroDirEdit")->text(), emulator.path());
            QVERIFY(Child<QRadioButton>(&form, "VideoModeItem5")->isChecked());
            QTest::keyClicks(Child<QLineEdit>(&form, "KAVROCmdLineEdit"), " -d");
            form.ExitClick();
        });

        QCOMPARE(RunLumarc(App(), platform, {"-U"}), 0);
        QVERIFY2(window.Done(), window.Failure());
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroCmdLine"), std::optional<QString>("-c -d"));
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroDir"), std::optional<QString>(emulator.path()));
    }

    // A run whose start-up ends it (the location dialog cancelled) never
    // enters the message loop; the end of the run still writes what
    // start-up read: the favourites, and no directory.
    void runEndedAtStartupWritesBackAtTheEnd()
    {
        ScriptedPlatform scripted;
        Platform platform = scripted.platform();
        StoreRegistryString(scripted, LumarcKey() + "\\Favorites", "Count", "2");
        StoreRegistryString(scripted, LumarcKey() + "\\Favorites", "1", "/roms/b.smc");
        ExpectWindow<TKavroDirDialog> location(AnswerLocationDialog(std::nullopt));

        QCOMPARE(RunLumarc(App(), platform, {}), 0);
        QVERIFY2(location.Done(), location.Failure());
        QVERIFY(scripted.terminated);
        QVERIFY(scripted.asked.isEmpty());
        QCOMPARE(StoredRegistryString(scripted, LumarcKey() + "\\Favorites", "Count"), std::optional<QString>("1"));
        QCOMPARE(StoredRegistryString(scripted, LumarcKey() + "\\Favorites", "0"),
                 std::optional<QString>("/roms/b.smc"));
        QCOMPARE(StoredRegistryString(scripted, LumarcKey(), "KavroDir"), std::nullopt);
    }

    // First start: the location dialog asks for the directory; OK reads
    // KAVRO.CFG from it, and the directory is stored at the end.
    void firstStartAsksForTheDirectory()
    {
        MainWindow w;
        QTemporaryDir emulator;
        WriteAll(emulator.filePath("KAVRO.CFG"), "Player2Device = 3\r\n");
        WriteAll(emulator.filePath("KAVRO.EXE"), "MZ");
        ExpectWindow<TKavroDirDialog> location(AnswerLocationDialog(emulator.path()));

        w.Start();

        QVERIFY2(location.Done(), location.Failure());
        QVERIFY(w->isVisible());
        QVERIFY(!w.scripted.terminated);
        QVERIFY(w.scripted.asked.isEmpty());
        QCOMPARE(w.Child<QLineEdit>("KavroDirEdit")->text(), emulator.path());
        QCOMPARE(w.Child<QComboBox>("Player2DeviceCombo")->currentIndex(), 3);
        QVERIFY(w.scripted.registry->Open()->KeyExists(LumarcKey())); // created at start
        w.End();
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroDir"), std::optional<QString>(emulator.path()));
    }

    // OK on an empty edit: the program's own directory is read, and the empty
    // directory is stored, so the next start asks again.
    void firstStartWithAnEmptyDirectoryReadsTheProgramDirectory()
    {
        MainWindow w;
        QTemporaryDir programDir;
        w.scripted.exeName = programDir.filePath("lumarc");
        WriteAll(programDir.filePath("KAVRO.CFG"), "SoundRate = 0\r\n");
        WriteAll(programDir.filePath("KAVRO.EXE"), "MZ");
        ExpectWindow<TKavroDirDialog> location(AnswerLocationDialog(QString()));

        w.Start();

        QVERIFY2(location.Done(), location.Failure());
        QVERIFY(w.scripted.asked.isEmpty());
        QCOMPARE(w.Child<QLineEdit>("KavroDirEdit")->text(), QString());
        QVERIFY(w.Child<QRadioButton>("SoundRateItem0")->isChecked());
        w.End();
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroDir"), std::optional<QString>(""));

        ExpectWindow<TKavroDirDialog> again(AnswerLocationDialog(QString()));
        w.Restart();
        QVERIFY2(again.Done(), again.Failure());
    }

    void firstStartCancelledEndsWithoutReading()
    {
        MainWindow w;
        ExpectWindow<TKavroDirDialog> location(AnswerLocationDialog(std::nullopt));

        w.Start();

        QVERIFY2(location.Done(), location.Failure());
        QVERIFY(w.scripted.terminated);
        QVERIFY(w.scripted.asked.isEmpty()); // no read work, so no questions
        QCOMPARE(w.state.ConfigLines.Count(), qsizetype(0));
        w.End();
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroDir").value_or(QString()), QString());
    }

    void storedDirectoryIsReadWithoutAsking()
    {
        MainWindow w;
        QTemporaryDir emulator;
        WriteAll(emulator.filePath("KAVRO.CFG"), "CopyMethod = 2\r\n");
        const QString stored = emulator.path() + "/"; // written back exactly as stored
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", stored);
        StoreRegistryString(w.scripted, LumarcKey(), "KavroCmdLine", "-u -cc");

        w.Start();

        QVERIFY(w.scripted.asked.isEmpty());
        QCOMPARE(w->windowTitle(), QString("Lumarc[*]"));
        QCOMPARE(w.Child<QLineEdit>("KavroDirEdit")->text(), stored);
        QCOMPARE(w.Child<QComboBox>("CopyMethodCombo")->currentText(), QString("MMX Copy"));
        QCOMPARE(w.Child<QLineEdit>("KAVROCmdLineEdit")->text(), QString("-u -cc"));
        QCOMPARE(w.state.LauncherCmdLine, QString("-u -cc"));
        QCOMPARE(w->focusWidget(), w.Child<QLineEdit>("KavroDirEdit"));
        w.End();
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroDir"), std::optional<QString>(stored));
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
