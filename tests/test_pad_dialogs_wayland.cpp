// The pad dialogs of the program itself under a Wayland compositor with a
// keyboard (a weston of the test's own, shown on its X server), driven by
// keys only, as a player without a mouse does: both players' keyboard
// dialogs and the joystick dialog, each opened from the main window by its
// access key, every slot visited by one Tab each in the dialog's order (the
// accessibility bus says where the focus is), a key or button set on the
// last slot, OK. Apply then writes the three lines as those assignments made
// them. The program's output must hold no sanitizer report.
#include "core/AppIdentity.h"
#include "core/ConfigLines.h"
#include "core/EmulatorSettings.h"
#include "core/JoyMap.h"
#include "core/ScanCodes.h"
#include "support/AccessibilityBus.h"
#include "support/Files.h"
#include "support/RealLumarc.h"
#include "support/Weston.h"

#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The code the table names so ("Z").
quint16 CodeNamed(const char* name)
{
    for (quint16 code = kFirstScanCode; code <= kLastScanCode; ++code)
        if (qstrcmp(ScanCodeNames[code], name) == 0)
            return code;
    return 0;
}

QByteArray ValueIn(const QByteArray& file, const char* key)
{
    ConfigLineList lines;
    lines.SetText(file);
    return lines.GetValue(key, "<none>");
}

// The slots as a screen reader names them, in the dialogs' order.
const QStringList kKeySlotNames{"Right", "Left", "Down", "Up", "Start", "Select", "B", "Y", "A", "X", "L", "R"};
const QStringList kJoySlotNames{"Start",    "Select",   "Button Y", "Button X",
                                "Button B", "Button A", "Button L", "Button R"};

} // namespace

class PadDialogsWaylandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    void padDialogsByKeysOnly()
    {
        QCOMPARE(kKeySlotNames.size(), qsizetype(kScanSlots));
        QCOMPARE(kJoySlotNames.size(), qsizetype(kJoySlots));
        WestonOnX weston;
        QVERIFY(weston.Started());
        AccessibilityBus bus;
        QVERIFY(bus.Started());
        // Every setting at its default, so that Apply changes the pad lines
        // alone.
        ConfigLineList lines;
        EmulatorSettingsRecord settings;
        LoadSettingsFromConfig(lines, settings);
        StoreSettingsToConfig(settings, lines);
        RealLumarc lumarc;
        const QString cfg = lumarc.emu + QStringLiteral("/KAVRO.CFG");
        WriteAll(cfg, lines.Text());
        weston.Use(lumarc.environment);
        const AccessibleApp app = bus.StartProgram(lumarc);
        QVERIFY(!app.IsNull());
        const QString title = QString::fromLatin1(kAppName);
        const auto active = [](const AccessibleNode& window) { return window.Has(ATSPI_STATE_ACTIVE); };

        // What the two rows become: player 1's R takes Z, then player 2's R
        // takes M, each by the assignment rule.
        ScanKeySlots model;
        model.LoadRow(0, kDefaultScanKey1);
        model.LoadRow(1, kDefaultScanKey2);
        struct Keyboard {
            QString accessKey;
            int player;
            QString key;
            const char* code;
        };
        for (const Keyboard& keyboard : {Keyboard{"alt+k", 0, "z", "Z"}, Keyboard{"alt+y", 1, "m", "M"}}) {
            const QString player = PlayerName(keyboard.player) + u' ';
            // The compositor gives the keyboard back to the main window a
            // while after a dialog closed; keys before that go nowhere.
            QVERIFY(!app.WaitForWindow(keyboard.player == 0 ? title : title + u'*', ATSPI_ROLE_FRAME, active).IsNull());
            QVERIFY(weston.Keys({"alt+i", keyboard.accessKey}));
            const AccessibleNode dialog = app.WaitForWindow(QStringLiteral("Keyboard ScanKeys"), ATSPI_ROLE_INVALID);
            QVERIFY(!dialog.IsNull());
            QVERIFY2(dialog.Find(PlayerName(keyboard.player), ATSPI_ROLE_LABEL) != nullptr,
                     app.Failure(QStringLiteral("No label names ") + PlayerName(keyboard.player), dialog));
            for (qsizetype slot = 0; slot < kKeySlotNames.size(); ++slot) {
                if (slot > 0)
                    QVERIFY(weston.Keys({"Tab"}));
                QVERIFY(!app.WaitForFocus(player + kKeySlotNames.at(slot), ATSPI_ROLE_TEXT).IsNull());
            }
            model.Player = keyboard.player;
            model.ActiveSlot = kScanSlots - 1;
            const QString said = AssignmentText(model.AssignKey(CodeNamed(keyboard.code)));
            QVERIFY(weston.Keys({keyboard.key}));
            QVERIFY(!app.WaitForNode(dialog.ref, said, ATSPI_ROLE_STATUS_BAR).IsNull());
            const AccessibleNode* last = app.Read(dialog.ref).Find(player + kKeySlotNames.last(), ATSPI_ROLE_TEXT);
            QVERIFY(last);
            QCOMPARE(app.Text(last->ref), ScanSlotText(model.ScanKeys[keyboard.player][kScanSlots - 1]));
            // The last slot's key moves the focus on to OK.
            QVERIFY(!app.WaitForFocus(QStringLiteral("OK"), ATSPI_ROLE_PUSH_BUTTON).IsNull());
            QVERIFY(weston.Keys({"alt+k"}));
            QVERIFY(app.WaitForNoWindow(QStringLiteral("Keyboard ScanKeys")));
        }

        // The joystick map: 12 typed on R, Enter for OK.
        QVERIFY(!app.WaitForWindow(title + u'*', ATSPI_ROLE_FRAME, active).IsNull());
        QVERIFY(weston.Keys({"alt+i", "alt+j"}));
        const AccessibleNode joy = app.WaitForWindow(QStringLiteral("Joystick Mapping"));
        QVERIFY(!joy.IsNull());
        for (qsizetype slot = 0; slot < kJoySlotNames.size(); ++slot) {
            if (slot > 0)
                QVERIFY(weston.Keys({"Tab"}));
            QVERIFY(!app.WaitForFocus(kJoySlotNames.at(slot), ATSPI_ROLE_TEXT).IsNull());
        }
        QVERIFY(weston.Keys({"1", "2"}));
        QVERIFY(
            !app.WaitForNode(joy.ref, kJoySlotNames.last(), ATSPI_ROLE_TEXT,
                             [&](const AccessibleNode& node) { return app.Text(node.ref) == JoyButtonCaption("12"); })
                 .IsNull());
        QVERIFY(weston.Keys({"Return"}));
        QVERIFY(app.WaitForNoWindow(QStringLiteral("Joystick Mapping")));

        // Apply, and Yes: the file holds what the dialogs showed.
        QVERIFY(!app.WaitForWindow(title + u'*', ATSPI_ROLE_FRAME, active).IsNull());
        QVERIFY(weston.Keys({"alt+a"}));
        QVERIFY(!app.WaitForWindow(title, ATSPI_ROLE_ALERT).IsNull());
        QVERIFY(!app.WaitForFocus(QStringLiteral("Yes"), ATSPI_ROLE_PUSH_BUTTON).IsNull());
        QVERIFY(weston.Keys({"Return"}));
        QVERIFY(app.WaitForNoWindow(title, ATSPI_ROLE_ALERT));
        QList<QByteArray> joyMap = LoadJoyMapItems(kDefaultJoyMap);
        joyMap.last() = "12";
        QByteArray written;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         written = ReadAll(cfg);
                         return ValueIn(written, kJoyMapKey) != kDefaultJoyMap;
                     },
                     kXWaitMs),
                 lumarc.Failure(QStringLiteral("Apply did not write")).constData());
        QCOMPARE(ValueIn(written, kJoyMapKey), joyMap.join(", "));
        QCOMPARE(ValueIn(written, "ScanKey1"), model.StoreRow(0, kDefaultScanKey1));
        QCOMPARE(ValueIn(written, "ScanKey2"), model.StoreRow(1, kDefaultScanKey2));

        QVERIFY(!app.WaitForWindow(title, ATSPI_ROLE_FRAME, active).IsNull());
        QVERIFY(weston.Keys({"Escape"}));
        QVERIFY2(lumarc.EndedCleanly(), weston.Log().constData());
    }
};

// The test's own windows, none here, and xdotool's on its X server; the
// program's on the compositor there.
int main(int argc, char** argv)
{
    return RunOnOwnXServer(
        argc, argv,
        [&] {
            PadDialogsWaylandTest test;
            return QTest::qExec(&test, argc, argv);
        },
        "1024x768x24");
}

#include "test_pad_dialogs_wayland.moc"
