#pragma once
// The keyboard's scan codes as the keyboard dialog assigns them: the make
// code of PC scan code set 1 without the extended-key prefix, so the separate
// arrow and editing keys give the codes of the keypad keys at the same place
// and the right Ctrl and Alt keys those of the left ones.
//
// The emulator reads physical keys, so the code names the key that was
// pressed, wherever the keyboard layout puts its letters. On X11 and Wayland
// it comes from the native scan code, which there is the XKB keycode: the
// Linux evdev key code plus 8. Elsewhere, and for events that carry no native
// code (0, as from the offscreen platform or synthesized events), it comes
// from the key Qt reports and the keypad modifier, read as on a US layout; a
// shifted symbol then gives the code of its key ('!' gives 2, as '1' does).
#include <QStringView>
#include <QtCore/qnamespace.h>

class QKeyEvent;

namespace lumarc {

// The scan code of the pressed key; 0 for a key that has none.
quint16 ScanCodeFromKeyEvent(const QKeyEvent& event);

// Whether the native scan codes of the named Qt platform are XKB keycodes.
bool NativeScanCodesAreXkbKeycodes(QStringView platformName);

// The scan code of a key whose native scan code is an XKB keycode. A native
// code of 8 or less stands for none, and the key and modifiers decide.
quint16 ScanCodeFromXkbKeycode(quint32 nativeScanCode, int key, Qt::KeyboardModifiers modifiers);

// The scan code from a key and its modifiers alone, as on a US layout.
quint16 ScanCodeFromKey(int key, Qt::KeyboardModifiers modifiers);

} // namespace lumarc
