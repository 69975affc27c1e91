// The games' own switches kept with Lumarc's settings: one string value per
// ROM image in the subkey GameSwitches, read back whatever the value holds,
// and the marking of ROMs by the path their choices were last used with.
#include "core/GameSwitches.h"
#include "platform/GameSwitchesRegistry.h"
#include "platform/RegIniFile.h"
#include "platform/RegistryStore.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The root key that registryRoundTrip opens. The file text in that test spells the same key with
// the subkey GameSwitches added, so the two must change together.
const QString kKey = QStringLiteral("Software\\Lumarc");
// The two numbers make the value name: the first as eight hex digits with leading zeros, the
// second in decimal. This one is stored as 0012ABEF-262144, the name that the load and registry
// tests write out by hand.
const RomIdentity kPalGame{0x0012ABEF, 262144};
const RomIdentity kOtherGame{0xCAFE0001, 1048576};

// Force PAL on, the rest as for all games.
GameSwitchChoices Pal()
{
    GameSwitchChoices choices;
    // Put straight into the map, because SetChoice would also turn NTSC off. The record then
    // formats as "on=u", as the tests below expect, and not as "on=u off=t".
    choices.switches.insert(QStringLiteral("u"), SwitchChoice::On);
    return choices;
}

} // namespace

// The tests climb from the text format alone, through the store in memory, to a registry file on
// disk. The class has no fields: each test builds its own records and store, so they can run in
// any order.
class TestGameSwitches : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void format()
    {
        GameSwitchRecord record;
        record.choices.SetChoice(u"u", SwitchChoice::On); // and NTSC off
        // Set after u but written before it: the letters come out sorted, whatever the order of
        // the calls.
        record.choices.SetChoice(u"i", SwitchChoice::On);
        record.choices.SetChoice(u"cc", SwitchChoice::Off);
        record.choices.SetGamma(2);
        // The path holds blanks and a second "path=", so it survives only because it is the last
        // field and is read to the end of the text.
        record.path = QStringLiteral("/home/player/roms/Game (E) path=x.smc");
        const QString text = FormatGameSwitchRecord(record);
        QCOMPARE(text, QStringLiteral("on=i,u off=cc,t gamma=2 path=/home/player/roms/Game (E) path=x.smc"));
        QCOMPARE(ParseGameSwitchRecord(text), record);

        QCOMPARE(FormatGameSwitchRecord({}), QString());
        GameSwitchRecord gammaOnly;
        // Gamma 0 is a choice of its own and differs from no gamma, which writes nothing.
        gammaOnly.choices.SetGamma(0);
        QCOMPARE(FormatGameSwitchRecord(gammaOnly), QStringLiteral("gamma=0"));
        QCOMPARE(ParseGameSwitchRecord(u"gamma=0"), gammaOnly);
    }

    // Damaged or foreign values: what can be read is kept, the rest passed
    // over. The expected record is given in the canonical format.
    void parseDamaged_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks only") << "   "
                                     << "";
        // Only the exact letter u is known here; zz, the capital U, the empty entry and -u are
        // dropped without spoiling the rest of the list.
        QTest::newRow("unknown and repeated letters") << "on=u,zz,U,,-u off=l"
                                                      << "on=u off=l";
        // The contradiction removes u alone; i from the same list stays.
        QTest::newRow("both on and off is neither") << "on=u,i off=u"
                                                    << "on=i";
        QTest::newRow("a pair both on is kept") << "on=h,l"
                                                << "on=h,l";
        // A bad field does not stop the reading: the on= after it still counts.
        QTest::newRow("gamma out of range") << "gamma=6 on=d"
                                            << "on=d";
        // 22 is refused whole, not cut down to its first digit.
        QTest::newRow("gamma not a digit") << "gamma=-1 gamma=22 gamma= gamma=x"
                                           << "";
        QTest::newRow("the first gamma counts") << "gamma=3 gamma=4"
                                                << "gamma=3";
        QTest::newRow("fields are lower case") << "ON=u Gamma=2 PATH=/x"
                                               << "";
        // A field's name ends at its first "=", so next=on=l is an unknown field called next and
        // its on=l is not taken.
        QTest::newRow("unknown fields") << "  future=1 on=u  next=on=l "
                                        << "on=u";
        QTest::newRow("the path runs to the end") << "path= /a b/on=l path=c "
                                                  << "path= /a b/on=l path=c ";
        QTest::newRow("a path field inside another is not one") << "xpath=/a on=u"
                                                                << "on=u";
        // Not even the on=u before the tab is kept.
        QTest::newRow("control characters") << QString("on=u\tpath=/a\nb\x01") << "";
        // 100000 entries of the same letter must shrink to one.
        QTest::newRow("a long list") << "on=" + QString("q,").repeated(100000) << "on=q";
    }
    void parseDamaged()
    {
        QFETCH(QString, data);
        QFETCH(QString, expected);
        const GameSwitchRecord record = ParseGameSwitchRecord(data);
        QCOMPARE(FormatGameSwitchRecord(record), expected);
        // Comparing the records as well catches a difference that the formatted text would not
        // show.
        QCOMPARE(ParseGameSwitchRecord(expected), record);
    }

    void loadTakesOurValuesOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a record") << "0012ABEF-262144"
                                  << "on=u" << true;
        QTest::newRow("lower-case name") << "0012abef-262144"
                                         << "on=u" << true;
        QTest::newRow("not an identity") << "Count"
                                         << "on=u" << false;
        // The number is the same, but a name must be spelled as the program writes it, apart from
        // the case of its hex digits.
        QTest::newRow("size with a leading zero") << "0012ABEF-0262144"
                                                  << "on=u" << false;
        // A path only serves to mark a ROM that has choices, so a record with nothing else is not
        // loaded.
        QTest::newRow("no choice in it") << "0012ABEF-262144"
                                         << "path=/roms/a.smc" << false;
    }
    void loadTakesOurValuesOnly()
    {
        QFETCH(QString, name);
        QFETCH(QString, data);
        QFETCH(bool, taken);
        GameSwitchStore store;
        QCOMPARE(store.Load(name, data), taken);
        QCOMPARE(store.Size(), taken ? 1 : 0);
        QCOMPARE(store.ChoicesOf(kPalGame), taken ? Pal() : GameSwitchChoices());
        QVERIFY(store.Changes().isEmpty()); // loading is nothing to write
    }

    void setAndChanges()
    {
        GameSwitchStore store;
        // A loaded record that is never touched below; it must not turn up in any of the lists of
        // changes.
        store.Load(kOtherGame.Text(), QStringLiteral("off=d path=/roms/other.smc"));

        store.Set(kPalGame, Pal(), QStringLiteral("/roms/pal.smc"));
        QCOMPARE(store.Find(kPalGame)->path, QStringLiteral("/roms/pal.smc"));
        QCOMPARE(store.Changes(), (QList<GameSwitchStore::Change>{{kPalGame.Text(), u"on=u path=/roms/pal.smc"_qs}}));
        // What is in the store now becomes the state that later changes are measured against.
        store.MarkSaved();
        store.Set(kPalGame, Pal(), QStringLiteral("/roms/pal.smc"));
        QVERIFY(store.Changes().isEmpty()); // the same again is no change

        // Nothing of its own any more: the value goes.
        store.Set(kPalGame, GameSwitchChoices(), QStringLiteral("/roms/pal.smc"));
        QVERIFY(!store.Find(kPalGame));
        // A change without text means that the stored value is to be deleted.
        QCOMPARE(store.Changes(), (QList<GameSwitchStore::Change>{{kPalGame.Text(), std::nullopt}}));
        QCOMPARE(store.ChoicesOf(kOtherGame).Choice(u"d"), SwitchChoice::Off);
    }

    // The Games window and the favourites dialog mark ROMs by path, without
    // reading them; the path follows the ROM as it is used.
    void markingByPath()
    {
        GameSwitchStore store;
        store.Load(kPalGame.Text(), QStringLiteral("on=u path=/roms/Game (E).smc"));
        QVERIFY(store.HasOwnSwitches(QStringLiteral("/roms/Game (E).smc")));
        // Paths are compared after tidying: "./" drops out and "sub/.." cancels itself, which
        // leaves /roms/Game (E).smc.
        QVERIFY(store.HasOwnSwitches(QStringLiteral("/roms/./sub/../Game (E).smc")));
        // Upper and lower case do count in a path.
        QVERIFY(!store.HasOwnSwitches(QStringLiteral("/roms/game (e).smc")));
        QVERIFY(!store.HasOwnSwitches(QString()));

        // Renamed: the image is found by its contents and the mark moves.
        store.NoteRomAt(QStringLiteral("/roms/renamed.smc"), kPalGame);
        QVERIFY(store.HasOwnSwitches(QStringLiteral("/roms/renamed.smc")));
        QVERIFY(!store.HasOwnSwitches(QStringLiteral("/roms/Game (E).smc")));
        // The choices are as before, but the path is part of the stored text, so the move must be
        // written.
        QCOMPARE(store.Changes().size(), 1);
        store.MarkSaved();
        store.NoteRomAt(QStringLiteral("/roms/renamed.smc"), kPalGame);
        QVERIFY(store.Changes().isEmpty());

        // Another image now at that path: the first record loses it, keeps
        // its choices.
        store.NoteRomAt(QStringLiteral("/roms/renamed.smc"), kOtherGame);
        // The other game has no choices yet, so its ROM at this path gets no mark either.
        QVERIFY(!store.HasOwnSwitches(QStringLiteral("/roms/renamed.smc")));
        QCOMPARE(store.ChoicesOf(kPalGame), Pal());
        QCOMPARE(store.Changes(), (QList<GameSwitchStore::Change>{{kPalGame.Text(), u"on=u"_qs}}));
        store.Set(kOtherGame, Pal(), QStringLiteral("/roms/renamed.smc"));
        QVERIFY(store.HasOwnSwitches(QStringLiteral("/roms/renamed.smc")));
        store.Set(kOtherGame, GameSwitchChoices(), QStringLiteral("/roms/renamed.smc"));
        QVERIFY(!store.HasOwnSwitches(QStringLiteral("/roms/renamed.smc")));
    }

    // Through the registry file: records are written and read back; values
    // that are not ours, or not readable, stay as they are stored.
    void registryRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("registry.reg");
        // Each of these is passed over for another reason: a name that is no identity, a number
        // where a string belongs, and a proper name whose text holds no choice.
        const QByteArray foreign = "\"Count\"=\"3\"\n"
                                   "\"0012ABEF-1\"=dword:00000001\n"
                                   "\"CAFE0001-1048576\"=\"garbage\"\n";
        WriteAll(path,
                 "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Lumarc\\GameSwitches]\n" + foreign
                     + "\"0012abef-262144\"=\"on=t path=/old.smc\"\n\n");
        RegistryFileStore registry(path);
        {
            TRegIniFile ini(registry, kKey);
            GameSwitchStore store = ReadGameSwitches(ini);
            // One of the four values; its name is in lower case and still finds the game.
            QCOMPARE(store.Size(), 1);
            QCOMPARE(store.ChoicesOf(kPalGame).Choice(u"t"), SwitchChoice::On);
            // The quotes and the backslash have to be escaped in the file and restored on reading.
            store.Set(kPalGame, Pal(), QStringLiteral("/roms/Game \"E\" \\ x.smc"));
            SaveGameSwitches(ini, store);
            QVERIFY(store.Changes().isEmpty());
        }
        const QByteArray saved = ReadAll(path);
        // Looked for as one run of bytes, so the foreign values must keep their order and spelling
        // too. On failure the whole file is printed.
        QVERIFY2(saved.contains(foreign), saved.constData());
        {
            TRegIniFile ini(registry, kKey);
            const GameSwitchStore store = ReadGameSwitches(ini);
            QCOMPARE(store.Size(), 1);
            // Equal to Pal() alone, so the old on=t was replaced and not merged.
            QCOMPARE(store.ChoicesOf(kPalGame), Pal());
            QVERIFY(store.HasOwnSwitches(QStringLiteral("/roms/Game \"E\" \\ x.smc")));
        }
    }
};

// Runs with a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TestGameSwitches)
#include "test_game_switches.moc"
