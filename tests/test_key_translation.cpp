// The scan codes that keys pressed in the keyboard dialog stand for: from the
// XKB keycode on X11 and Wayland, whatever the layout, and from the key and
// the keypad modifier where an event carries no native code.
#include "platform/KeyTranslation.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QtTest>

using namespace lumarc;

// Qt Test runs the private slots in the order they are declared and calls each "_data" slot first
// to fill the table its partner reads row by row. The tables for scanCode and xkbKeycode state the
// expected mapping, platforms pins down when a native code counts as an XKB keycode, and
// eventOnThisPlatform checks that a key event follows that choice on the platform the test runs
// on. The tests share no state, so each can be run alone.
class TestKeyTranslation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with scanCode() by name alone. If one of the two is renamed without the
    // other, the QFETCH calls find no data.
    void scanCode_data();
    void scanCode();
    void letters();
    void xkbKeycode_data();
    void xkbKeycode();
    void platforms_data();
    void platforms();
    void eventOnThisPlatform();
};

void TestKeyTranslation::scanCode_data()
{
    // The types must match what the rows stream in, as Qt Test checks them only at run time. That
    // is why each Qt::Key is cast to int, and why single modifiers are wrapped in
    // Qt::KeyboardModifiers.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("code");

    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;

    QTest::newRow("Esc") << int(Qt::Key_Escape) << none << 1;
    QTest::newRow("1") << int(Qt::Key_1) << none << 2;
    QTest::newRow("9") << int(Qt::Key_9) << none << 10;
    // The digits 1 to 9 have codes 2 to 10, one above their value, but 0 follows 9 with code 11,
    // so it does not fit the same sum.
    QTest::newRow("0") << int(Qt::Key_0) << none << 11;
    // Qt reports the character produced, not the key cap, so a shifted digit arrives as a key of
    // its own and has to lead back to the digit's code.
    QTest::newRow("! is shifted 1") << int(Qt::Key_Exclam) << shift << 2;
    QTest::newRow(") is shifted 0") << int(Qt::Key_ParenRight) << shift << 11;
    // The same Qt key with the keypad modifier is the keypad's own * and gives 55 further down.
    // Minus (12 or 74) and plus (13 or 78) divide in the same way.
    QTest::newRow("* is shifted 8") << int(Qt::Key_Asterisk) << shift << 9;
    QTest::newRow("-") << int(Qt::Key_Minus) << none << 12;
    QTest::newRow("_") << int(Qt::Key_Underscore) << shift << 12;
    QTest::newRow("=") << int(Qt::Key_Equal) << none << 13;
    QTest::newRow("+ is shifted =") << int(Qt::Key_Plus) << shift << 13;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << 14;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << 15;
    // Qt turns Shift+Tab into Key_Backtab, a different key value for the same physical key, so
    // both must give 15.
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << shift << 15;
    QTest::newRow("[") << int(Qt::Key_BracketLeft) << none << 26;
    QTest::newRow("}") << int(Qt::Key_BraceRight) << shift << 27;
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << 28;
    // Qt tells the two Enter keys apart as Key_Return and Key_Enter, while the expected code is 28
    // for both.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << 28;
    QTest::newRow("Ctrl") << int(Qt::Key_Control) << Qt::KeyboardModifiers(Qt::ControlModifier) << 29;
    QTest::newRow(";") << int(Qt::Key_Semicolon) << none << 39;
    QTest::newRow(":") << int(Qt::Key_Colon) << shift << 39;
    QTest::newRow("'") << int(Qt::Key_Apostrophe) << none << 40;
    QTest::newRow("\"") << int(Qt::Key_QuoteDbl) << shift << 40;
    QTest::newRow("`") << int(Qt::Key_QuoteLeft) << none << 41;
    QTest::newRow("~") << int(Qt::Key_AsciiTilde) << shift << 41;
    // The key value does not say which Shift was pressed, so the left one's 42 is expected here.
    // The right one's 54 appears only in the table with keycodes.
    QTest::newRow("Shift") << int(Qt::Key_Shift) << shift << 42;
    QTest::newRow("\\") << int(Qt::Key_Backslash) << none << 43;
    QTest::newRow("|") << int(Qt::Key_Bar) << shift << 43;
    QTest::newRow(",") << int(Qt::Key_Comma) << none << 51;
    QTest::newRow("<") << int(Qt::Key_Less) << shift << 51;
    QTest::newRow(".") << int(Qt::Key_Period) << none << 52;
    QTest::newRow("/") << int(Qt::Key_Slash) << none << 53;
    QTest::newRow("?") << int(Qt::Key_Question) << shift << 53;
    QTest::newRow("Print") << int(Qt::Key_Print) << none << 55;
    QTest::newRow("Alt") << int(Qt::Key_Alt) << Qt::KeyboardModifiers(Qt::AltModifier) << 56;
    QTest::newRow("AltGr") << int(Qt::Key_AltGr) << none << 56;
    QTest::newRow("Space") << int(Qt::Key_Space) << none << 57;
    QTest::newRow("CapsLock") << int(Qt::Key_CapsLock) << none << 58;
    QTest::newRow("F1") << int(Qt::Key_F1) << none << 59;
    QTest::newRow("F10") << int(Qt::Key_F10) << none << 68;
    QTest::newRow("NumLock") << int(Qt::Key_NumLock) << none << 69;
    QTest::newRow("ScrollLock") << int(Qt::Key_ScrollLock) << none << 70;
    // F11 does not continue from F10: 69 and 70 are the lock keys and 71 to 83 the keypad block,
    // so the last two function keys start again at 87.
    QTest::newRow("F11") << int(Qt::Key_F11) << none << 87;
    QTest::newRow("F12") << int(Qt::Key_F12) << none << 88;

    // The separate arrow and editing keys give the keypad keys' codes.
    QTest::newRow("Home") << int(Qt::Key_Home) << none << 71;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << 72;
    QTest::newRow("PgUp") << int(Qt::Key_PageUp) << none << 73;
    // The codes follow the keypad's layout and so have gaps: 74, 76 and 78 belong to keypad minus,
    // 5 and plus, which have no counterpart among the separate keys.
    QTest::newRow("Left") << int(Qt::Key_Left) << none << 75;
    QTest::newRow("Right") << int(Qt::Key_Right) << none << 77;
    QTest::newRow("End") << int(Qt::Key_End) << none << 79;
    QTest::newRow("Down") << int(Qt::Key_Down) << none << 80;
    QTest::newRow("PgDn") << int(Qt::Key_PageDown) << none << 81;
    QTest::newRow("Insert") << int(Qt::Key_Insert) << none << 82;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << 83;

    // Keypad keys by their own codes, with Num Lock on or off.
    QTest::newRow("keypad 7") << int(Qt::Key_7) << keypad << 71;
    // The keypad modifier has to be looked at before the plain digits: Key_8 gives 72 with it and
    // 9 without it.
    QTest::newRow("keypad 8") << int(Qt::Key_8) << keypad << 72;
    QTest::newRow("keypad 9") << int(Qt::Key_9) << keypad << 73;
    QTest::newRow("keypad -") << int(Qt::Key_Minus) << keypad << 74;
    QTest::newRow("keypad 4") << int(Qt::Key_4) << keypad << 75;
    QTest::newRow("keypad 5") << int(Qt::Key_5) << keypad << 76;
    // With Num Lock off, the middle key arrives as Key_Clear rather than as a digit or an arrow.
    QTest::newRow("keypad 5 without Num Lock") << int(Qt::Key_Clear) << keypad << 76;
    QTest::newRow("keypad 6") << int(Qt::Key_6) << keypad << 77;
    QTest::newRow("keypad +") << int(Qt::Key_Plus) << keypad << 78;
    QTest::newRow("keypad 1") << int(Qt::Key_1) << keypad << 79;
    QTest::newRow("keypad 2") << int(Qt::Key_2) << keypad << 80;
    QTest::newRow("keypad 3") << int(Qt::Key_3) << keypad << 81;
    QTest::newRow("keypad 0") << int(Qt::Key_0) << keypad << 82;
    QTest::newRow("keypad .") << int(Qt::Key_Period) << keypad << 83;
    QTest::newRow("keypad Del") << int(Qt::Key_Delete) << keypad << 83;
    QTest::newRow("keypad *") << int(Qt::Key_Asterisk) << keypad << 55;
    // Unlike the other keypad operators, this one shares its code with the main key, so the
    // modifier makes no difference: 53 either way.
    QTest::newRow("keypad /") << int(Qt::Key_Slash) << keypad << 53;

    // Keys without a code on the PC keyboard.
    QTest::newRow("Super") << int(Qt::Key_Super_L) << none << 0;
    // 0 is the answer for a key that has no code, and no real key in these tables uses it.
    QTest::newRow("Menu") << int(Qt::Key_Menu) << none << 0;
    // By its key value alone this letter has no place on a US keyboard. With keycode 48 the same
    // key gives 40, as the XKB table shows.
    QTest::newRow("umlaut") << int(Qt::Key_Adiaeresis) << none << 0;
    QTest::newRow("volume") << int(Qt::Key_VolumeUp) << none << 0;
    QTest::newRow("unknown") << int(Qt::Key_unknown) << none << 0;
}

