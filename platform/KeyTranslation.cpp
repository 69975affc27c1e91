#include "platform/KeyTranslation.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace lumarc {

namespace {

// Keys of the numeric keypad, when Qt marks the event with KeypadModifier.
quint16 KeypadCode(int key)
{
    switch (key) {
    case Qt::Key_7:
    case Qt::Key_Home:
        return 71;
    case Qt::Key_8:
    case Qt::Key_Up:
        return 72;
    case Qt::Key_9:
    case Qt::Key_PageUp:
        return 73;
    case Qt::Key_Minus:
        return 74;
    case Qt::Key_4:
    case Qt::Key_Left:
        return 75;
    case Qt::Key_5:
    case Qt::Key_Clear:
        return 76;
    case Qt::Key_6:
    case Qt::Key_Right:
        return 77;
    case Qt::Key_Plus:
        return 78;
    case Qt::Key_1:
    case Qt::Key_End:
        return 79;
    case Qt::Key_2:
    case Qt::Key_Down:
        return 80;
    case Qt::Key_3:
    case Qt::Key_PageDown:
        return 81;
    case Qt::Key_0:
    case Qt::Key_Insert:
        return 82;
    case Qt::Key_Period:
    case Qt::Key_Comma:
    case Qt::Key_Delete:
        return 83;
    case Qt::Key_Asterisk:
        return 55;
    case Qt::Key_Slash:
        return 53; // the extended key that shares "/"'s code
    case Qt::Key_Enter:
    case Qt::Key_Return:
        return 28;
    default:
        return 0;
    }
}

// Letters in alphabetical order, by their place on the keyboard.
constexpr quint16 kLetterCodes[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, // A to M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, // N to Z
};

// XKB keycodes are the evdev key codes moved up by this much.
constexpr quint32 kXkbKeycodeOffset = 8;

// The set-1 code of a Linux evdev key code; 0 for a key that has none. The
// evdev codes of the keys of the PC keyboard are their set-1 codes; the
// extended keys, numbered after them, take the codes of the keys that share
// their names.
quint16 ScanCodeFromEvdevCode(quint32 evdev)
{
    // 86 is the key left of Z on ISO keyboards, 87 and 88 are F11 and F12.
    if ((evdev >= 1 && evdev <= 83) || (evdev >= 86 && evdev <= 88))
        return quint16(evdev);
    switch (evdev) {
    case 96:
        return 28; // keypad Enter
    case 97:
        return 29; // right Ctrl
    case 98:
        return 53; // keypad /
    case 99:
        return 55; // Print Screen
    case 100:
        return 56; // right Alt (AltGr)
    case 102:
        return 71; // Home
    case 103:
        return 72; // Up
    case 104:
        return 73; // Page Up
    case 105:
        return 75; // Left
    case 106:
        return 77; // Right
    case 107:
        return 79; // End
    case 108:
        return 80; // Down
    case 109:
        return 81; // Page Down
    case 110:
        return 82; // Insert
    case 111:
        return 83; // Delete
    default:
        return 0;
    }
}

} // namespace

bool NativeScanCodesAreXkbKeycodes(QStringView platformName)
{
    // The Wayland plugins are "wayland" and variants such as "wayland-egl".
    return platformName == u"xcb" || platformName == u"wayland" || platformName.startsWith(u"wayland-");
}

quint16 ScanCodeFromXkbKeycode(quint32 nativeScanCode, int key, Qt::KeyboardModifiers modifiers)
{
    if (nativeScanCode <= kXkbKeycodeOffset)
        return ScanCodeFromKey(key, modifiers);
    return ScanCodeFromEvdevCode(nativeScanCode - kXkbKeycodeOffset);
}

quint16 ScanCodeFromKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (const quint16 code = KeypadCode(key))
            return code;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return kLetterCodes[key - Qt::Key_A];
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return quint16(2 + (key - Qt::Key_1));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10)
        return quint16(59 + (key - Qt::Key_F1));

    switch (key) {
    case Qt::Key_Escape:
        return 1;
    case Qt::Key_Exclam:
        return 2;
    case Qt::Key_At:
        return 3;
    case Qt::Key_NumberSign:
        return 4;
    case Qt::Key_Dollar:
        return 5;
    case Qt::Key_Percent:
        return 6;
    case Qt::Key_AsciiCircum:
        return 7;
    case Qt::Key_Ampersand:
        return 8;
    case Qt::Key_Asterisk:
        return 9;
    case Qt::Key_ParenLeft:
        return 10;
    case Qt::Key_0:
    case Qt::Key_ParenRight:
        return 11;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return 12;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return 13;
    case Qt::Key_Backspace:
        return 14;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 15;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 26;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 28;
    case Qt::Key_Control:
        return 29;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 39;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 40;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 41;
    case Qt::Key_Shift:
        return 42;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 43;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 51;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return 52;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return 53;
    case Qt::Key_Print:
        return 55;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return 56;
    case Qt::Key_Space:
        return 57;
    case Qt::Key_CapsLock:
        return 58;
    case Qt::Key_NumLock:
        return 69;
    case Qt::Key_ScrollLock:
        return 70;
    case Qt::Key_Home:
        return 71;
    case Qt::Key_Up:
        return 72;
    case Qt::Key_PageUp:
        return 73;
    case Qt::Key_Left:
        return 75;
    case Qt::Key_Clear:
        return 76;
    case Qt::Key_Right:
        return 77;
    case Qt::Key_End:
        return 79;
    case Qt::Key_Down:
        return 80;
    case Qt::Key_PageDown:
        return 81;
    case Qt::Key_Insert:
        return 82;
    case Qt::Key_Delete:
        return 83;
    case Qt::Key_F11:
        return 87;
    case Qt::Key_F12:
        return 88;
    default:
        return 0;
    }
}

quint16 ScanCodeFromKeyEvent(const QKeyEvent& event)
{
    if (NativeScanCodesAreXkbKeycodes(QGuiApplication::platformName()))
        return ScanCodeFromXkbKeycode(event.nativeScanCode(), event.key(), event.modifiers());
    return ScanCodeFromKey(event.key(), event.modifiers());
}

} // namespace lumarc
