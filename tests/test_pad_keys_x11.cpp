// Keys given in player 1's keyboard dialog of the program itself, on an X
// server of its own, driven by keys only: D on Right, D on Left, a Ctrl on
// Left, then on START the Right arrow, keypad 5, Alt tapped alone, Esc and
// keypad Enter, then Alt+K for OK. Each key moves the focus on to the next
// slot (Shift+Tab goes back to START, and assigns nothing); each swaps by the
// assignment rule, player 2's row too, and Apply's details name what changed
// by player and button above the raw lines. The program's output must hold
// no sanitizer report.
#include "core/ConfigLines.h"
#include "core/EmulatorSettings.h"
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The keypad's 5 and Enter by their X keycodes (evdev 76 and 96, + 8): for
// their keysyms xdotool would press Num Lock first, and that key is
// assigned too.
const QString kKeypad5 = QStringLiteral("84");
const QString kKeypadEnter = QStringLiteral("104");

// The section of the details that begins with this line, up to the next
// empty line.
QStringList Section(const QStringList& lines, const QString& title)
{
    const qsizetype from = lines.indexOf(title);
    if (from < 0)
        return {};
    qsizetype to = lines.indexOf(QString(), from);
    return lines.mid(from, (to < 0 ? lines.size() : to) - from);
}

} // namespace

class PadKeysX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    void keysSwapAcrossPlayersAndApplyNamesThem()
    {
        const int tabs = TabsToDetailsButton();
        QVERIFY(tabs > 0);
        // A KAVRO.CFG that holds every setting at its default, so that only
        // the two key lines change.
        ConfigLineList lines;
        EmulatorSettingsRecord settings;
        LoadSettingsFromConfig(lines, settings);
        StoreSettingsToConfig(settings, lines);
        RealLumarc lumarc;
        const QString cfg = lumarc.emu + "/KAVRO.CFG";
        WriteAll(cfg, lines.Text());
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindows("Lumarc", 1);
        QVERIFY(!main.isEmpty());

        // Player 1's keyboard dialog from the Input page; the focus is on
        // Right, and goes on to the next slot after each key.
        QVERIFY(lumarc.Keys(main, {"alt+i", "alt+k"}));
        const QString dialog = lumarc.WaitForWindow("Keyboard ScanKeys");
        QVERIFY(!dialog.isEmpty());
        const QStringList keys{"d",      "d",         "shift+Tab",  "Control_L", "Tab",   "Tab",
                               "Right",  "shift+Tab", kKeypad5,     "shift+Tab", "Alt_L", "shift+Tab",
                               "Escape", "shift+Tab", kKeypadEnter, "alt+k"};
        QVERIFY(lumarc.Keys(dialog, keys));
        QVERIFY(lumarc.WaitForNoWindow("Keyboard ScanKeys"));

        // The main window's caption marks the changes not yet applied; the
        // question is then the one window captioned "Lumarc". Its details
        // are opened and copied by keys.
        QCOMPARE(lumarc.WaitForWindow("Lumarc*"), main);
        QVERIFY(lumarc.Keys(main, {"alt+a"}));
        const QString box = lumarc.WaitForWindows("Lumarc", 1);
        QVERIFY2(!box.isEmpty() && box != main, "Apply asked nothing");
        QGuiApplication::clipboard()->clear();
        QVERIFY(lumarc.Keys(box,
                            QStringList(tabs, "Tab") << "space"
                                                     << "ctrl+a"
                                                     << "ctrl+c"));
        QString details;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         details = QGuiApplication::clipboard()->text();
                         return !details.isEmpty();
                     },
                     kXWaitMs),
                 lumarc.Failure("the details were not copied").constData());

        const QByteArray key1 = "ScanKey1 = 75, 29, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81";
        const QByteArray key2 = "ScanKey2 = 51, 49, 50, 37, 32, 76, 45, 44, 1, 31, 33, 46";
        const qsizetype line1 = lines.FindKey("ScanKey1");
        const qsizetype line2 = lines.FindKey("ScanKey2");
        QCOMPARE(line2, line1 + 1);
        // D to Left gave RIGHT's slot LEFT; the Ctrl on Left gave player 2's
        // START the D; keypad 5 then Alt on START gave player 2's SELECT
        // KEY5; the Right arrow took player 2's A (RIGHT since the first D)
        // for ENTER, and keypad Enter after Esc took it back for ESC.
        const QStringList expected = {
            "Changed lines:",
            QStringLiteral("Line %1").arg(line1 + 1),
            "  Player 1: Right RIGHT -> LEFT, Left LEFT -> CTRL",
            "  old: " + QString::fromLatin1(lines.Line(line1).toByteArray()),
            "  new: " + QString::fromLatin1(key1),
            QStringLiteral("Line %1").arg(line2 + 1),
            "  Player 2: START CTRL -> D, SELECT ALT -> KEY5, A D -> ESC",
            "  old: " + QString::fromLatin1(lines.Line(line2).toByteArray()),
            "  new: " + QString::fromLatin1(key2),
        };
        QCOMPARE(Section(details.split('\n'), "Changed lines:"), expected);
        QVERIFY2(!details.contains("Appended lines:"), qPrintable(details));

        // Yes writes both players' lines.
        QVERIFY(lumarc.Keys(box, {"y"}));
        QVERIFY2(QTest::qWaitFor([&] { return ReadAll(cfg).contains(key2); }, kXWaitMs),
                 lumarc.Failure("Apply did not write").constData());
        QVERIFY(ReadAll(cfg).contains(key1 + "\r\n" + key2 + "\r\n"));
        QCOMPARE(lumarc.WaitForWindows("Lumarc", 1), main);

        QVERIFY(lumarc.Keys(main, {"Escape"}));
        QVERIFY(lumarc.EndedCleanly());
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        PadKeysX11Test test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_pad_keys_x11.moc"
