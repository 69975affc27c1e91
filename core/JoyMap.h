#pragma once
// The joystick map: eight slots (START, SELECT, Y, X, B, A, L, R), each a
// joystick button number, 0 for none.
#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace lumarc {

inline constexpr int kJoySlots = 8;

// The highest button number a slot takes. KAVRO.CFG holds each of the
// emulator's numbers in one unsigned byte (every numeric setting is 0 to
// 255), and the map's items are such numbers; a pad's button beyond it
// cannot be written into the map.
inline constexpr int kMaxJoyButton = 255;
// Digits typed into one slot at most this far apart make one number.
inline constexpr qint64 kJoyDigitGapMs = 1000;

// The pad button of each slot: "START", "SELECT", "Y", "X", "B", "A", "L",
// "R".
extern const std::array<const char*, kJoySlots> JoySlotButtonNames;

// The stored list split into items; missing slots up to eight take the
// default map's item; items after the eighth are kept.
QList<QByteArray> LoadJoyMapItems(QByteArrayView setting);
// "None" for the item "0", else "Button #" and the item.
QString JoyButtonCaption(const QByteArray& item);

// What the joystick dialog says its slots take.
QString JoyMapHintText();

// The slots of the map that differ between two stored lists, by button:
// "Joystick: START None -> Button #3, Y Button #1 -> Button #12"; empty
// when the eight slots hold the same items.
QString JoyMapChangesText(QByteArrayView before, QByteArrayView after);

// The number typed or pressed into the slots of the joystick dialog. A digit
// typed into a slot within kJoyDigitGapMs of the digit before it, into the
// same slot, goes on the number ("1", "2" make 12) as long as the number
// stays at most kMaxJoyButton; otherwise it begins a new number. A leading
// 0 is dropped ("0", "7" make 7); 0 alone is none. A button pressed on a pad
// is its number at once and ends the number being typed. The time is given
// by the caller, in milliseconds of a clock that does not go back.
class JoyButtonEntry {
public:
    struct Result {
        QByteArray item;      // the slot's new item: the number in decimal
        bool tooHigh = false; // the digit began a new number, as going on would pass kMaxJoyButton
        friend bool operator==(const Result&, const Result&) = default;
    };

    // A character typed into a slot; nothing for a character other than the
    // ten digits, which leaves the number being typed as it is.
    std::optional<Result> Typed(int slot, QChar character, qint64 msecs);
    // A pad's button, counted from 0 (the first is number 1), pressed while
    // a slot has the focus; nothing for a button beyond kMaxJoyButton.
    std::optional<Result> Pressed(int button);
    // Ends the number being typed (the focus left the slot).
    void Reset() { m_slot = -1; }

private:
    int m_slot = -1; // the slot being typed into, -1 for none
    int m_number = 0;
    qint64 m_lastMsecs = 0;
};

} // namespace lumarc
