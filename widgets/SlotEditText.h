#pragma once
// The slot edits of the keyboard and joystick dialogs are 56 pixels wide,
// narrower than some of their texts ("14 BACKSPC", "Button #12"). A text that
// does not fit is drawn condensed (and at worst one pixel smaller) so that it
// is read in full; the others keep the dialog's font.
class QLineEdit;
class QString;

namespace lumarc {

void SetSlotEditText(QLineEdit& edit, const QString& text);

} // namespace lumarc
