/*
 * Checks that emulator settings survive the trip between configuration lines and a settings
 * record, and that comma lists split and join as expected. Most tests fill a line list, load a
 * record from it, perhaps change a field, store the record back and compare the lines. The setting
 * table supplies the expected defaults and the number of lines. Loading comes before storing,
 * because a value outside its range is kept only as it was read. Each test builds its own list and
 * record, so none depends on another having run.
 */
#include "core/EmulatorSettings.h"
#include "core/LauncherUtils.h"

#include <QTest>

using namespace lumarc;

namespace {

using Lines = QList<QByteArray>;

// Each setting of the table as a file without it gets it: the key, " = "
// and its default, in table order.
Lines DefaultLines()
{
    // A text row with an empty default gives a line that ends in the space after the equals sign,
    // as "SaveDirectory = " does.
    Lines lines;
    for (const EmulatorSetting& row : EmulatorSettingTable())
        lines << QByteArray(row.key) + " = "
                + (row.kind == SettingKind::Number ? QByteArray::number(row.numberDefault)
                                                   : QByteArray(row.textDefault));
    return lines;
}

// Loads from a list of its own, so the caller's list is not touched. Tests that then store into
// their own list also show that storing works on a list other than the one loaded from.
EmulatorSettingsRecord Load(const Lines& lines)
{
    ConfigLineList list;
    list.Assign(lines);
    EmulatorSettingsRecord settings;
    LoadSettingsFromConfig(list, settings);
    return settings;
}

} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the rows for the
// slot of the same name without that ending.
class TestEmulatorSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileWithoutKeysGivesDefaultsAndAppendsAllInOrder()
    {
        ConfigLineList list;
        // Neither line belongs to a setting, so both must come through the store unchanged and
        // ahead of the appended ones.
        list.Assign({"; my settings", "Unmanaged = 5"});
        EmulatorSettingsRecord settings;
        settings.FrameSkip = 9; // every field is overwritten
        settings.SaveDirectory = "x";
        LoadSettingsFromConfig(list, settings);
        QCOMPARE(settings.AutoFrameSkip, 1);
        QCOMPARE(settings.Player1Device, 1);
        QCOMPARE(settings.Execute, 100);
        QCOMPARE(settings.VideoMode, 1);
        QCOMPARE(settings.SoundRate, 2);
        QCOMPARE(settings.FrameSkip, 0);
        QCOMPARE(settings.SaveDirectory, QByteArray());
        QCOMPARE(settings.GameDirectory, QByteArray("E:\\KAVRO"));
        QCOMPARE(settings.JoyMap, QByteArray(kDefaultJoyMap));
        StoreSettingsToConfig(settings, list);
        QCOMPARE(list.Lines(), (Lines{"; my settings", "Unmanaged = 5"} + DefaultLines()));
        // DefaultLines() is built from the table itself and would follow a wrong default there;
        // these literal lines pin the values down.
        QVERIFY(list.Lines().contains("ScanKey1 = 77, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81"));
        QVERIFY(list.Lines().contains("ScanKey2 = 51, 49, 50, 37, 29, 56, 45, 44, 32, 31, 33, 46"));
        QVERIFY(list.Lines().contains("JoyMap1 = 0, 0, 1, 3, 2, 4, 5, 6"));
        QVERIFY(list.Lines().contains("SaveDirectory = "));
    }

    void readValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("writtenBack");
        // A number past its range is kept as the file has it, its line untouched.
        QTest::newRow("past the range") << QByteArray("FrameSkip = 300") << QByteArray("FrameSkip = 300");
        // 256 is the first value that does not fit in 8 bits; a field narrowed to a byte would
        // hold 0 and lose it.
        QTest::newRow("past 8 bits") << QByteArray("Execute = 256") << QByteArray("Execute = 256");
        // With the value out of range even the key's case and the missing spaces stay, whereas
        // "stereo=1" below is rewritten with the table's spelling.
        QTest::newRow("negative") << QByteArray("frameskip=-1") << QByteArray("frameskip=-1");
        // The dollar sign marks hexadecimal: $1FF is 511, and its line must not turn into decimal.
        QTest::newRow("hex") << QByteArray("FrameSkip = $1FF") << QByteArray("FrameSkip = $1FF");
        QTest::newRow("past the last item")
            << QByteArray("VideoMode = $FFFFFFFF") << QByteArray("VideoMode = $FFFFFFFF");
        QTest::newRow("out-of-range on/off") << QByteArray("stereo=2") << QByteArray("stereo=2");
        // One within its range is written as Lumarc writes it.
        QTest::newRow("hex in the range") << QByteArray("FrameSkip = $9") << QByteArray("FrameSkip = 9");
        QTest::newRow("on/off respaced") << QByteArray("stereo=1") << QByteArray("Stereo = 1");
        // Text that is no number falls back to the default, 100 for Execute, and the line is
        // replaced with it.
        QTest::newRow("not a number") << QByteArray("Execute = fast") << QByteArray("Execute = 100");
        QTest::newRow("directory upper-cased")
            << QByteArray("GameDirectory = d:\\roms") << QByteArray("GameDirectory = D:\\ROMS");
        QTest::newRow("empty directory") << QByteArray("SaveDirectory =") << QByteArray("SaveDirectory = ");
        QTest::newRow("list respaced is kept as read") << QByteArray("ScanKey2 = 1,2") << QByteArray("ScanKey2 = 1,2");
    }

    // A line read and written back stays in place with its value as read.
    void readValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, writtenBack);
        ConfigLineList list;
        list.Assign({"; head", line, "; tail"});
        EmulatorSettingsRecord settings;
        LoadSettingsFromConfig(list, settings);
        StoreSettingsToConfig(settings, list);
        // The tested line already holds one setting, so the store appends one line fewer than the
        // table has rows. A key missed because of its case, such as "frameskip", would be appended
        // a second time and make the count one too high.
        QCOMPARE(list.Count(), 3 + qsizetype(EmulatorSettingTable().size()) - 1);
        QCOMPARE(list.Lines().mid(0, 3), (Lines{"; head", writtenBack, "; tail"}));
    }

    // A value held as read is written once it is set within its range.
    void keptValueWrittenOnceSet()
    {
        ConfigLineList list;
        list.Assign({"Stereo = 2", "Execute = 256"});
        EmulatorSettingsRecord settings = Load(list.Lines());
        QCOMPARE(settings.Stereo, 2);
        QCOMPARE(settings.Execute, 256);
        settings.Stereo = 1;
        StoreSettingsToConfig(settings, list);
        // Only Stereo changed, so Execute keeps its line although 256 is still out of range.
        QCOMPARE(list.Lines().mid(0, 2), (Lines{"Stereo = 1", "Execute = 256"}));
    }

    // Every number's default lies in its range, and each range holds the
    // values its control shows.
    void rangesHoldTheDefaults()
    {
        for (const EmulatorSetting& row : EmulatorSettingTable()) {
            if (row.kind != SettingKind::Number)
                continue;
            // The key is passed as the message so that a failure names its row.
            QVERIFY2(row.least <= row.most && row.InRange(row.numberDefault), row.key);
            QVERIFY2(row.InRange(0), row.key); // a record never loaded writes what it holds
        }
    }

    void soundRateBeforeSoundIsNotMistaken()
    {
        ConfigLineList list;
        // "Sound" is the beginning of "SoundRate", and the longer key stands first, so a search by
        // prefix alone would read 3 for Sound.
        list.Assign({"SoundRate = 3", "Sound = 1"});
        EmulatorSettingsRecord settings = Load(list.Lines());
        QCOMPARE(settings.SoundRate, 3);
        QCOMPARE(settings.Sound, 1);
        settings.Sound = 0;
        settings.SoundRate = 1;
        StoreSettingsToConfig(settings, list);
        QCOMPARE(list.Lines().mid(0, 2), (Lines{"SoundRate = 1", "Sound = 0"}));
        QCOMPARE(list.Lines().count("Sound = 0"), 1);

        // Only the longer key present: "Sound" is appended, SoundRate stays.
        list.Assign({"SoundRate = 3"});
        settings = Load(list.Lines());
        QCOMPARE(settings.Sound, 0);
        StoreSettingsToConfig(settings, list);
        QCOMPARE(list.Lines().first(), QByteArray("SoundRate = 3"));
        QVERIFY(list.Lines().contains("Sound = 0"));
    }

    void joyMapReadAndWrittenUnderOneKey()
    {
        ConfigLineList list;
        // The JoyMap2 line comes first with other values, so reading the wrong key would show; it
        // must also stay as it is after the store.
        list.Assign({"JoyMap2 = 9, 9, 9, 9, 9, 9, 9, 9", "JoyMap1 = 1, 2,3, 4, 5, 6, 7, 8"});
        EmulatorSettingsRecord settings = Load(list.Lines());
        QCOMPARE(settings.JoyMap, QByteArray("1, 2,3, 4, 5, 6, 7, 8"));
        settings.JoyMap = "0, 0, 0, 0, 0, 0, 0, 1";
        StoreSettingsToConfig(settings, list);
        QCOMPARE(list.Lines().mid(0, 2),
                 (Lines{"JoyMap2 = 9, 9, 9, 9, 9, 9, 9, 9", "JoyMap1 = 0, 0, 0, 0, 0, 0, 0, 1"}));
        QCOMPARE(Load(list.Lines()).JoyMap, QByteArray("0, 0, 0, 0, 0, 0, 0, 1"));
    }

    // The run's state: its settings go to and from its own lines, and a new
    // run starts with the settings of a record never loaded.
    void runStateRoundTrip()
    {
        LauncherUtils state;
        state.ConfigLines.Assign({"Execute = 80"});
        LoadSettingsFromConfig(state.ConfigLines, state.EmulatorSettings);
        QCOMPARE(state.EmulatorSettings.Execute, 80);
        state.EmulatorSettings.Execute = 120;
        StoreSettingsToConfig(state.EmulatorSettings, state.ConfigLines);
        QCOMPARE(state.ConfigLines.Lines().first(), QByteArray("Execute = 120"));
        // Replacing the whole state resets the record to 0 for Execute, not to the table's 100:
        // the table's defaults arrive only by loading.
        state = LauncherUtils();
        QCOMPARE(state.EmulatorSettings, EmulatorSettingsRecord());
        QCOMPARE(state.EmulatorSettings.Execute, 0);
    }

    void splitCommaList_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Lines>("items");
        QTest::newRow("empty") << QByteArray() << Lines{};
        QTest::newRow("one") << QByteArray("5") << Lines{"5"};
        // Blank text differs from empty text: it gives one item, trimmed to nothing, while empty
        // text gives no items.
        QTest::newRow("blank only") << QByteArray(" ") << Lines{""};
        QTest::newRow("trimmed") << QByteArray("77,75 , 80") << Lines{"77", "75", "80"};
        QTest::newRow("empty middle") << QByteArray("1,,2") << Lines{"1", "", "2"};
        QTest::newRow("trailing comma") << QByteArray("1,") << Lines{"1", ""};
        QTest::newRow("comma alone") << QByteArray(",") << Lines{"", ""};
    }

    void splitCommaList()
    {
        QFETCH(QByteArray, text);
        QFETCH(Lines, items);
        QCOMPARE(SplitCommaList(text), items);
    }

    void joinCommaList()
    {
        QCOMPARE(JoinCommaList({}), QByteArray());
        QCOMPARE(JoinCommaList({"77"}), QByteArray("77"));
        // Joining puts a comma and a space between items and trims nothing, so " 80" ends up
        // behind two spaces.
        QCOMPARE(JoinCommaList({"77", "", " 80"}), QByteArray("77, ,  80"));
    }
};

// No application object is created, so tests added here cannot rely on widgets or an event loop.
QTEST_APPLESS_MAIN(TestEmulatorSettings)
#include "test_emulator_settings.moc"
