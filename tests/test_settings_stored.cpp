// Lumarc's own settings are stored in the registry as each changes, not only
// at the end: what registry.reg holds right after a change (with the window
// still open, as a crash or a kill would find it) is that change. The
// command-line edit's text, applied or not, waits for the end. A store that
// fails is said once, and the next change tries again.
#include "forms/dialogs/FFavorites.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/dialogs/FRunWith.h"
#include "platform/RegIniFile.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// File > Run With..., Other... chosen and the program typed, OK.
void ChooseRunner(TMainForm& form, const QString& program)
{
    ExpectWindow<TRunWithDialog> dialog([&program](TRunWithDialog& d) {
        d.ChoiceButton(RunnerChoice::Other)->setChecked(true);
        Child<QLineEdit>(&d, "OtherEdit")->setText(program);
        QTest::keyClick(&d, Qt::Key_Return);
    });
    form.RunWithMenuClick();
    QVERIFY2(dialog.Done(), dialog.Failure());
}

// Two emulator folders with KAVRO.EXE and a KAVRO.CFG, the first named by
// the registry with the command line "-c"; a ROM in a folder of its own.
struct Player {
    QTemporaryDir dir;
    QString a = dir.filePath("emu-a");
    QString b = dir.filePath("emu b");
    QString rom = dir.filePath("roms/game.smc");
    explicit Player(ScriptedPlatform& scripted, bool stored = true)
    {
        for (const QString& folder : {a, b}) {
            WriteAll(folder + "/KAVRO.EXE", "MZ");
            WriteAll(folder + "/KAVRO.CFG", "Stereo = 0\r\n");
        }
        WriteAll(rom, "rom");
        if (stored)
            StoreRegistryString(scripted, LumarcKey(), "KavroDir", a);
        StoreRegistryString(scripted, LumarcKey(), "KavroCmdLine", "-c");
    }
    QString Path(QString text) const { return text.replace("@", dir.path()); }
};

bool Activate(MainWindow& w)
{
    if (!w.Show())
        return false;
    QApplication::setActiveWindow(w.form.get());
    return QTest::qWaitForWindowActive(w.form.get());
}

QLineEdit* TypeFolder(MainWindow& w, const QString& folder)
{
    auto* edit = w.Child<QLineEdit>("KavroDirEdit");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, folder);
    return edit;
}

} // namespace

class SettingsStoredTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    // Each change, then the registry as it is at once. "@" is the player's
    // temporary folder.
    void storedWhenItChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("section"); // of Software\Lumarc; empty: the key itself
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("favourites dialog closed with OK") << "favorites"
                                                          << "Favorites"
                                                          << "1"
                                                          << "@/roms/game.smc";
        QTest::newRow("folder typed, box left") << "leave"
                                                << ""
                                                << "KavroDir"
                                                << "@/emu b";
        QTest::newRow("folder typed, Enter") << "enter"
                                             << ""
                                             << "KavroDir"
                                             << "@/emu b";
        QTest::newRow("folder dropped") << "drop"
                                        << ""
                                        << "KavroDir"
                                        << "@/emu b";
        QTest::newRow("folder by ...") << "browse"
                                       << ""
                                       << "KavroDir"
                                       << "@/emu b";
        QTest::newRow("folder of the first start") << "first start"
                                                   << ""
                                                   << "KavroDir"
                                                   << "@/emu b";
        QTest::newRow("Run With closed with OK") << "runner"
                                                 << ""
                                                 << "KavroRunner"
                                                 << "wine";
        QTest::newRow("Open ROM returned") << "open"
                                           << ""
                                           << "LastRomFolder"
                                           << "@/roms";
        QTest::newRow("favourites dialog's Add returned, then Cancel") << "favorites add"
                                                                       << ""
                                                                       << "LastRomFolder"
                                                                       << "@/roms";
        QTest::newRow("command line applied") << "apply"
                                              << ""
                                              << "KavroCmdLine"
                                              << "-c -x";
    }
    void storedWhenItChanges()
    {
        QFETCH(QString, change);
        QFETCH(QString, section);
        QFETCH(QString, name);
        QFETCH(QString, value);
        MainWindow w;
        const Player player(w.scripted, change != "first start");
        value = player.Path(value);
        const QString key = section.isEmpty() ? LumarcKey() : LumarcKey() + u'\\' + section;

        if (change == "first start") {
            ExpectWindow<TKavroDirDialog> location([&](TKavroDirDialog& dialog) {
                QTest::keyClicks(Child<QLineEdit>(&dialog, "KavroDirEdit"), player.b);
                QTest::keyClick(&dialog, Qt::Key_Return);
            });
            w.Start();
            QVERIFY2(location.Done(), location.Failure());
        } else {
            w.Start();
            QVERIFY(Activate(w));
            QVERIFY(StoredRegistryString(w.scripted, key, name) != value);
        }

        if (change == "favorites" || change == "favorites add") {
            w.scripted.openFilesAnswers = {QStringList{player.rom}};
            ExpectWindow<TFavoritesDialog> favorites([&](TFavoritesDialog& dialog) {
                dialog.SetEntries({"/roms/first.smc"});
                QTest::mouseClick(Child<QPushButton>(&dialog, "AddBtn"), Qt::LeftButton);
                const char* close = change == "favorites" ? "OKBtn" : "CancelBtn";
                QTest::mouseClick(Child<QPushButton>(&dialog, close), Qt::LeftButton);
            });
            w->ConfigPopupMenuClick();
            QVERIFY2(favorites.Done(), favorites.Failure());
        } else if (change == "leave") {
            QTest::keyClick(TypeFolder(w, player.b), Qt::Key_Tab);
        } else if (change == "enter") {
            QTest::keyClick(TypeFolder(w, player.b), Qt::Key_Return);
        } else if (change == "drop") {
            w->DirEditDragDrop(w.Child<QLineEdit>("KavroDirEdit"), player.b);
        } else if (change == "browse") {
            ExpectWindow<TKavroDirDialog> location([&](TKavroDirDialog& dialog) {
                auto* edit = Child<QLineEdit>(&dialog, "KavroDirEdit");
                edit->selectAll();
                QTest::keyClicks(edit, player.b);
                QTest::keyClick(&dialog, Qt::Key_Return);
            });
            w.Child<QPushButton>("BrowseButton1")->click();
            QVERIFY2(location.Done(), location.Failure());
        } else if (change == "runner") {
            ChooseRunner(*w.form, "wine");
        } else if (change == "open") {
            w.scripted.openAnswers = {player.rom};
            w->OpenClick();
        } else if (change == "apply") {
            QTest::keyClicks(w.Child<QLineEdit>("KAVROCmdLineEdit"), " -x");
            w.scripted.messageAnswers = {MsgResult::Yes}; // overwrite KAVRO.CFG
            w->ApplyButtonClick();
        }

        QCOMPARE(StoredRegistryString(w.scripted, key, name), std::optional<QString>(value));
        QVERIFY2(w.scripted.unscripted.isEmpty(), qPrintable(w.scripted.unscripted.join(u'\n')));
        QVERIFY(!w->isWindowModified());
    }

    // The command line a store writes while the run goes on is the applied
    // one, which a run uses; the edit's text, applied or not, is stored by
    // the end.
    void editedCommandLineWaitsForTheEnd()
    {
        MainWindow w;
        const Player player(w.scripted);
        w.Start();
        QTest::keyClicks(w.Child<QLineEdit>("KAVROCmdLineEdit"), " -z");
        ChooseRunner(*w.form, "wine");
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroRunner"), std::optional<QString>("wine"));
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroCmdLine"), std::optional<QString>("-c"));

        w.scripted.messageAnswers = {MsgResult::No}; // the close: not applied
        w.End();
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroCmdLine"), std::optional<QString>("-c -z"));
    }

    // A store that fails (the settings file cannot be read back: a folder
    // stands in its place) is said once, however often the next changes
    // fail the same way; each change tries again, and the first that works
    // stores them all. A failure after that is said again.
    void failedStoreIsSaidOnceAndTriedAgain()
    {
        MainWindow w;
        const Player player(w.scripted);
        w.Start();
        const QString file = w.scripted.RegistryFilePath();
        const QByteArray before = ReadAll(file);
        const auto block = [&file] { return QFile::remove(file) && QDir().mkdir(file); };
        const auto errors = [&w] {
            qsizetype n = 0;
            for (const Asked& asked : w.scripted.AskedOf("MessageBox"))
                n += asked.icon == MsgIcon::Error && asked.text.contains(w.scripted.RegistryFilePath());
            return n;
        };
        QVERIFY(block());
        ChooseRunner(*w.form, "wine");
        QCOMPARE(errors(), 1);
        ChooseRunner(*w.form, "dosbox");
        QCOMPARE(errors(), 1);
        QCOMPARE(w.scripted.asked.size(), 1); // the error, once

        QVERIFY(QDir().rmdir(file));
        WriteAll(file, before);
        w.scripted.openAnswers = {player.rom};
        w->OpenClick();
        QCOMPARE(errors(), 1);
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "KavroRunner"), std::optional<QString>("dosbox"));
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey(), "LastRomFolder"),
                 std::optional<QString>(player.Path("@/roms")));

        QVERIFY(block());
        ChooseRunner(*w.form, "wine");
        QCOMPARE(errors(), 2);
        QVERIFY(QDir().rmdir(file));
    }

    // What another part of the window adds is written with every store, in
    // the same save; its "stored" follows only a save that worked.
    void addedSettingsGoWithEveryStore()
    {
        MainWindow w;
        const Player player(w.scripted);
        w.Start();
        int stored = 0;
        w->AddOwnSettings([](TRegIniFile& registry) { registry.WriteString("Recent", "0", "/roms/last.smc"); },
                          [&stored] { ++stored; });
        ChooseRunner(*w.form, "wine");
        QCOMPARE(StoredRegistryString(w.scripted, LumarcKey() + "\\Recent", "0"),
                 std::optional<QString>("/roms/last.smc"));
        QCOMPARE(stored, 1);
    }
};

QTEST_MAIN(SettingsStoredTest)
#include "test_settings_stored.moc"
