// The scan codes that keys pressed in the keyboard dialog stand for. The
// offscreen platform gives no native scan codes, so these come from the key
// and the keypad modifier alone, as they must on every platform.
#include "platform/KeyTranslation.h"

#include <QKeyEvent>
#include <QtTest>

using namespace lumarc;

class TestKeyTranslation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scanCode_data();
    void scanCode();
    void letters();
};

void TestKeyTranslation::scanCode_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("code");

    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;

    QTest::newRow("Esc") << int(Qt::Key_Escape) << none << 1;
    QTest::newRow("1") << int(Qt::Key_1) << none << 2;
    QTest::newRow("9") << int(Qt::Key_9) << none << 10;
    QTest::newRow("0") << int(Qt::Key_0) << none << 11;
    QTest::newRow("! is shifted 1") << int(Qt::Key_Exclam) << shift << 2;
    QTest::newRow(") is shifted 0") << int(Qt::Key_ParenRight) << shift << 11;
    QTest::newRow("* is shifted 8") << int(Qt::Key_Asterisk) << shift << 9;
    QTest::newRow("-") << int(Qt::Key_Minus) << none << 12;
    QTest::newRow("_") << int(Qt::Key_Underscore) << shift << 12;
    QTest::newRow("=") << int(Qt::Key_Equal) << none << 13;
    QTest::newRow("+ is shifted =") << int(Qt::Key_Plus) << shift << 13;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << 14;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << 15;
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << shift << 15;
    QTest::newRow("[") << int(Qt::Key_BracketLeft) << none << 26;
    QTest::newRow("}") << int(Qt::Key_BraceRight) << shift << 27;
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << 28;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << 28;
    QTest::newRow("Ctrl") << int(Qt::Key_Control) << Qt::KeyboardModifiers(Qt::ControlModifier) << 29;
    QTest::newRow(";") << int(Qt::Key_Semicolon) << none << 39;
    QTest::newRow(":") << int(Qt::Key_Colon) << shift << 39;
    QTest::newRow("'") << int(Qt::Key_Apostrophe) << none << 40;
    QTest::newRow("\"") << int(Qt::Key_QuoteDbl) << shift << 40;
    QTest::newRow("`") << int(Qt::Key_QuoteLeft) << none << 41;
    QTest::newRow("~") << int(Qt::Key_AsciiTilde) << shift << 41;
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
    QTest::newRow("F11") << int(Qt::Key_F11) << none << 87;
    QTest::newRow("F12") << int(Qt::Key_F12) << none << 88;

    // The separate arrow and editing keys give the keypad keys' codes.
    QTest::newRow("Home") << int(Qt::Key_Home) << none << 71;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << 72;
    QTest::newRow("PgUp") << int(Qt::Key_PageUp) << none << 73;
    QTest::newRow("Left") << int(Qt::Key_Left) << none << 75;
    QTest::newRow("Right") << int(Qt::Key_Right) << none << 77;
    QTest::newRow("End") << int(Qt::Key_End) << none << 79;
    QTest::newRow("Down") << int(Qt::Key_Down) << none << 80;
    QTest::newRow("PgDn") << int(Qt::Key_PageDown) << none << 81;
    QTest::newRow("Insert") << int(Qt::Key_Insert) << none << 82;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << 83;

    // Keypad keys by their own codes, with Num Lock on or off.
    QTest::newRow("keypad 7") << int(Qt::Key_7) << keypad << 71;
    QTest::newRow("keypad 8") << int(Qt::Key_8) << keypad << 72;
    QTest::newRow("keypad 9") << int(Qt::Key_9) << keypad << 73;
    QTest::newRow("keypad -") << int(Qt::Key_Minus) << keypad << 74;
    QTest::newRow("keypad 4") << int(Qt::Key_4) << keypad << 75;
    QTest::newRow("keypad 5") << int(Qt::Key_5) << keypad << 76;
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
    QTest::newRow("keypad /") << int(Qt::Key_Slash) << keypad << 53;

    // Keys without a code on the PC keyboard.
    QTest::newRow("Super") << int(Qt::Key_Super_L) << none << 0;
    QTest::newRow("Menu") << int(Qt::Key_Menu) << none << 0;
    QTest::newRow("umlaut") << int(Qt::Key_Adiaeresis) << none << 0;
    QTest::newRow("volume") << int(Qt::Key_VolumeUp) << none << 0;
    QTest::newRow("unknown") << int(Qt::Key_unknown) << none << 0;
}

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
    const QByteArray rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    const int firstCodes[] = {16, 30, 44};
    int seen = 0;
    for (int r = 0; r < 3; ++r) {
        for (qsizetype i = 0; i < rows[r].size(); ++i) {
            const int key = Qt::Key_A + (rows[r][i] - 'A');
            for (const Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)})
                QCOMPARE(int(ScanCodeFromKey(key, m)), firstCodes[r] + int(i));
            ++seen;
        }
    }
    QCOMPARE(seen, 26);
}

QTEST_GUILESS_MAIN(TestKeyTranslation)
#include "test_key_translation.moc"
