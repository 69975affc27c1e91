#pragma once
// The forms are laid out in pixels for an 8-point system font. Captions are
// drawn here in the program's font (widgets/AppFont), whose metrics differ
// with the fonts a machine has. A caption that would be cut is given the
// room it needs, as an auto-sized control would take it: the control grows
// into the free space beside it (to the right when its text starts at the
// left, to the left when it ends at the right, both ways when centred),
// never over a neighbour and never beyond its parent's edge. Where that is
// not enough, the neighbour on the right of a left-aligned caption moves
// over into the free space it has itself; then the caption is drawn a pixel
// smaller; where even that does not fit, it is elided, with the whole
// caption as its tool tip and its accessible name.
//
// Captions: labels that do not wrap, check boxes, radio buttons and push
// buttons. The pages of a page control that are not on show are fitted when
// they are first shown, so that a window's first paint waits only for what
// it shows.
class QWidget;

namespace lumarc {

void FitCaptions(QWidget* form);

} // namespace lumarc
