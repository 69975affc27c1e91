#pragma once
// Menus that may hold many entries (the favourites) scroll within the screen,
// one column high at most, with scroll arrows at the ends: without this some
// styles spread a long menu into side-by-side columns that run off the
// screen's edge.
class QMenu;

namespace lumarc {

// Makes the menu scroll when its entries do not fit on the screen.
void MakeMenuScroll(QMenu& menu);

} // namespace lumarc
