/*
 * Checks how the two players' twelve-slot key rows and the joystick slots are read from their
 * settings, changed by key presses and written back. The key tests start from the default rows or
 * fresh slots, change them through AssignKey or LoadRow, and compare whole rows, the reported
 * changes and the text the dialog shows. The joystick tests replay short scripts against one entry
 * object, because the number being typed lives in it between calls. Most cases are table rows: a
 * _data function fills the columns and the function of the same name fetches them by column name,
 * so both must agree on names and types.
 */
#include "core/EmulatorSettings.h"
#include "core/JoyMap.h"
#include "core/ScanCodes.h"

#include <QTest>

#include <algorithm>

using namespace lumarc;

namespace {

using Row = QList<quint16>;

// Copies the fixed array of one player (0 or 1) into a list, so that a single QCOMPARE checks all
// twelve slots and their order.
Row RowOf(const ScanKeySlots& slots, int player)
{
    return Row(std::begin(slots.ScanKeys[player]), std::end(slots.ScanKeys[player]));
}

// Player and ActiveSlot are left as a fresh object has them, which is player 0 and slot 0;
// assignKey relies on that when it calls AssignKey without choosing a slot.
ScanKeySlots Defaults()
{
    ScanKeySlots slots;
    slots.LoadRow(0, kDefaultScanKey1);
    slots.LoadRow(1, kDefaultScanKey2);
    return slots;
}

// "0.4:28>1": player 1's START went from 28 to 1.
QStringList ChangeTexts(const QList<ScanSlotChange>& changes)
{
    QStringList texts;
    // The order of the report is kept, so comparing these texts also fixes that order: by player,
    // then by slot, not the pressed slot first. Giving 28 to player 2's slot 4 must read
    // "0.4:28>29", then "1.4:29>28".
    for (const ScanSlotChange& c : changes)
        texts << QStringLiteral("%1.%2:%3>%4").arg(c.player).arg(c.slot).arg(c.before).arg(c.after);
    return texts;
}

// One key given to one slot of the dialog's row.
struct Step {
    int slot;
    // An int, narrowed to quint16 where it is handed to AssignKey; 0 is used for a pressed key
    // that has no scan code.
    int code;
};

} // namespace

// Stands at global scope, as the macro requires, and ahead of the class whose data functions use
// these types as columns.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(QList<Step>)

