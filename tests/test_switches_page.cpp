// The Switches page. For all games the check boxes and the gamma box edit the
// working command line and follow its text on every edit; for the current
// ROM alone they hold the game's own choices in three states, and the
// Command Line box shows, read-only, the line Run passes for the game. None
// of them touches the committed command line or the stored choices.
#include "core/SwitchEditing.h"
#include "core/Switches.h"
#include "forms/pages/SwitchesPage.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The box of switch n of the table, counted from 1 as the page names them.
QCheckBox* SwitchCheck(const SwitchesPage& page, int n) { return page.SwitchCheck(EmulatorSwitchTable()[n - 1]); }

QList<int> TickedBoxes(const SwitchesPage& page)
{
    QList<int> ticked;
    for (int n = 1; n <= int(EmulatorSwitchTable().size()); ++n)
        if (SwitchCheck(page, n)->checkState() == Qt::Checked)
            ticked << n;
    return ticked;
}

// The boxes of a game that are not as for all games: "u+" on, "t-" off, in
// the table's order.
QString GameStates(const SwitchesPage& page)
{
    QStringList states;
    for (const EmulatorSwitch& row : EmulatorSwitchTable()) {
        const Qt::CheckState state = page.SwitchCheck(row)->checkState();
        if (state != Qt::PartiallyChecked)
            states << QLatin1String(row.letters) + (state == Qt::Checked ? u'+' : u'-');
    }
    return states.join(u' ');
}

// Runs the steps as the user would: "click n" clicks the box of switch n,
// "up" and "down" press the arrow keys in the gamma box, "gamma N" types N
// over its text, "type X" replaces the text of the Command Line box, "keys X" types
// X at its end, "sync" sets the boxes from what the page shows.
void Run(SwitchesPage& page, const QStringList& steps)
{
    QLineEdit* edit = page.CommandLineEdit();
    QSpinBox* spin = page.GammaSpin();
    for (const QString& step : steps) {
        if (step.startsWith(QLatin1String("click "))) {
            SwitchCheck(page, step.mid(6).toInt())->click();
        } else if (step == QLatin1String("up")) {
            QTest::keyClick(spin, Qt::Key_Up);
        } else if (step == QLatin1String("down")) {
            QTest::keyClick(spin, Qt::Key_Down);
        } else if (step.startsWith(QLatin1String("gamma "))) {
            spin->findChild<QLineEdit*>()->selectAll();
            QTest::keyClicks(spin, step.mid(6)); // taken as it is typed
        } else if (step.startsWith(QLatin1String("type "))) {
            edit->setText(step.mid(5));
        } else if (step.startsWith(QLatin1String("keys "))) {
            edit->end(false);
            QTest::keyClicks(edit, step.mid(5));
        } else if (step == QLatin1String("sync")) {
            page.SyncSwitchChecks();
        } else {
            qFatal("unknown step %s", qPrintable(step));
        }
    }
}

// A game whose identity is known, as the window shows it once its ROM has
// been read.
SwitchesGame KnownGame(const QString& path = QStringLiteral("/roms/Game (E).smc"), quint32 crc = 0x1234ABCD)
{
    SwitchesGame game;
    game.path = path;
    game.title = QStringLiteral("GAME TITLE");
    RomHeader header;
    header.map = RomMapMode::LoRom;
    header.destination = 2;
    game.header = header;
    game.identity = RomIdentity{crc, 1 << 20};
    return game;
}

// The page on its own, with a store of applied choices.
struct GamePage {
    ScriptedPlatform scripted;
    GameSwitchStore store;
    SwitchesPage page{scripted, kAppTitle};
    GamePage(const QString& allGames, const SwitchesGame& game = KnownGame())
    {
        page.SetGameSwitchStore(store);
        page.ShowCommandLine(allGames);
        page.ShowGame(game);
    }
    void ShowThisGame() { page.SwitchesForCombo()->setCurrentIndex(1); }
};

} // namespace

class SwitchesPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    void editsTheWorkingCopy_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<int>("gamma");

        QTest::newRow("empty, tick Force PAL") << QStringList{"click 8"} << "-u" << QList<int>{8} << 0;
        QTest::newRow("added behind") << QStringList{"type -c", "click 3"} << "-c -d" << QList<int>{1, 3} << 0;
        QTest::newRow("an addition trims the ends only")
            << QStringList{"type   -c  ", "click 3"} << "-c   -d" << QList<int>{1, 3} << 0;
        QTest::newRow("removal from the middle leaves one blank")
            << QStringList{"type -c -d -h", "click 3"} << "-c -h" << QList<int>{1, 4} << 0;
        QTest::newRow("removing the only switch") << QStringList{"type -d", "click 3"} << "" << QList<int>{} << 0;
        QTest::newRow("clearing takes every occurrence")
            << QStringList{"type -c x -c", "click 1"} << "x" << QList<int>{} << 0;

        // The boxes follow the text as it is typed, by the presence rule.
        QTest::newRow("typing -d ticks its box") << QStringList{"keys -c -d"} << "-c -d" << QList<int>{1, 3} << 0;
        QTest::newRow("-cc is not -c") << QStringList{"keys -cc"} << "-cc" << QList<int>{2} << 0;
        QTest::newRow("x-d holds -d") << QStringList{"keys x-d"} << "x-d" << QList<int>{3} << 0;
        QTest::newRow("case is ignored") << QStringList{"type -C -SA"} << "-C -SA" << QList<int>{1, 12} << 0;
        QTest::newRow("-c added beside -cc") << QStringList{"type -cc", "click 1"} << "-cc -c" << QList<int>{1, 2} << 0;
        QTest::newRow("-c removed beside -cc")
            << QStringList{"type -cc", "click 1", "click 1"} << "-cc" << QList<int>{2} << 0;
        QTest::newRow("clearing the text clears the boxes")
            << QStringList{"type -h -t -g 2", "type "} << "" << QList<int>{} << 0;
        QTest::newRow("then a click writes its switch alone")
            << QStringList{"type -h -t", "type ", "click 8"} << "-u" << QList<int>{8} << 0;
        QTest::newRow("the text stays as typed")
            << QStringList{"type  -w -q  -t ", "sync"} << " -w -q  -t " << QList<int>{6, 7, 9} << 0;

        // Switches that exclude each other.
        QTest::newRow("Force HiROM clears Force LoROM")
            << QStringList{"type -l -c", "click 4"} << "-c -h" << QList<int>{1, 4} << 0;
        QTest::newRow("Force LoROM clears Force HiROM")
            << QStringList{"click 4", "click 5"} << "-l" << QList<int>{5} << 0;
        QTest::newRow("Force PAL clears every Force NTSC")
            << QStringList{"type -t -w -t", "click 8"} << "-w -u" << QList<int>{8, 9} << 0;
        QTest::newRow("Force NTSC clears Force PAL") << QStringList{"click 8", "click 7"} << "-t" << QList<int>{7} << 0;
        QTest::newRow("a line with both keeps both")
            << QStringList{"type -h -l -t -u"} << "-h -l -t -u" << QList<int>{4, 5, 7, 8} << 0;
        QTest::newRow("until one of them is touched")
            << QStringList{"type -h -l -t -u", "click 5"} << "-h -t -u" << QList<int>{4, 7, 8} << 0;

        // The gamma box shows the first gamma switch; a move replaces it, 0
        // takes every one out.
        QTest::newRow("gamma up") << QStringList{"up"} << "-g 1" << QList<int>{} << 1;
        QTest::newRow("gamma up, up, down") << QStringList{"up", "up", "down"} << "-g 1" << QList<int>{} << 1;
        QTest::newRow("gamma beside other switches")
            << QStringList{"type -c", "up", "up"} << "-c -g 2" << QList<int>{1} << 2;
        QTest::newRow("a typed gamma shows") << QStringList{"keys -u -g 3"} << "-u -g 3" << QList<int>{8} << 3;
        QTest::newRow("a stored gamma moves") << QStringList{"type -g 2", "up"} << "-g 3" << QList<int>{} << 3;
        QTest::newRow("the first of two moves")
            << QStringList{"type -g 3 -w -g 1", "up"} << "-g 4 -w -g 1" << QList<int>{9} << 4;
        QTest::newRow("down to 0 removes it")
            << QStringList{"type -c -g 1 -w", "down"} << "-c -w" << QList<int>{1, 9} << 0;
        QTest::newRow("0 removes every gamma switch")
            << QStringList{"type -g 1 -c -g 2", "down"} << "-c" << QList<int>{1} << 0;
        QTest::newRow("-g 9 shows as 5, and down gives 4")
            << QStringList{"type -g 9", "down"} << "-g 4" << QList<int>{} << 4;
        QTest::newRow("typed 0: no gamma switch to add")
            << QStringList{"type -c", "gamma 0"} << "-c" << QList<int>{1} << 0;
        QTest::newRow("down at 0 is refused") << QStringList{"type -g 0 -c", "down"} << "-g 0 -c" << QList<int>{1} << 0;
        QTest::newRow("up at 5 is refused")
            << QStringList{"up", "up", "up", "up", "up", "up"} << "-g 5" << QList<int>{} << 5;
    }
    void editsTheWorkingCopy()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        QFETCH(QList<int>, ticked);
        QFETCH(int, gamma);

        MainWindow w;
        TMainForm& form = w.Build();
        w.state.LauncherCmdLine = QStringLiteral("-committed");

        Run(form.Switches(), steps);
        QCOMPARE(Child<QLineEdit>(&form, "KAVROCmdLineEdit")->text(), text);
        QCOMPARE(form.Switches().AllGamesCommandLine(), text);
        QCOMPARE(TickedBoxes(form.Switches()), ticked);
        QCOMPARE(Child<QSpinBox>(&form, "GammaSpin")->value(), gamma);
        QCOMPARE(w.state.LauncherCmdLine, QStringLiteral("-committed"));
        QVERIFY(w.scripted.asked.isEmpty());
    }

    // Every switch of the table has its box, captioned by its row, and the
    // box adds and removes that switch alone.
    void everySwitchHasItsBox()
    {
        ScriptedPlatform scripted;
        SwitchesPage page(scripted, kAppTitle);
        QCOMPARE(page.findChildren<QCheckBox*>().size(), qsizetype(EmulatorSwitchTable().size()));
        for (const EmulatorSwitch& aSwitch : EmulatorSwitchTable()) {
            QCheckBox* box = page.SwitchCheck(aSwitch);
            QCOMPARE(box->text(), QString::fromLatin1(aSwitch.caption));
            page.CommandLineEdit()->setText(QStringLiteral("-keep"));
            box->click();
            QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-keep ") + SwitchText(aSwitch));
            box->click();
            QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-keep"));
        }
        // Showing a command line sets the boxes quietly and leaves its text.
        QSignalSpy changed(&page, &SettingsPage::Changed);
        const QString text = SwitchText(EmulatorSwitchTable().back()) + QStringLiteral("  -c");
        page.ShowCommandLine(text);
        QCOMPARE(page.CommandLineEdit()->text(), text);
        QCOMPARE(TickedBoxes(page), (QList<int>{1, int(EmulatorSwitchTable().size())}));
        QVERIFY(changed.isEmpty());
    }

    // The spinner shows its position in its edit, from 0 to 5.
    void gammaEditShowsThePosition()
    {
        ScriptedPlatform scripted;
        SwitchesPage page(scripted, kAppTitle);
        auto* gammaEdit = Child<QLineEdit>(&page, "GammaEdit");
        QCOMPARE(gammaEdit->text(), QStringLiteral("0"));
        Run(page, {"up", "up", "up"});
        QCOMPARE(gammaEdit->text(), QStringLiteral("3"));
        QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-g 3"));
    }

    // Start-up shows the stored command line and sets the boxes and the
    // gamma box from it; "Read KAVRO.CFG" throws unapplied edits away (after
    // a question) and they follow.
    void readShowsTheCommittedCopy()
    {
        MainWindow w;
        QTemporaryDir emulator;
        WriteAll(emulator.filePath("KAVRO.CFG"), {});
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", emulator.path());
        StoreRegistryString(w.scripted, LumarcKey(), "KavroCmdLine", "-C -SA  x-d -g 2");

        TMainForm& form = w.Start();
        auto* edit = Child<QLineEdit>(&form, "KAVROCmdLineEdit");
        QCOMPARE(edit->text(), QStringLiteral("-C -SA  x-d -g 2"));
        QCOMPARE(TickedBoxes(form.Switches()), (QList<int>{1, 3, 12}));
        QCOMPARE(form.Switches().GammaSpin()->value(), 2);

        Run(form.Switches(), {"click 8", "click 1", "up"});
        QCOMPARE(edit->text(), QStringLiteral("-SA  x-d -g 3 -u"));
        w.scripted.messageAnswers = {MsgResult::Yes}; // Read asks before it drops them
        form.ReadConfigButtonClick();
        QCOMPARE(edit->text(), QStringLiteral("-C -SA  x-d -g 2"));
        QCOMPARE(TickedBoxes(form.Switches()), (QList<int>{1, 3, 12}));
        QCOMPARE(form.Switches().GammaSpin()->value(), 2);
        QCOMPARE(w.scripted.asked.size(), 1);
    }

    // For this game only: a click takes a box from as for all games (partly
    // checked) to on, to off and back; the gamma box from as for all games to
    // a value. The Command Line box shows, read-only, the line for all games
    // with the game's choices laid over it.
    void gameChoices_data()
    {
        QTest::addColumn<QString>("allGames");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("gamma");

        QTest::newRow("nothing of its own") << "-c -u" << QStringList{} << "-c -u"
                                            << ""
                                            << "As for all games";
        QTest::newRow("on adds") << "-c" << QStringList{"click 9"} << "-c -w"
                                 << "w+"
                                 << "As for all games";
        QTest::newRow("off takes every occurrence out") << "-w -c -w" << QStringList{"click 9", "click 9"} << "-c"
                                                        << "w-"
                                                        << "As for all games";
        QTest::newRow("a third click: as for all games again")
            << "-w" << QStringList{"click 9", "click 9", "click 9"} << "-w"
            << ""
            << "As for all games";
        QTest::newRow("Force PAL on: Force NTSC off") << "-t -c" << QStringList{"click 8"} << "-c -u"
                                                      << "t- u+"
                                                      << "As for all games";
        QTest::newRow("Force HiROM on: Force LoROM off") << "-l" << QStringList{"click 4"} << "-h"
                                                         << "h+ l-"
                                                         << "As for all games";
        QTest::newRow("a gamma of its own replaces every other")
            << "-g 2 -c -g 3" << QStringList{"gamma 4"} << "-g 4 -c"
            << ""
            << "4";
        QTest::newRow("gamma 0: none at all") << "-c -g 2" << QStringList{"gamma 0"} << "-c"
                                              << ""
                                              << "0";
        QTest::newRow("gamma down to as for all games") << "-g 2" << QStringList{"gamma 1", "down", "down"} << "-g 2"
                                                        << ""
                                                        << "As for all games";
    }
    void gameChoices()
    {
        QFETCH(QString, allGames);
        QFETCH(QStringList, steps);
        QFETCH(QString, line);
        QFETCH(QString, states);
        QFETCH(QString, gamma);

        GamePage game(allGames);
        game.ShowThisGame();
        QSignalSpy changed(&game.page, &SettingsPage::Changed);
        Run(game.page, steps);

        QLineEdit* edit = game.page.CommandLineEdit();
        QCOMPARE(edit->text(), line);
        QVERIFY(edit->isReadOnly());
        QCOMPARE(game.page.ComposedCommandLine(), line);
        QCOMPARE(GameStates(game.page), states);
        QCOMPARE(game.page.GammaSpin()->text(), gamma);
        QCOMPARE(changed.isEmpty(), steps.isEmpty());
        QCOMPARE(game.page.HasEditedGames(), line != allGames || !states.isEmpty());
        // The line for all games and the store are as they were.
        QCOMPARE(game.page.AllGamesCommandLine(), allGames);
        QCOMPARE(game.store.Size(), 0);
    }

    // "Switches for:" chooses what the boxes stand for. The game's changes
    // stay while the page shows all games, and the line for all games stays
    // editable there; a Read throws the game's changes away with the rest.
    void thisGameOnlyAndAllGames()
    {
        GamePage game(QStringLiteral("-c"));
        SwitchesPage& page = game.page;
        QComboBox* combo = page.SwitchesForCombo();
        QCOMPARE(combo->itemText(1), QStringLiteral("This game only: GAME TITLE"));
        GameSwitchChoices pal;
        pal.SetChoice(u"u", SwitchChoice::On);
        game.store.Set(*game.page.Game().identity, pal, page.Game().path);

        QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-c"));
        QVERIFY(!page.CommandLineEdit()->isReadOnly());
        QVERIFY(!SwitchCheck(page, 8)->isTristate());
        QVERIFY(!page.HeaderFactsLabel()->isVisibleTo(&page));
        // Run passes the game's line whatever the page shows.
        QCOMPARE(page.ComposedCommandLine(), QStringLiteral("-c -u"));

        game.ShowThisGame();
        QCOMPARE(page.SwitchesFor(), SwitchesPage::For::ThisGame);
        QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-c -u"));
        QCOMPARE(GameStates(page), QStringLiteral("t- u+"));
        QVERIFY(page.HeaderFactsLabel()->isVisibleTo(&page));
        QCOMPARE(page.HeaderFactsLabel()->text(), QStringLiteral("The ROM's header: LoROM, Europe (PAL)"));

        Run(page, {"click 9", "click 9"}); // VSync off for the game
        combo->setCurrentIndex(0);
        QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-c"));
        QCOMPARE(TickedBoxes(page), QList<int>{1});
        Run(page, {"keys  -w"});
        QCOMPARE(page.AllGamesCommandLine(), QStringLiteral("-c -w"));
        QCOMPARE(page.ComposedCommandLine(), QStringLiteral("-c -u"));
        game.ShowThisGame();
        QCOMPARE(GameStates(page), QStringLiteral("t- u+ w-"));
        QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-c -u"));
        const QList<EditedGameSwitches> edited = page.EditedGames();
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.first().path, page.Game().path);
        QCOMPARE(edited.first().choices.Choice(u"w"), SwitchChoice::Off);
        QCOMPARE(edited.first().choices.Choice(u"u"), SwitchChoice::On);

        page.ShowCommandLine(QStringLiteral("-x")); // a Read
        QVERIFY(!page.HasEditedGames());
        QCOMPARE(GameStates(page), QStringLiteral("t- u+"));
        QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-x -u"));

        // Another ROM brings the page back to all games.
        page.ShowGame(KnownGame(QStringLiteral("/roms/Other.smc"), 0x99));
        QCOMPARE(page.SwitchesFor(), SwitchesPage::For::AllGames);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-x"));
        QVERIFY(!SwitchCheck(page, 8)->isTristate());
    }

    // This game only is offered once the ROM's identity is known.
    void thisGameOnlyOnceTheRomIsKnown_data()
    {
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("reading");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("offered");

        QTest::newRow("no current ROM") << false << false << false << "This game only" << false;
        QTest::newRow("being read") << true << true << false << "This game only: a.smc (reading the ROM...)" << false;
        QTest::newRow("cannot be read") << true << false << false << "This game only: a.smc (the ROM cannot be read)"
                                        << false;
        QTest::newRow("known") << true << false << true << "This game only: a.smc" << true;
    }
    void thisGameOnlyOnceTheRomIsKnown()
    {
        QFETCH(bool, current);
        QFETCH(bool, reading);
        QFETCH(bool, known);
        QFETCH(QString, item);
        QFETCH(bool, offered);

        SwitchesGame game;
        if (current) {
            game.path = QStringLiteral("/roms/a.smc");
            game.title = QStringLiteral("a.smc");
            game.reading = reading;
            if (known)
                game.identity = RomIdentity{1, 1};
        }
        GamePage shown(QStringLiteral("-c"), game);
        QComboBox* combo = shown.page.SwitchesForCombo();
        QCOMPARE(combo->itemText(1), item);
        shown.ShowThisGame();
        QCOMPARE(shown.page.SwitchesFor() == SwitchesPage::For::ThisGame, offered);
        QCOMPARE(combo->currentIndex(), offered ? 1 : 0);
        QCOMPARE(shown.page.CommandLineEdit()->isReadOnly(), offered);
    }

    // Beside the game's switches, what its header says of what they override.
    void headerFacts_data()
    {
        QTest::addColumn<int>("map");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("facts");

        QTest::newRow("LoROM, Japan") << int(RomMapMode::LoRom) << 0 << "The ROM's header: LoROM, Japan (NTSC)";
        QTest::newRow("HiROM, Europe") << int(RomMapMode::HiRom) << 2 << "The ROM's header: HiROM, Europe (PAL)";
        QTest::newRow("ExHiROM, North America")
            << int(RomMapMode::ExHiRom) << 1 << "The ROM's header: ExHiROM, North America (NTSC)";
        QTest::newRow("a code that names no region")
            << int(RomMapMode::HiRom) << 0x40 << "The ROM's header: HiROM, region unknown";
        QTest::newRow("no header") << int(RomMapMode::Unknown) << -1 << "The ROM's header: none found";
    }
    void headerFacts()
    {
        QFETCH(int, map);
        QFETCH(int, destination);
        QFETCH(QString, facts);
        SwitchesGame game = KnownGame();
        game.header->map = RomMapMode(map);
        game.header->destination = destination;
        GamePage shown(QString(), game);
        shown.ShowThisGame();
        QCOMPARE(shown.page.HeaderFactsLabel()->text(), facts);
    }
};

QTEST_MAIN(SwitchesPageTest)
#include "test_switches_page.moc"