// The three-argument event carries no native scan code, so the result rests on the key and
// modifiers on every platform. The cast to int gives QCOMPARE two operands of one type.
void TestKeyTranslation::scanCode()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, code);
    const QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCOMPARE(int(ScanCodeFromKeyEvent(event)), code);
}

// Every letter, with and without Shift, by its place on a US keyboard.
void TestKeyTranslation::letters()
{
    // Within a row the codes rise by one from left to right, so a row needs only its first code.
    // D, at index 2 of the second row, must give 30 + 2 = 32.
    const QByteArray rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    const int firstCodes[] = {16, 30, 44};
    int seen = 0;
    for (int r = 0; r < 3; ++r) {
        for (qsizetype i = 0; i < rows[r].size(); ++i) {
            // Qt's letter keys are consecutive like the ASCII letters, so the distance from 'A'
            // carries over: 'Z' is 25 past it and becomes Key_Z.
            const int key = Qt::Key_A + (rows[r][i] - 'A');
            for (const Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)})
                QCOMPARE(int(ScanCodeFromKey(key, m)), firstCodes[r] + int(i));
            ++seen;
        }
    }
    // The rows hold 10 + 9 + 7 letters. Without this check, a letter dropped from the strings
    // would go untested unnoticed.
    QCOMPARE(seen, 26);
}

