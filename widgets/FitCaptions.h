#pragma once
// The forms are laid out in pixels for an 8-point system font. Captions are
// drawn here in Liberation Sans, which runs a little wider, so a caption
// that would be cut is given the width it needs, as an auto-sized label
// would take it; never beyond the right edge of its parent.
class QWidget;

namespace lumarc {

void FitCaptions(QWidget* form);

} // namespace lumarc
