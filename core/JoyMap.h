#pragma once
// The joystick map: eight slots (START, SELECT, Y, X, B, A, L, R), each a
// joystick button number, 0 for none.
#include <QByteArray>
#include <QList>
#include <QString>

namespace lumarc {

inline constexpr int kJoySlots = 8;

// The stored list split into items; missing slots up to eight take the
// default map's item; items after the eighth are kept.
QList<QByteArray> LoadJoyMapItems(QByteArrayView setting);
// "None" for the item "0", else "Button #" and the item.
QString JoyButtonCaption(const QByteArray& item);

} // namespace lumarc