// XKB keycodes are evdev codes + 8; the rows name them by the US key at
// that place where the layout prints something else.
void TestKeyTranslation::xkbKeycode_data()
{
    // The key and modifiers are passed along with the keycode because they decide when there is no
    // usable keycode. In the other rows they often contradict it, to show that the keycode wins.
    QTest::addColumn<int>("keycode");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("code");

    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;

    // German layout: Z and Y change places; the umlauts and ß have keys of their own.
    QTest::newRow("de Z at US Y") << 29 << int(Qt::Key_Z) << none << 21;
    // 52 - 8 = 44 is the place of the US Z. Going by the key, Y would give 21, the sixth code in
    // the row that starts at 16.
    QTest::newRow("de Y at US Z") << 52 << int(Qt::Key_Y) << none << 44;
    QTest::newRow("de Ä at US '") << 48 << int(Qt::Key_Adiaeresis) << none << 40;
    QTest::newRow("de Ö at US ;") << 47 << int(Qt::Key_Odiaeresis) << none << 39;
    QTest::newRow("de ß at US -") << 20 << int(Qt::Key_ssharp) << none << 12;
    // The question mark alone would lead to the US slash key and 53; the keycode keeps it at 20 -
    // 8 = 12.
    QTest::newRow("de ? is Shift+ß") << 20 << int(Qt::Key_Question) << shift << 12;
    QTest::newRow("de dead ^ at US `") << 49 << int(Qt::Key_Dead_Circumflex) << none << 41;
    QTest::newRow("de AltGr") << 108 << int(Qt::Key_AltGr) << none << 56;
    // This extra key is absent from the US layout but still has a code, 94 - 8 = 86. Its key value
    // alone would be taken for the US comma key, 51.
    QTest::newRow("de < left of Y") << 94 << int(Qt::Key_Less) << none << 86;

    // French layout: the digits are shifted, A and Q, W and Z change places.
    QTest::newRow("fr é at US 2") << 11 << int(Qt::Key_Eacute) << none << 3;
    QTest::newRow("fr 2 is Shift+é") << 11 << int(Qt::Key_2) << shift << 3;
    QTest::newRow("fr & at US 1") << 10 << int(Qt::Key_Ampersand) << none << 2;
    QTest::newRow("fr A at US Q") << 24 << int(Qt::Key_A) << none << 16;
    QTest::newRow("fr Q at US A") << 38 << int(Qt::Key_Q) << none << 30;
    // 47 - 8 = 39, although the letter M on a US keyboard is 44 + 6 = 50.
    QTest::newRow("fr M at US ;") << 47 << int(Qt::Key_M) << none << 39;
    QTest::newRow("fr ² at US `") << 49 << int(Qt::Key_twosuperior) << none << 41;

    // Keys that keep their place.
    QTest::newRow("Esc") << 9 << int(Qt::Key_Escape) << none << 1;
    // For this group the code is simply the keycode less 8, here 36 - 8 = 28. The subtraction
    // holds up to F12, 96 - 8 = 88.
    QTest::newRow("Enter") << 36 << int(Qt::Key_Return) << none << 28;
    QTest::newRow("left Ctrl") << 37 << int(Qt::Key_Control) << none << 29;
    QTest::newRow("left Shift") << 50 << int(Qt::Key_Shift) << shift << 42;
    // Only the keycode separates the two Shift keys: 62 - 8 = 54, where the key value alone gives
    // 42.
    QTest::newRow("right Shift") << 62 << int(Qt::Key_Shift) << shift << 54;
    QTest::newRow("left Alt") << 64 << int(Qt::Key_Alt) << none << 56;
    QTest::newRow("Space") << 65 << int(Qt::Key_Space) << none << 57;
    QTest::newRow("F1") << 67 << int(Qt::Key_F1) << none << 59;
    QTest::newRow("F10") << 76 << int(Qt::Key_F10) << none << 68;
    QTest::newRow("F11") << 95 << int(Qt::Key_F11) << none << 87;
    QTest::newRow("F12") << 96 << int(Qt::Key_F12) << none << 88;
    QTest::newRow("keypad 8") << 80 << int(Qt::Key_8) << keypad << 72;
    // Num Lock changes the key Qt reports from Key_8 to Key_Up, but the keycode stays 80 and so
    // does the code, 72.
    QTest::newRow("keypad 8 without Num Lock") << 80 << int(Qt::Key_Up) << keypad << 72;
    QTest::newRow("keypad *") << 63 << int(Qt::Key_Asterisk) << keypad << 55;
    QTest::newRow("keypad +") << 86 << int(Qt::Key_Plus) << keypad << 78;
    QTest::newRow("keypad .") << 91 << int(Qt::Key_Period) << keypad << 83;

    // Extended keys take the codes of the keys whose names they share.
    QTest::newRow("keypad Enter") << 104 << int(Qt::Key_Enter) << keypad << 28;
    // Subtracting 8 no longer works here: 105 - 8 = 97, yet the expected code is the left key's
    // 29.
    QTest::newRow("right Ctrl") << 105 << int(Qt::Key_Control) << none << 29;
    QTest::newRow("keypad /") << 106 << int(Qt::Key_Slash) << keypad << 53;
    QTest::newRow("Print") << 107 << int(Qt::Key_Print) << none << 55;
    QTest::newRow("right Alt") << 108 << int(Qt::Key_Alt) << none << 56;
    QTest::newRow("Home") << 110 << int(Qt::Key_Home) << none << 71;
    QTest::newRow("Up") << 111 << int(Qt::Key_Up) << none << 72;
    QTest::newRow("Page Up") << 112 << int(Qt::Key_PageUp) << none << 73;
    // No single offset fits the navigation keys. Their keycodes run without a break from 110 to
    // 119 while the codes skip 74, 76 and 78, so the difference shrinks from 39 at Home to 38 here
    // and 37 at Right.
    QTest::newRow("Left") << 113 << int(Qt::Key_Left) << none << 75;
    QTest::newRow("Right") << 114 << int(Qt::Key_Right) << none << 77;
    QTest::newRow("End") << 115 << int(Qt::Key_End) << none << 79;
    QTest::newRow("Down") << 116 << int(Qt::Key_Down) << none << 80;
    QTest::newRow("Page Down") << 117 << int(Qt::Key_PageDown) << none << 81;
    QTest::newRow("Insert") << 118 << int(Qt::Key_Insert) << none << 82;
    QTest::newRow("Delete") << 119 << int(Qt::Key_Delete) << none << 83;

    // Keys without a code on the PC keyboard, whatever Qt makes of them.
    QTest::newRow("volume up") << 123 << int(Qt::Key_VolumeUp) << none << 0;
    QTest::newRow("Pause") << 127 << int(Qt::Key_Pause) << none << 0;
    QTest::newRow("Super") << 133 << int(Qt::Key_Super_L) << none << 0;
    QTest::newRow("Menu") << 135 << int(Qt::Key_Menu) << none << 0;
    // A keycode that is present but has no code must end in 0 and not fall back on the key, which
    // would give 30 for A.
    QTest::newRow("remapped to a letter") << 200 << int(Qt::Key_A) << none << 0;

    // No native code: the key decides, as on a US layout.
    QTest::newRow("none: Z") << 0 << int(Qt::Key_Z) << none << 44;
    QTest::newRow("none: Up") << 0 << int(Qt::Key_Up) << none << 72;
    QTest::newRow("none: keypad 8") << 0 << int(Qt::Key_8) << keypad << 72;
    QTest::newRow("none: Shift") << 0 << int(Qt::Key_Shift) << shift << 42;
    QTest::newRow("none: Ä") << 0 << int(Qt::Key_Adiaeresis) << none << 0;
    // 8 - 8 leaves 0, which is no key, so this counts as having no native code and the key
    // decides: A gives 30. The first usable keycode is 9, Esc.
    QTest::newRow("below the first keycode") << 8 << int(Qt::Key_A) << none << 30;
}

