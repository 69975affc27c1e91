/*
 * Turns the stored joystick list into items that cover at least every slot, and an item into its
 * button caption.
 */
#include "core/JoyMap.h"

#include "core/EmulatorSettings.h"
#include "core/TextRules.h"

namespace lumarc {

QList<QByteArray> LoadJoyMapItems(QByteArrayView setting)
{
    QList<QByteArray> items = SplitCommaList(setting);
    if (items.size() < kJoySlots) {
        const QList<QByteArray> defaults = SplitCommaList(kDefaultJoyMap);
        // Filling goes by position: "5, 7" becomes 5, 7, 1, 3, 2, 4, 5, 6.
        for (qsizetype slot = items.size(); slot < kJoySlots; ++slot)
            items.append(defaults[slot]);
    }
    return items;
}

QString JoyButtonCaption(const QByteArray& item)
{
    return ChooseText(item == "0", QStringLiteral("None"), QStringLiteral("Button #") + QString::fromLatin1(item));
}

} // namespace lumarc
