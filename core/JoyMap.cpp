/*
 * Handles the joystick map as comma-separated text, and the numbers entered for its slots. The map
 * functions split the text on each call and keep nothing, while JoyButtonEntry remembers the slot,
 * number and time of the last digit so that the next one can go on from it.
 */
#include "core/JoyMap.h"

#include "core/EmulatorSettings.h"
#include "core/TextRules.h"

#include <QStringList>

namespace lumarc {

const std::array<const char*, kJoySlots> JoySlotButtonNames = {"START", "SELECT", "Y", "X", "B", "A", "L", "R"};

QList<QByteArray> LoadJoyMapItems(QByteArrayView setting)
{
    QList<QByteArray> items = SplitCommaList(setting);
    if (items.size() < kJoySlots) {
        const QList<QByteArray> defaults = SplitCommaList(kDefaultJoyMap);
        // A stored "3,1" keeps its two items and takes slots 2 to 7 from the default map, which
        // must therefore hold eight.
        for (qsizetype slot = items.size(); slot < kJoySlots; ++slot)
            items.append(defaults[slot]);
    }
    return items;
}

QString JoyButtonCaption(const QByteArray& item)
{
    return ChooseText(item == "0", QStringLiteral("None"), QStringLiteral("Button #") + QString::fromLatin1(item));
}

QString JoyMapHintText()
{
    return QStringLiteral("Type a button's number (1 to %1, 0 for none) or press the button on the pad.")
        .arg(kMaxJoyButton);
}

QString JoyMapChangesText(QByteArrayView before, QByteArrayView after)
{
    const QList<QByteArray> was = SplitCommaList(before);
    const QList<QByteArray> now = SplitCommaList(after);
    const auto word = [](const QList<QByteArray>& items, int slot) {
        return slot < items.size() ? JoyButtonCaption(items[slot]) : QStringLiteral("(none)");
    };
    QStringList changes;
    for (int slot = 0; slot < kJoySlots; ++slot) {
        // Where a list is too short for the slot, the slot counts as changed only if the other
        // list has it.
        const bool same = slot < was.size() && slot < now.size() ? was[slot] == now[slot]
                                                                 : (slot < was.size()) == (slot < now.size());
        if (!same)
            changes << QLatin1String(JoySlotButtonNames[std::size_t(slot)]) + u' ' + word(was, slot)
                    + QLatin1String(" -> ") + word(now, slot);
    }
    if (changes.isEmpty())
        return QString();
    return QLatin1String("Joystick: ") + changes.join(QLatin1String(", "));
}

std::optional<JoyButtonEntry::Result> JoyButtonEntry::Typed(int slot, QChar character, qint64 msecs)
{
    if (character < u'0' || character > u'9')
        return std::nullopt;
    const int digit = character.unicode() - u'0';
    // After Reset m_slot is -1, so the next digit begins a new number; a gap of exactly
    // kJoyDigitGapMs still goes on.
    const bool goesOn = slot == m_slot && msecs >= m_lastMsecs && msecs - m_lastMsecs <= kJoyDigitGapMs;
    Result result;
    // After 25, a 5 makes 255; a 6 would make 256, so it begins the number 6 with tooHigh set.
    if (goesOn && m_number * 10 + digit <= kMaxJoyButton) {
        m_number = m_number * 10 + digit;
    } else {
        result.tooHigh = goesOn;
        m_number = digit;
    }
    m_slot = slot;
    m_lastMsecs = msecs;
    result.item = QByteArray::number(m_number);
    return result;
}

std::optional<JoyButtonEntry::Result> JoyButtonEntry::Pressed(int button)
{
    // Button 254 is the last one taken, as 255. A refused button returns before Reset, so the
    // number being typed can still go on.
    if (button < 0 || button >= kMaxJoyButton)
        return std::nullopt;
    Reset();
    return Result{QByteArray::number(button + 1), false};
}

} // namespace lumarc