// The translation is called directly, without an event, so these rows give the same result
// whichever platform plugin is running.
void TestKeyTranslation::xkbKeycode()
{
    QFETCH(int, keycode);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, code);
    QCOMPARE(int(ScanCodeFromXkbKeycode(quint32(keycode), key, modifiers)), code);
}

void TestKeyTranslation::platforms_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("xkb");

    QTest::newRow("xcb") << u"xcb"_qs << true;
    QTest::newRow("wayland") << u"wayland"_qs << true;
    // Wayland plugins come under several names, so comparing with "wayland" alone would miss this
    // row and the next.
    QTest::newRow("wayland-egl") << u"wayland-egl"_qs << true;
    QTest::newRow("wayland-xcomposite-glx") << u"wayland-xcomposite-glx"_qs << true;
    QTest::newRow("offscreen") << u"offscreen"_qs << false;
    QTest::newRow("minimal") << u"minimal"_qs << false;
    QTest::newRow("eglfs") << u"eglfs"_qs << false;
    // The name is a null string here, and the answer must be false, which leaves the translation
    // to the key.
    QTest::newRow("no GUI application") << QString() << false;
}

void TestKeyTranslation::platforms()
{
    QFETCH(QString, platform);
    QFETCH(bool, xkb);
    QCOMPARE(NativeScanCodesAreXkbKeycodes(platform), xkb);
}

// A key event with the keycode of the German Z: the physical key on X11 and
// Wayland, the US reading of its key elsewhere (the offscreen tests).
void TestKeyTranslation::eventOnThisPlatform()
{
    // 29 is the native scan code. Read as an XKB keycode it means 29 - 8 = 21, the US Y; where it
    // is not one it must be ignored, and Key_Z gives 44.
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, 29, 0x7a, 0);
    // The expectation depends on the same function that picks the path, so platforms() has to
    // check that function separately against fixed names.
    const int expected = NativeScanCodesAreXkbKeycodes(QGuiApplication::platformName()) ? 21 : 44;
    QCOMPARE(int(ScanCodeFromKeyEvent(event)), expected);
}

// Creates the application object before any slot runs, which gives platformName() a value in the
// last test. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(TestKeyTranslation)
#include "test_key_translation.moc"
