/*
 * Checks how keyboard scan codes and joystick button maps pass between setting text and editable
 * values. Setting text goes through LoadRow into a player's row of twelve slots, AssignKey changes
 * the slot picked by Player and ActiveSlot, and StoreRow writes a row back over the original text.
 * The code table with names for 1 to 83 ties these together: it gives slots their captions and
 * limits what AssignKey accepts. Each test builds its own slots, so no state passes from one test
 * to the next.
 */
#include "core/EmulatorSettings.h"
#include "core/JoyMap.h"
#include "core/ScanCodes.h"

#include <QTest>

using namespace lumarc;

namespace {

using Row = QList<quint16>;

Row RowOf(const ScanKeySlots& slots, int player)
{
    return Row(std::begin(slots.ScanKeys[player]), std::end(slots.ScanKeys[player]));
}

// Player and ActiveSlot stay at their initial values, and assignKey() relies on those selecting
// slot 0 of row 0, which holds 77 here.
ScanKeySlots Defaults()
{
    ScanKeySlots slots;
    slots.LoadRow(0, kDefaultScanKey1);
    slots.LoadRow(1, kDefaultScanKey2);
    return slots;
}

} // namespace

class TestScanCodes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void names()
    {
        // The table is indexed by the scan code itself, so entry 0 exists but has no name.
        QCOMPARE(ScanCodeNames[0], nullptr);
        for (int code = 1; code <= 83; ++code) {
            // A null entry would become an empty array, so the lower bound below also catches a
            // gap in the table.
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

    void slotText_data()
    {
        QTest::addColumn<quint16>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("named") << quint16(77) << "77 RIGHT";
        // Codes 12 and 74 share the name "-"; only the number in front tells the two slots apart.
        QTest::newRow("dash 12") << quint16(12) << "12 -";
        QTest::newRow("dash 74") << quint16(74) << "74 -";
        // The name of 78 is two blanks; with the separating blank the text ends in three.
        QTest::newRow("two blanks") << quint16(78) << "78   ";
        QTest::newRow("zero") << quint16(0) << "0 ?";
        // 84 is the first code past the table and, like 0, shows a question mark instead of a
        // name.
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
        // Slot 2 held 80 by default, so it takes the 77 that slot 0 gives up.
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
        // The exchange reaches across both players' rows, not just the active one.
        QCOMPARE(slots.ScanKeys[1][7], 77); // player 2's Y held 44 as well
        // A key no slot held: the old key stands nowhere.
        slots = Defaults();
        slots.Player = 1;
        slots.ActiveSlot = 11;
        slots.AssignKey(57);
        QCOMPARE(slots.ScanKeys[1][11], 57);
        // An assignment for player 2 with a key nobody held must leave player 1's row alone.
        QCOMPARE(RowOf(slots, 0), RowOf(Defaults(), 0));
        QVERIFY(!RowOf(slots, 1).contains(46));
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
        // Were the code accepted, slot 0 of row 0 would take it and this slot would get 77, so
        // both rows are compared.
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
        // An item that is no number falls back to the default for its own position, here 80 in
        // slot 2, and the items after it keep their places.
        QTest::newRow("not a number") << QByteArray("77, 75, X, 72, 28, 54, 79, 83, 71, 82, 73, 81")
                                      << Row{77, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81};
        // Numbers are cut to 16 bits: 65537 gives 1 and -1 gives 65535. $50 is hexadecimal for 80,
        // and 0 is kept as a value, not replaced by the default 72.
        QTest::newRow("low 16 bits, hex") << QByteArray("65537, -1, $50, 0, 28, 54, 79, 83, 71, 82, 73, 81")
                                          << Row{1, 65535, 80, 0, 28, 54, 79, 83, 71, 82, 73, 81};
        QTest::newRow("short list") << QByteArray("1, 2") << Row{1, 2, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81};
        QTest::newRow("empty") << QByteArray() << Row{77, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81};
        // Items past the twelfth are dropped on loading; StoreRow is what keeps them in the
        // setting.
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
        // Loading one row leaves the other at the zeros a new object starts with.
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
        // The first twelve items are replaced; what follows survives, with its spacing made
        // uniform: "13 , x" becomes "13, x".
        QTest::newRow("extra items kept") << QByteArray("0,0,0,0,0,0,0,0,0,0,0,0,13 , x") << row + ", 13, x";
    }

    void storeRow()
    {
        QFETCH(QByteArray, original);
        QFETCH(QByteArray, stored);
        ScanKeySlots slots;
        // Only row 1 is filled, with 1 to 12, so storing the wrong row would show up as zeros.
        for (int slot = 0; slot < kScanSlots; ++slot)
            slots.ScanKeys[1][slot] = quint16(slot + 1);
        QCOMPARE(slots.StoreRow(1, original), stored);
    }

    void joyMapItems_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QByteArrayList>("items");
        QTest::newRow("default") << QByteArray(kDefaultJoyMap)
                                 << QByteArrayList{"0", "0", "1", "3", "2", "4", "5", "6"};
        QTest::newRow("respaced") << QByteArray("9,8 ,7,6,5,4,3,2")
                                  << QByteArrayList{"9", "8", "7", "6", "5", "4", "3", "2"};
        // Missing items come from the same positions of the default map: two are given, so the
        // third onwards are 1, 3, 2, 4, 5, 6.
        QTest::newRow("short padded") << QByteArray("7, 7") << QByteArrayList{"7", "7", "1", "3", "2", "4", "5", "6"};
        QTest::newRow("empty") << QByteArray() << QByteArrayList{"0", "0", "1", "3", "2", "4", "5", "6"};
        // Unlike a scan key row, a joystick map keeps its surplus items when loaded.
        QTest::newRow("long kept") << QByteArray("1,2,3,4,5,6,7,8,9,10")
                                   << QByteArrayList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    }

    void joyMapItems()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QByteArrayList, items);
        QCOMPARE(LoadJoyMapItems(setting), items);
    }

    void joyButtonCaption()
    {
        QCOMPARE(JoyButtonCaption("0"), QStringLiteral("None"));
        QCOMPARE(JoyButtonCaption("7"), QStringLiteral("Button #7"));
        // The caption goes by the text, not its numeric value: only "0" means no button, while
        // "00" is shown as written.
        QCOMPARE(JoyButtonCaption("00"), QStringLiteral("Button #00"));
        QCOMPARE(JoyButtonCaption("12"), QStringLiteral("Button #12"));
    }
};

QTEST_APPLESS_MAIN(TestScanCodes)
#include "test_scan_codes.moc"
