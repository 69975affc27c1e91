// What Apply says it will change: the lines that differ between the file and
// the lines it writes, and the details text that shows them.
#include "core/ConfigChanges.h"
#include "core/EmulatorSettings.h"
#include "support/Files.h"

#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

// CompareConfigFile takes the raw bytes of a file, so it can also notice line ends that will
// change; CompareConfigLines takes two lists. Both results go through ConfigChangesText, whose
// exact wording the tests pin down. VisibleLineText, which makes one line printable, is also
// tested by itself.
class ConfigChangesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A file and one value written into its lines: the details shown.
    void details_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("details");

        QTest::newRow("changed value") << QByteArray("; video\r\nVideoMode = 2\r\nSound = 1\r\n")
                                       << QByteArray("VideoMode") << QByteArray("5")
                                       << "Changed lines:\nLine 2\n  old: VideoMode = 2\n  new: VideoMode = 5";
        QTest::newRow("appended key") << QByteArray("VideoMode = 2\r\n") << QByteArray("FrameSkip") << QByteArray("0")
                                      << "Appended lines:\nLine 2: FrameSkip = 0";
        // The line written, "VideoMode = 5", has the same bytes as the line held, so it is not
        // listed as a change.
        QTest::newRow("no change") << QByteArray("Sound = 1\r\nVideoMode = 5\r\n") << QByteArray("VideoMode")
                                   << QByteArray("5") << "no line changes";
        QTest::newRow("empty file, appended")
            << QByteArray() << QByteArray("Sound") << QByteArray("1") << "Appended lines:\nLine 1: Sound = 1";
        // The lines stay; the bytes of their ends do not.
        QTest::newRow("LF ends") << QByteArray("VideoMode = 5\nSound = 1\n") << QByteArray("VideoMode")
                                 << QByteArray("5") << "no line changes\n\nEvery line end is written as CR LF.";
        // The file holds no bare CR or LF, but its last line gains an end when written, and that
        // alone brings the remark on line ends.
        QTest::newRow("no end on the last line")
            << QByteArray("VideoMode = 2") << QByteArray("VideoMode") << QByteArray("3")
            << "Changed lines:\nLine 1\n  old: VideoMode = 2\n  new: VideoMode = 3\n\nEvery line end is written as CR "
               "LF.";
        // Bytes of another character set, a NUL, a backslash: each visible.
        QTest::newRow("bytes that are no text")
            << QByteArray("SaveDirectory = C:\\Caf\xE9\0x\r\n", 27) << QByteArray("SaveDirectory")
            << QByteArray("C:\\Caf\xC3\xA9")
            << "Changed lines:\nLine 1\n  old: SaveDirectory = C:\\\\Caf\\xE9\\x00x\n"
               "  new: SaveDirectory = C:\\\\Caf\u00e9";

        // The pads' lists: their changes by player and button above the
        // lines themselves.
        const QString keys1 = kDefaultScanKey1;
        // Of the twelve items, the fifth, sixth and ninth differ from those below: 29 becomes 32,
        // 56 becomes 76 and 32 becomes 1. Code 32 moves from A to START, so the comparison must go
        // by position, not by the set of keys.
        const QString keys2 = "ScanKey2 = 51, 49, 50, 37, 29, 56, 45, 44, 32, 31, 33, 46";
        const QString taken2 = "51, 49, 50, 37, 32, 76, 45, 44, 1, 31, 33, 46";
        QTest::newRow("player 2's keys") << (keys2 + "\r\n").toLatin1() << QByteArray("ScanKey2") << taken2.toLatin1()
                                         << "Changed lines:\nLine 1\n"
                                            "  Player 2: START CTRL -> D, SELECT ALT -> KEY5, A D -> ESC\n"
                                            "  old: "
                + keys2 + "\n  new: ScanKey2 = " + taken2;
        // The same keys written otherwise are no change of keys.
        QTest::newRow("player 1's keys respaced, one in hexadecimal")
            << QByteArray("scankey1=77,75,80,72,28,54,79,83,71,82,73,$51\r\n") << QByteArray("ScanKey1")
            << keys1.toLatin1()
            << "Changed lines:\nLine 1\n  old: scankey1=77,75,80,72,28,54,79,83,71,82,73,$51\n  new: ScanKey1 = "
                + keys1;
        // The list has eleven items, the first unreadable. An item that is no number is quoted as
        // it stands, and the absent twelfth shows as (none), so both still give a change for their
        // button.
        QTest::newRow("an item that is no number, one missing")
            << QByteArray("ScanKey1 = ?, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73\r\n") << QByteArray("ScanKey1")
            << keys1.toLatin1()
            << "Changed lines:\nLine 1\n  Player 1: Right \"?\" -> RIGHT, R (none) -> PGDN\n"
               "  old: ScanKey1 = ?, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73\n  new: ScanKey1 = "
                + keys1;
        // Only the first and third entries differ, so two buttons are named. The new map holds 3
        // twice, and the fourth entry, which keeps its 3, is not reported.
        QTest::newRow("joystick map") << "JoyMap1 = " + QByteArray(kDefaultJoyMap) + "\r\n"
                                      << QByteArray(kJoyMapKey) << QByteArray("3, 0, 12, 3, 2, 4, 5, 6")
                                      << "Changed lines:\nLine 1\n"
                                         "  Joystick: START None -> Button #3, Y Button #1 -> Button #12\n"
                                         "  old: JoyMap1 = "
                + QString(kDefaultJoyMap) + "\n  new: JoyMap1 = 3, 0, 12, 3, 2, 4, 5, 6";
        // A list the file lacked was read as its default.
        QTest::newRow("appended keys") << QByteArray() << QByteArray("ScanKey1")
                                       << QByteArray("32, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81")
                                       << "Appended lines:\nPlayer 1: Right RIGHT -> D (from the defaults)\n"
                                          "Line 1: ScanKey1 = 32, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81";
        // The list is new to the file but equals the default it was read as, so the line is shown
        // without a change for the player.
        QTest::newRow("appended default keys") << QByteArray() << QByteArray("ScanKey2") << QByteArray(kDefaultScanKey2)
                                               << "Appended lines:\nLine 1: ScanKey2 = " + QString(kDefaultScanKey2);
    }
    void details()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QString, details);
        // The list starts from the same bytes that are compared later, so the differences come
        // from SetValue and from the line ends that writing makes uniform.
        ConfigLineList after;
        after.SetText(file);
        after.SetValue(key, value);
        QCOMPARE(ConfigChangesText(CompareConfigFile(file, after)), details);
    }

    // The settings written into the demonstration file: its comments and
    // unmanaged keys stay, the managed keys it holds keep their values, and
    // those it lacks are appended after its last line.
    void demoFileGetsTheKeysItLacks()
    {
        const QByteArray file = ReadAll(qEnvironmentVariable("LUMARC_SOURCE_DIR") + "/examples/kavro/KAVRO.CFG");
        ConfigLineList lines;
        lines.SetText(file);
        // Counted before the settings are stored, because storing appends the missing keys and
        // they would then be found.
        qsizetype lacking = 0;
        for (const EmulatorSetting& row : EmulatorSettingTable())
            lacking += lines.FindKey(row.key) < 0 ? 1 : 0;
        // If the demonstration file held every key, nothing would be appended and the checks below
        // would prove nothing.
        QVERIFY(lacking > 0);
        EmulatorSettingsRecord settings;
        // Loading first puts the file's own values into the record, so storing them writes back
        // the lines that are there instead of changing them to other values.
        LoadSettingsFromConfig(lines, settings);
        StoreSettingsToConfig(settings, lines);

        const ConfigChanges changes = CompareConfigFile(file, lines);
        // This holds only while the demonstration file has CR LF after every line, its last one
        // included.
        QVERIFY(!changes.lineEndsChange);
        // One change for each missing key also means that no existing line was rewritten with
        // other spacing or another value.
        QCOMPARE(changes.lines.size(), lacking);
        ConfigLineList before;
        before.SetText(file);
        for (qsizetype i = 0; i < changes.lines.size(); ++i) {
            const ConfigLineChange& change = changes.lines.at(i);
            QCOMPARE(change.kind, ConfigLineChange::Appended);
            // The line in a change is an index from 0, so the first appended one equals the old
            // line count; the text below shows it as that count plus 1.
            QCOMPARE(change.line, before.Count() + i);
        }
        const QString text = ConfigChangesText(changes);
        QVERIFY2(text.startsWith("Appended lines:\nLine " + QString::number(before.Count() + 1) + ": "),
                 qPrintable(text));
        // The heading ends with a line feed, so the first appended line is counted here like those
        // after it.
        QCOMPARE(text.count(QLatin1String("\nLine ")), lacking);
    }

    // A long list shows its first changes and counts the rest; a long line
    // is cut and says how much is left out.
    void longListsAreCut()
    {
        // The list before stays empty, so the 100 lines of the other count as appended.
        ConfigLineList before;
        ConfigLineList after;
        for (int i = 0; i < 100; ++i)
            after.Append("Key" + QByteArray::number(i) + " = 1");
        const QStringList shown = ConfigChangesText(CompareConfigLines(before, after)).split('\n');
        QCOMPARE(shown.size(), 1 + kMaxShownChanges + 2);
        QCOMPARE(shown.at(kMaxShownChanges), QString("Line 40: Key39 = 1"));
        QCOMPARE(shown.last(), QString("... and 60 more line changes."));

        // The limit counts bytes of the line: 250 - 200 leaves 50. A line of exactly 200 bytes,
        // checked next, is not cut.
        QCOMPARE(VisibleLineText(QByteArray(250, 'a'), 200), QString(200, 'a') + " ... (50 more bytes)");
        QCOMPARE(VisibleLineText(QByteArray(200, 'a'), 200), QString(200, 'a'));
    }

    // Only valid, shortest UTF-8 is read as characters; every other byte,
    // and control characters, show as \xNN.
    void visibleText_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("shown");
        // A tab is the control character that stays as it is.
        QTest::newRow("plain with a tab") << QByteArray("Key\t= 1") << "Key\t= 1";
        QTest::newRow("two, three, four bytes") << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE")
                                                << QString::fromUtf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE");
        // These two bytes would decode to 0x2F, which has a form of one byte, so they are shown as
        // bytes.
        QTest::newRow("longer form of /") << QByteArray("\xC0\xAF") << "\\xC0\\xAF";
        // The three bytes would give U+D800, half of a surrogate pair and no character by itself.
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << "\\xED\\xA0\\x80";
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << "\\xF4\\x90\\x80\\x80";
        // E2 announces three bytes and two are there; the reader must stop at the end of the line
        // and show both as bytes.
        QTest::newRow("cut at the end") << QByteArray("a\xE2\x82") << "a\\xE2\\x82";
        // C2 85 is valid UTF-8 for U+0085, but that is a control character, so both its bytes are
        // shown in hexadecimal. The printable "[0m" behind the escape byte stays.
        QTest::newRow("controls") << QByteArray("\x1B[0m\x7F\xC2\x85") << "\\x1B[0m\\x7F\\xC2\\x85";
        // Doubling the backslash keeps these four typed characters apart from the single byte E9,
        // which shows as \xE9.
        QTest::newRow("backslash x") << QByteArray("\\xE9") << "\\\\xE9";
    }
    void visibleText()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, shown);
        QCOMPARE(VisibleLineText(line), shown);
    }
};

QTEST_GUILESS_MAIN(ConfigChangesTest)
#include "test_config_changes.moc"
