#pragma once
// The keyboard's scan codes as the keyboard dialog assigns them: the make
// code of PC scan code set 1 without the extended-key prefix, so the separate
// arrow and editing keys give the codes of the keypad keys at the same place
// and the right Ctrl and Alt keys those of the left ones.
//
// The code is taken from the key Qt reports (and the keypad modifier), not
// from the native scan code: that is 0 on some platforms and means something
// else on others. Letters, digits and punctuation are read as on a US layout;
// a shifted symbol gives the code of its key ('!' gives 2, as '1' does).
#include <QtCore/qnamespace.h>

class QKeyEvent;

namespace lumarc {

// The scan code of the pressed key; 0 for a key that has none.
quint16 ScanCodeFromKeyEvent(const QKeyEvent& event);

// The same from a key and its modifiers.
quint16 ScanCodeFromKey(int key, Qt::KeyboardModifiers modifiers);

} // namespace lumarc
