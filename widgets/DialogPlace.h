#pragma once
// Where a dialog opens: centred on the window that owns it, so that it comes
// up where the player looks, wherever that window was moved; kept inside the
// screen that shows the owner. Without an owner, centred on the primary
// screen. The dialog's size is its size hint (call after its layout is set).
class QWidget;

namespace lumarc {

void CentreOnOwner(QWidget& dialog, const QWidget* owner);

} // namespace lumarc
