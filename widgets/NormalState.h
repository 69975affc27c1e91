#pragma once
// Windows of a fixed size (their layout fixes it: QLayout::SetFixedSize)
// cannot be maximised or made full screen. The title bar offers no maximise
// button where the window system lets the program choose; a request that
// still arrives (a title bar the toolkit draws itself, a shortcut of the
// desktop) is undone, and the window goes back to its size.
//
// Under Wayland the compositor answers a maximise request with a size the
// window must then take, or the connection is ended; the window is let out
// of its size for that one answer, put back to normal, and held at its size
// again once the compositor has let it go.
class QWidget;

namespace lumarc {

// Call after the window flags are set.
void RefuseLargeStates(QWidget* window);

} // namespace lumarc