class TestScanCodes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void names()
    {
        QCOMPARE(ScanCodeNames[0], nullptr);
        // The blank name of code 78 passes too, since its two blanks count as characters; an empty
        // name would not.
        for (int code = 1; code <= 83; ++code) {
            const QByteArray name(ScanCodeNames[code]);
            QVERIFY2(name.size() >= 1 && name.size() <= 7, name.constData());
        }
        QCOMPARE(ScanCodeNames[1], "ESC");
        QCOMPARE(ScanCodeNames[14], "BACKSPC");
        QCOMPARE(ScanCodeNames[42], "LSHFT");
        QCOMPARE(ScanCodeNames[43], "\\");
        QCOMPARE(ScanCodeNames[54], "RSHIFT");
        QCOMPARE(ScanCodeNames[76], "KEY5");
        QCOMPARE(ScanCodeNames[83], "DEL");
        // The defaults agree with the default settings.
        QCOMPARE(RowOf(Defaults(), 0), Row(std::begin(DefaultScanKeys[0]), std::end(DefaultScanKeys[0])));
        QCOMPARE(RowOf(Defaults(), 1), Row(std::begin(DefaultScanKeys[1]), std::end(DefaultScanKeys[1])));
    }

    // The text is the code, one blank and the name, so the blank name of 78 gives three blanks in
    // a row. Codes without a name, 0 and those from 84 up, show "?" instead.
    void slotText_data()
    {
        QTest::addColumn<quint16>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("named") << quint16(77) << "77 RIGHT";
        QTest::newRow("dash 12") << quint16(12) << "12 -";
        QTest::newRow("dash 74") << quint16(74) << "74 -";
        QTest::newRow("two blanks") << quint16(78) << "78   ";
        QTest::newRow("zero") << quint16(0) << "0 ?";
        QTest::newRow("above table") << quint16(84) << "84 ?";
        QTest::newRow("large") << quint16(65535) << "65535 ?";
    }

    void slotText()
    {
        QFETCH(quint16, code);
        QFETCH(QString, text);
        QCOMPARE(ScanSlotText(code), text);
    }

    void assignKey()
    {
        ScanKeySlots slots = Defaults();
        // The key the slot already holds: nothing changes.
        slots.AssignKey(77);
        QCOMPARE(slots.ScanKeys[0][0], 77);
        // Two slots of the row exchange their keys.
        slots.AssignKey(80);
        // Slot 0 held 77 and slot 2 held 80 before the call, so 80 moves to slot 0 and 77 takes
        // its place in slot 2.
        QCOMPARE(slots.ScanKeys[0][0], 80);
        QCOMPARE(slots.ScanKeys[0][2], 77);
        // Every slot that held the key receives the old one.
        slots = Defaults();
        slots.ScanKeys[0][3] = 44;
        slots.ScanKeys[0][7] = 44;
        slots.AssignKey(44);
        QCOMPARE(slots.ScanKeys[0][0], 44);
        QCOMPARE(slots.ScanKeys[0][3], 77);
        QCOMPARE(slots.ScanKeys[0][7], 77);
        QCOMPARE(slots.ScanKeys[1][7], 77); // player 2's Y held 44 as well
        // A key no slot held: the old key stands nowhere.
        slots = Defaults();
        // Slot 11 of player 2 holds 46 by default and no slot of either row holds 57, so there is
        // nowhere for 46 to go and player 1's row must stay as it was.
        slots.Player = 1;
        slots.ActiveSlot = 11;
        slots.AssignKey(57);
        QCOMPARE(slots.ScanKeys[1][11], 57);
        QCOMPARE(RowOf(slots, 0), RowOf(Defaults(), 0));
        QVERIFY(!RowOf(slots, 1).contains(46));
    }

    // Assignments across both players, each after some keys given before
    // it, and what the last one reports: the slots it changed and the line
    // the dialog shows.
    void assignmentReport_data()
    {
        QTest::addColumn<int>("player");         // the dialog's row
        QTest::addColumn<QByteArray>("stored");  // the row's list, when not the default
        QTest::addColumn<QList<Step>>("before"); // given first
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("keyName"); // the dialog's name of the pressed key
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("message");

        // A typed empty list, since bare braces would not tell the stream operator which column
        // type is meant.
        const QList<Step> none;
        QTest::newRow("the other player's key")
            << 0 << QByteArray() << none << Step{0, 32} << QString() << QStringList{"0.0:77>32", "1.8:32>77"}
            << "D was Player 2's A; Player 2's A is now RIGHT";
        QTest::newRow("the same key again, to another slot of the row")
            << 0 << QByteArray() << QList<Step>{{0, 32}} << Step{1, 32} << QString()
            << QStringList{"0.0:32>75", "0.1:75>32"} << "D was Right; Right is now LEFT";
        QTest::newRow("a key no slot holds") << 0 << QByteArray() << none << Step{4, 1} << QString()
                                             << QStringList{"0.4:28>1"} << "START is now ESC in place of ENTER";
        // The Right arrow, Esc, keypad Enter on START after D on Right: ENTER
        // went to player 2's A with the Right arrow, and ESC follows it.
        QTest::newRow("keypad Enter after Esc")
            << 0 << QByteArray() << QList<Step>{{0, 32}, {4, 77}, {4, 1}} << Step{4, 28} << QString()
            << QStringList{"0.4:1>28", "1.8:28>1"} << "ENTER was Player 2's A; Player 2's A is now ESC";
        QTest::newRow("player 2's dialog takes from player 1")
            << 1 << QByteArray() << none << Step{4, 28} << QString() << QStringList{"0.4:28>29", "1.4:29>28"}
            << "ENTER was Player 1's START; Player 1's START is now CTRL";
        // A list edited by hand holds Z on Up and Y; player 2 has it on Y.
        QTest::newRow("a key on several slots")
            << 0 << QByteArray("77, 75, 80, 44, 28, 54, 79, 44, 71, 82, 73, 81") << none << Step{0, 44} << QString()
            << QStringList{"0.0:77>44", "0.3:44>77", "0.7:44>77", "1.7:44>77"}
            << "Z was Up, Y and Player 2's Y; they are now RIGHT";
        QTest::newRow("a punctuation key")
            << 0 << QByteArray() << none << Step{2, 51} << QString() << QStringList{"0.2:80>51", "1.0:51>80"}
            << "\",\" was Player 2's Right; Player 2's Right is now DOWN";
        // 0 cannot be assigned by a key press, yet it is passed on like any other old value:
        // player 2's A gives up 32 and receives 0. Having no name, it is worded as "code 0".
        QTest::newRow("a slot that held no key")
            << 0 << QByteArray("0, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81") << none << Step{0, 32} << QString()
            << QStringList{"0.0:0>32", "1.8:32>0"} << "D was Player 2's A; Player 2's A is now code 0";
        // An empty list of changes alone does not tell this case from a refused key, so the
        // message has to differ.
        QTest::newRow("the key the slot holds")
            << 1 << QByteArray() << none << Step{8, 32} << QString() << QStringList() << "A is D already";
        QTest::newRow("F11") << 0 << QByteArray() << none << Step{0, 87} << QString() << QStringList()
                             << "F11 cannot be assigned: the emulator knows no scan code for it";
        QTest::newRow("a key without a code, named by the dialog")
            << 0 << QByteArray() << none << Step{0, 0} << "Menu" << QStringList()
            << "Menu cannot be assigned: the emulator knows no scan code for it";
        QTest::newRow("a key without a code or a name")
            << 1 << QByteArray() << none << Step{0, 0} << QString() << QStringList()
            << "This key cannot be assigned: the emulator knows no scan code for it";
    }

    void assignmentReport()
    {
        QFETCH(int, player);
        QFETCH(QByteArray, stored);
        QFETCH(QList<Step>, before);
        QFETCH(Step, step);
        QFETCH(QString, keyName);
        QFETCH(QStringList, changes);
        QFETCH(QString, message);

        ScanKeySlots slots = Defaults();
        // Replaces one player's row only; the other keeps its defaults, which is why Z is also
        // found on player 2's Y in the case with several slots.
        if (!stored.isEmpty())
            slots.LoadRow(player, stored);
        slots.Player = player;
        // These go through AssignKey as well, so their exchanges pile up. In the keypad Enter case
        // player 2's A goes from 32 to 77, then to 28, and the ESC step leaves it alone because no
        // slot held 1.
        for (const Step& s : before) {
            slots.ActiveSlot = s.slot;
            slots.AssignKey(quint16(s.code));
        }
        // Taken after the earlier keys, so that the comparison below sees what the last assignment
        // did and nothing before it.
        const ScanKeySlots was = slots;
        slots.ActiveSlot = step.slot;
        const ScanKeyAssignment done = slots.AssignKey(quint16(step.code));
        QCOMPARE(ChangeTexts(done.changes), changes);
        QCOMPARE(AssignmentText(done, keyName), message);
        // The report holds every slot that changed, and only those.
        for (int p = 0; p < 2; ++p) {
            for (int slot = 0; slot < kScanSlots; ++slot) {
                const bool reported =
                    std::any_of(done.changes.begin(), done.changes.end(),
                                [&](const ScanSlotChange& c) { return c.player == p && c.slot == slot; });
                // Works both ways: a changed slot that is not reported fails, and so does a
                // reported slot whose value is still the same.
                QCOMPARE(reported, was.ScanKeys[p][slot] != slots.ScanKeys[p][slot]);
            }
        }
    }

    // The word used for a key inside a sentence. Digits and punctuation are quoted so that they
    // stand out from the text; "-" is the name of both 12 and 74, so the code is added to tell
    // them apart; a blank or missing name falls back to the code.
    void keyWords_data()
    {
        QTest::addColumn<quint16>("code");
        QTest::addColumn<QString>("word");
        QTest::newRow("letter") << quint16(32) << "D";
        QTest::newRow("word") << quint16(42) << "LSHFT";
        QTest::newRow("digit") << quint16(8) << "\"7\"";
        QTest::newRow("backslash") << quint16(43) << "\"\\\"";
        QTest::newRow("dash 12") << quint16(12) << "\"-\" (12)";
        QTest::newRow("dash 74") << quint16(74) << "\"-\" (74)";
        QTest::newRow("blank name") << quint16(78) << "code 78";
        QTest::newRow("no key") << quint16(0) << "code 0";
        QTest::newRow("beyond the table") << quint16(200) << "code 200";
    }

    void keyWords()
    {
        QFETCH(quint16, code);
        QFETCH(QString, word);
        QCOMPARE(ScanKeyWord(code), word);
    }

    void assignKeyIgnoresCodesOutsideTable_data()
    {
        QTest::addColumn<quint16>("code");
        QTest::newRow("0") << quint16(0);
        QTest::newRow("84") << quint16(84);
        QTest::newRow("F11") << quint16(87);
        QTest::newRow("F12") << quint16(88);
    }

    void assignKeyIgnoresCodesOutsideTable()
    {
        QFETCH(quint16, code);
        ScanKeySlots slots = Defaults();
        // Were the code let through, the exchange would show in both rows: for 84, player 1's slot
        // 0 would become 84 and this slot would become 77.
        slots.ScanKeys[1][4] = code; // even where a slot holds that code
        ScanKeySlots before = slots;
        slots.AssignKey(code);
        QCOMPARE(RowOf(slots, 0), RowOf(before, 0));
        QCOMPARE(RowOf(slots, 1), RowOf(before, 1));
    }

    void loadRow_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<Row>("row");
        QTest::newRow("no blanks") << QByteArray("1,2,3,4,5,6,7,8,9,10,11,12")
                                   << Row{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        // An item that is no number takes the default of its own position, here 80 for the third,
        // and the items after it are still read.
        QTest::newRow("not a number") << QByteArray("77, 75, X, 72, 28, 54, 79, 83, 71, 82, 73, 81")
                                      << Row{77, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81};
        // Numbers are cut to 16 bits rather than refused: 65537 - 65536 = 1, and -1 becomes 65535.
        // "$50" is hexadecimal for 80, and a 0 that is written out stays 0 instead of taking the
        // default 72.
        QTest::newRow("low 16 bits, hex") << QByteArray("65537, -1, $50, 0, 28, 54, 79, 83, 71, 82, 73, 81")
                                          << Row{1, 65535, 80, 0, 28, 54, 79, 83, 71, 82, 73, 81};
        QTest::newRow("short list") << QByteArray("1, 2") << Row{1, 2, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81};
        QTest::newRow("empty") << QByteArray() << Row{77, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81};
        QTest::newRow("long list") << QByteArray("1,2,3,4,5,6,7,8,9,10,11,12,13,14")
                                   << Row{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    }

    void loadRow()
    {
        QFETCH(QByteArray, setting);
        QFETCH(Row, row);
        ScanKeySlots slots;
        slots.LoadRow(0, setting);
        QCOMPARE(RowOf(slots, 0), row);
        // The other player's row is still all zeros, so loading one row does not touch it.
        QCOMPARE(RowOf(slots, 1), Row(12, 0));
    }

    void storeRow_data()
    {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QByteArray>("stored");
        const QByteArray row("1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
        QTest::newRow("twelve") << QByteArray("77,75,80,72,28,54,79,83,71,82,73,81") << row;
        QTest::newRow("short") << QByteArray("9") << row;
        QTest::newRow("empty") << QByteArray() << row;
        // The first twelve items are replaced whatever they held; later ones are kept, even when
        // they are not numbers, with their blanks evened out: "13 , x" becomes "13, x".
        QTest::newRow("extra items kept") << QByteArray("0,0,0,0,0,0,0,0,0,0,0,0,13 , x") << row + ", 13, x";
    }

    void storeRow()
    {
        QFETCH(QByteArray, original);
        QFETCH(QByteArray, stored);
        ScanKeySlots slots;
        for (int slot = 0; slot < kScanSlots; ++slot)
            slots.ScanKeys[1][slot] = quint16(slot + 1);
        QCOMPARE(slots.StoreRow(1, original), stored);
    }

    // The list is filled up to eight items from the default map by position, so "7, 7" goes on
    // with the default's third item, 1. Longer lists are not cut.
    void joyMapItems_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QByteArrayList>("items");
        QTest::newRow("default") << QByteArray(kDefaultJoyMap)
                                 << QByteArrayList{"0", "0", "1", "3", "2", "4", "5", "6"};
        QTest::newRow("respaced") << QByteArray("9,8 ,7,6,5,4,3,2")
                                  << QByteArrayList{"9", "8", "7", "6", "5", "4", "3", "2"};
        QTest::newRow("short padded") << QByteArray("7, 7") << QByteArrayList{"7", "7", "1", "3", "2", "4", "5", "6"};
        QTest::newRow("empty") << QByteArray() << QByteArrayList{"0", "0", "1", "3", "2", "4", "5", "6"};
        QTest::newRow("long kept") << QByteArray("1,2,3,4,5,6,7,8,9,10")
                                   << QByteArrayList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    }

    void joyMapItems()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QByteArrayList, items);
        QCOMPARE(LoadJoyMapItems(setting), items);
    }

    // Numbers typed and pressed into the joystick slots, step by step:
    // "t S C MS" types the character C into slot S at MS milliseconds,
    // "p B" presses the pad's button B (counted from 0), "r" ends the
    // number being typed. After each step: the slot's new item, "!" after
    // it when the digit began a new number because going on would pass the
    // highest button, "-" when nothing changes.
    void joyButtonEntry_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("items");
        const QString max = QString::number(kMaxJoyButton);
        const QString gap = QString::number(kJoyDigitGapMs);
        const QString pastGap = QString::number(kJoyDigitGapMs + 1);

        QTest::newRow("two digits") << QStringList{"t 2 1 0", "t 2 2 300"} << QStringList{"1", "12"};
        QTest::newRow("a second apart") << QStringList{"t 2 1 0", "t 2 2 " + gap} << QStringList{"1", "12"};
        // The gap itself still continues the number, as the row above shows; one millisecond more
        // starts a new one.
        QTest::newRow("more than a second apart")
            << QStringList{"t 2 1 0", "t 2 2 " + pastGap} << QStringList{"1", "2"};
        // The last 0 comes two gaps after the 1 but one gap after the digit before it, so the time
        // is measured from the latest digit, not from the first.
        QTest::newRow("each digit within a second of the one before")
            << QStringList{"t 0 1 0", "t 0 0 " + gap, "t 0 0 " + QString::number(2 * kJoyDigitGapMs)}
            << QStringList{"1", "10", "100"};
        QStringList toMax, toMaxItems;
        for (qsizetype i = 0; i < max.size(); ++i) {
            toMax << QStringLiteral("t 5 %1 %2").arg(max[i]).arg(i * 100);
            toMaxItems << max.first(i + 1);
        }
        QTest::newRow("up to the highest button") << toMax << toMaxItems;
        // Needs a highest button whose last digit is below 9, so that a 9 in its place goes past
        // it, and a gap long enough to reach 900 ms; otherwise the 9 would begin anew without the
        // "!".
        QTest::newRow("past the highest button begins anew")
            << (toMax.first(toMax.size() - 1) << QStringLiteral("t 5 9 900"))
            << (toMaxItems.first(toMaxItems.size() - 1) << u"9!"_qs);
        QTest::newRow("0 alone is none") << QStringList{"t 0 0 0"} << QStringList{"0"};
        QTest::newRow("a leading 0 is dropped") << QStringList{"t 0 0 0", "t 0 7 100"} << QStringList{"0", "7"};
        QTest::newRow("another slot begins anew") << QStringList{"t 0 1 0", "t 1 2 100"} << QStringList{"1", "2"};
        // The ignored characters do not end the number either: the 2 still joins the 1 and gives
        // 12.
        QTest::newRow("other characters change nothing")
            << QStringList{"t 3 1 0", "t 3 x 100", "t 3 \b 200" /* Backspace */, "t 3 2 300"}
            << QStringList{"1", "-", "-", "12"};
        QTest::newRow("ended by the focus leaving")
            << QStringList{"t 3 1 0", "r", "t 3 2 100"} << QStringList{"1", "-", "2"};
        // The difference is -100 ms, which a plain "not more than the gap" test would accept and
        // turn into 12.
        QTest::newRow("the clock going back begins anew")
            << QStringList{"t 3 1 500", "t 3 2 400"} << QStringList{"1", "2"};
        // Items count from 1 because 0 means none, so pad button 0 gives "1", and the last index
        // accepted is one below kMaxJoyButton.
        QTest::newRow("pad buttons") << QStringList{"p 0", "p 11", "p " + QString::number(kMaxJoyButton - 1),
                                                    "p " + QString::number(kMaxJoyButton)}
                                     << QStringList{"1", "12", max, "-"};
        QTest::newRow("a digit after a pad button begins anew")
            << QStringList{"t 4 1 0", "p 2", "t 4 5 100"} << QStringList{"1", "3", "5"};
    }

    void joyButtonEntry()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, items);
        // Stops here when a row's lists differ in length, before items[i] could be read past its
        // end.
        QCOMPARE(steps.size(), items.size());
        JoyButtonEntry entry;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            // The fields are parted by single blanks, so a script cannot type a blank: words[2]
            // would be empty and have no first character.
            const QStringList words = steps[i].split(u' ');
            std::optional<JoyButtonEntry::Result> result;
            if (words[0] == u"t")
                result = entry.Typed(words[1].toInt(), words[2][0], words[3].toLongLong());
            else if (words[0] == u"p")
                result = entry.Pressed(words[1].toInt());
            else
                entry.Reset();
            // A step that yields no result reads "-", whether the entry refused the input or the
            // step was a Reset, which returns nothing.
            const QString got =
                result ? QString::fromLatin1(result->item) + (result->tooHigh ? u"!"_qs : QString()) : u"-"_qs;
            QVERIFY2(got == items[i], qPrintable(steps[i] + u" gave "_qs + got));
        }
    }

    void joyButtonCaption()
    {
        QCOMPARE(JoyButtonCaption("0"), QStringLiteral("None"));
        QCOMPARE(JoyButtonCaption("7"), QStringLiteral("Button #7"));
        // The caption goes by the text, not the number: "00" is not taken for "0" and is shown as
        // it stands.
        QCOMPARE(JoyButtonCaption("00"), QStringLiteral("Button #00"));
        QCOMPARE(JoyButtonCaption("12"), QStringLiteral("Button #12"));
    }
};

// Runs without an application object, which is enough while the tests call plain functions and
// value types; one that needs an event loop or widgets would need another main.
QTEST_APPLESS_MAIN(TestScanCodes)
#include "test_scan_codes.moc"
