// The slot edits of the keyboard and joystick dialogs on a real X server:
// Alt held for an access key, Shift and Ctrl held for Tab, AltGr and dead
// keys of a German layout, and the Menu key. A key taken moves the focus to
// the next slot, where a second key goes. The test starts its own Xvfb, sets the layout with setxkbmap and
// presses keys by X keycode with xdotool. Each sequence ends with Tab, which
// assigns nothing: once it is released, every key before it has been handled.
#include "core/EmulatorSettings.h"
#include "core/JoyMap.h"
#include "core/ScanCodes.h"
#include "forms/dialogs/FJoyMap.h"
#include "forms/dialogs/FScanKey.h"

#include "support/ScriptedPlatform.h"
#include "support/Xvfb.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

using namespace lumarc;
using lumarc::test::RunXTool;

namespace {

constexpr int kWaitMs = lumarc::test::kXWaitMs;

// X keycodes (evdev codes + 8).
constexpr int kTab = 23;
constexpr int kAlt = 64;
constexpr int kShift = 50;  // the left Shift key
constexpr int kCtrl = 37;   // the left Ctrl key
constexpr int kAltGr = 108; // the right Alt key
constexpr int kMenu = 135;
constexpr int kO = 32;
constexpr int kT = 28;
constexpr int kU = 30;
constexpr int kQ = 24;
constexpr int kNine = 18;
constexpr int kDeadAcute = 21;      // German layout: the key right of ß
constexpr int kDeadCircumflex = 49; // German layout: the key left of 1

QLineEdit* Slot(const QWidget& dialog, int slot)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("Btn") + QString::number(slot + 1));
}

// xdotool's words for a sequence: "down N", "up N", "key N".
QStringList XdotoolWords(const QString& sequence)
{
    QStringList words;
    for (const QString& step : sequence.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = step.split(u' ');
        words << (parts[0] == u"down"_qs ? u"keydown"_qs : parts[0] == u"up"_qs ? u"keyup"_qs : u"key"_qs) << parts[1];
    }
    return words;
}

// Sees the release of the closing Tab, wherever it goes.
class TabReleased : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->nativeScanCode() == quint32(kTab))
            seen = true;
        return false;
    }
};

// Presses the sequence, then Tab, and waits until Tab is released: every key
// before it has been handled by then.
bool Press(const QString& sequence)
{
    TabReleased tab;
    qApp->installEventFilter(&tab);
    if (!RunXTool(u"xdotool"_qs, XdotoolWords(sequence + u",key "_qs + QString::number(kTab))))
        return false;
    const bool released = QTest::qWaitFor([&] { return tab.seen; }, kWaitMs);
    return QTest::qVerify(released, "Tab released", "", __FILE__, __LINE__)
        && QTest::qVerify(!QApplication::activePopupWidget(), "no popup", "", __FILE__, __LINE__);
}

} // namespace

class TestKeySlotsX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keyboardSlots_data();
    void keyboardSlots();
    void joystickSlots_data();
    void joystickSlots();
};

void TestKeySlotsX11::initTestCase() { QCOMPARE(QGuiApplication::platformName(), u"xcb"_qs); }

