#pragma once
// Names for screen readers where Qt finds none by itself. A control linked
// to its label (the label's buddy) is named after the label by Qt; these
// cover the rest.
class QLabel;
class QWidget;

namespace lumarc {

// Names the control after a label that stands beside it without being
// linked to it (such a label takes no access key): the label's text. A spin
// box's edit box is named with it.
void NameAfterLabel(QWidget* control, const QLabel* label);

// Names the edit box inside each spin box of the form like the spin box
// itself (after its label), so that the focused edit is read with its name.
// Call once the form's own names are set.
void NameSpinBoxEdits(QWidget* form);

} // namespace lumarc
