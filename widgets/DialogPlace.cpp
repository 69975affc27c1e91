#include "widgets/DialogPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace lumarc {

void CentreOnOwner(QWidget& dialog, const QWidget* owner)
{
    dialog.adjustSize();
    const QWidget* window = owner ? owner->window() : nullptr;
    const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QPoint centre = window && window->isVisible() ? window->frameGeometry().center() : area.center();
    // The frame is not known before the dialog is shown; the window
    // manager's title bar is left out of the reckoning, as it is small.
    QRect place(QPoint(), dialog.size());
    place.moveCenter(centre);
    place.moveLeft(std::clamp(place.left(), area.left(), std::max(area.left(), area.right() - place.width() + 1)));
    place.moveTop(std::clamp(place.top(), area.top(), std::max(area.top(), area.bottom() - place.height() + 1)));
    dialog.move(place.topLeft());
}

} // namespace lumarc