void TestKeySlotsX11::keyboardSlots_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("code");    // what the slot holds after
    QTest::addColumn<int>("next");    // what the next slot holds after
    QTest::addColumn<int>("select2"); // player 2's SELECT after (ALT at first)

    const auto k = [](int keycode) { return QString::number(keycode); };
    // Player 1's Right is 77, Left 75 and Down 80 at first.
    const auto down = [&k](int keycode) { return "down " + k(keycode) + ","; };
    const auto up = [&k](int keycode) { return ",up " + k(keycode); };
    QTest::newRow("us: Alt tapped") << u"us"_qs << 0 << "key " + k(kAlt) << 56 << 75 << 77;
    QTest::newRow("us: Alt+O, input box cancelled")
        << u"us"_qs << 0 << down(kAlt) + "key " + k(kO) + up(kAlt) << 77 << 75 << 56;
    QTest::newRow("us: Alt+T on Left") << u"us"_qs << 1 << down(kAlt) + "key " + k(kT) + up(kAlt) << 15 << 80 << 56;
    QTest::newRow("us: right Alt") << u"us"_qs << 0 << "key " + k(kAltGr) << 56 << 75 << 77;
    QTest::newRow("us: Ctrl tapped") << u"us"_qs << 1 << "key " + k(kCtrl) << 29 << 80 << 56;
    QTest::newRow("us: Shift+Tab moves back")
        << u"us"_qs << 1 << down(kShift) + "key " + k(kTab) + up(kShift) << 75 << 80 << 56;
    QTest::newRow("us: Ctrl+Tab moves on")
        << u"us"_qs << 1 << down(kCtrl) + "key " + k(kTab) + up(kCtrl) << 75 << 80 << 56;
    QTest::newRow("de: AltGr") << u"de"_qs << 0 << "key " + k(kAltGr) << 56 << 75 << 77;
    QTest::newRow("de: AltGr+Q") << u"de"_qs << 0 << down(kAltGr) + "key " + k(kQ) + up(kAltGr) << 16 << 75 << 56;
    // A dead key is a key of its own; the letter after it goes to the next
    // slot, and no composed text to either.
    QTest::newRow("de: acute, then u") << u"de"_qs << 0 << "key " + k(kDeadAcute) + ",key " + k(kU) << 13 << 22 << 56;
    QTest::newRow("de: circumflex, then 9")
        << u"de"_qs << 0 << "key " + k(kDeadCircumflex) + ",key " + k(kNine) << 41 << 10 << 56;
    // The Menu key has no scan code: the focus stays, and Q goes to the slot.
    QTest::newRow("us: the Menu key, then Q") << u"us"_qs << 0 << "key " + k(kMenu) + ",key " + k(kQ) << 16 << 75 << 56;
}

void TestKeySlotsX11::keyboardSlots()
{
    QFETCH(QString, layout);
    QFETCH(int, slot);
    QFETCH(QString, keys);
    QFETCH(int, code);
    QFETCH(int, next);
    QFETCH(int, select2);

    QVERIFY(RunXTool(u"setxkbmap"_qs, {u"-layout"_qs, layout}));
    test::ScriptedPlatform scripted;
    scripted.inputAnswers << std::nullopt;
    Platform platform = scripted.platform();
    TScanKeyDialog dialog(platform, u"Lumarc"_qs, nullptr);
    dialog.ScanKeys.LoadRow(0, kDefaultScanKey1);
    dialog.ScanKeys.LoadRow(1, kDefaultScanKey2);
    dialog.RefreshKeyCaptions();
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, kWaitMs));
    Slot(dialog, slot)->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(Slot(dialog, slot)->hasFocus(), kWaitMs);

    QVERIFY(Press(keys));
    QCOMPARE(int(dialog.ScanKeys.ScanKeys[0][slot]), code);
    QCOMPARE(Slot(dialog, slot)->text(), ScanSlotText(quint16(code))); // no composed text in it
    QCOMPARE(int(dialog.ScanKeys.ScanKeys[0][slot + 1]), next);
    QCOMPARE(Slot(dialog, slot + 1)->text(), ScanSlotText(quint16(next)));
    QCOMPARE(int(dialog.ScanKeys.ScanKeys[1][5]), select2);
    QCOMPARE(scripted.AskedOf(u"InputQuery"_qs).size(), keys.contains(u"key "_qs + QString::number(kO)) ? 1 : 0);
}

void TestKeySlotsX11::joystickSlots_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    const auto k = [](int keycode) { return QString::number(keycode); };
    QTest::newRow("acute, then u") << "key " + k(kDeadAcute) + ",key " + k(kU) << "None";
    QTest::newRow("circumflex, then 9") << "key " + k(kDeadCircumflex) + ",key " + k(kNine) << "Button #9";
    QTest::newRow("the Menu key, then 7") << "key " + k(kMenu) + ",key 16"
                                          << "Button #7";
}

void TestKeySlotsX11::joystickSlots()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);

    QVERIFY(RunXTool(u"setxkbmap"_qs, {u"-layout"_qs, u"de"_qs}));
    test::ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TJoyMapDialog dialog(platform, u"Lumarc"_qs, nullptr);
    dialog.JoyButtons = SplitCommaList(kDefaultJoyMap);
    dialog.ShowJoyButtons();
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, kWaitMs));
    Slot(dialog, 0)->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(Slot(dialog, 0)->hasFocus(), kWaitMs);

    QVERIFY(Press(keys));
    QCOMPARE(Slot(dialog, 0)->text(), text);
}

// The application runs on an X server of its own.
int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        TestKeySlotsX11 test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_key_slots_x11.moc"
