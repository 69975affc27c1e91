#pragma once
// Keyboard scan codes (PC set 1 make codes 1 to 83), their names, the default
// keys of the two pads and the rule by which a key is put on a slot.
#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

namespace lumarc {

// Indexed by code 1 to 83; entry 0 is nullptr.
extern const std::array<const char*, 84> ScanCodeNames;
inline constexpr int kScanSlots = 12;
// The codes that can be assigned: those the table names.
inline constexpr quint16 kFirstScanCode = 1;
inline constexpr quint16 kLastScanCode = 83;
static_assert(kLastScanCode + 1 == ScanCodeNames.size());

// The default keys of the two pads as KAVRO.CFG writes them (ScanKey1,
// ScanKey2), in slot order right, left, down, up, START, SELECT, B, Y, A, X,
// L, R.
inline constexpr char kDefaultScanKey1[] = "77, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81";
inline constexpr char kDefaultScanKey2[] = "51, 49, 50, 37, 29, 56, 45, 44, 32, 31, 33, 46";

// The numbers of such a list, read at compile time.
constexpr std::array<quint16, kScanSlots> ScanKeyRow(const char* text)
{
    std::array<quint16, kScanSlots> row{};
    int slot = 0;
    for (const char* c = text; *c && slot < kScanSlots; ++c) {
        if (*c >= '0' && *c <= '9')
            row[std::size_t(slot)] = quint16(row[std::size_t(slot)] * 10 + (*c - '0'));
        else if (*c == ',')
            ++slot;
    }
    return row;
}

// Row 0 player 1, row 1 player 2, from the lists above.
inline constexpr std::array<std::array<quint16, kScanSlots>, 2> DefaultScanKeys = {ScanKeyRow(kDefaultScanKey1),
                                                                                   ScanKeyRow(kDefaultScanKey2)};
static_assert(DefaultScanKeys[0][0] == 77 && DefaultScanKeys[0][11] == 81 && DefaultScanKeys[1][11] == 46);

// "77 RIGHT"; a code without a name shows as the code, a blank and "?".
QString ScanSlotText(quint16 code);

// The pad button of each slot as texts name it: "Right", "Left", "Down",
// "Up", "START", "SELECT", "B", "Y", "A", "X", "L", "R".
extern const std::array<const char*, kScanSlots> ScanSlotButtonNames;
// "Player 1" for row 0, "Player 2" for row 1.
QString PlayerName(int player);
// A key as a sentence names it: its name (D, RIGHT); a name of one
// character other than a letter in double quotes ("," and "7"), with the
// code after it where two codes share the name ("-" (74)); "code 78" for a
// code whose name is blank or that has no name (code 0).
QString ScanKeyWord(quint16 code);
// A slot as a sentence names it: its button alone in the own row ("Left"),
// with the player in the other one ("Player 2's A").
QString ScanSlotWord(int player, int slot, int ownPlayer);

// One slot whose key an assignment changed.
struct ScanSlotChange {
    int player = 0;
    int slot = 0;
    quint16 before = 0;
    quint16 after = 0;
    friend bool operator==(const ScanSlotChange&, const ScanSlotChange&) = default;
};

// What an assignment did.
struct ScanKeyAssignment {
    enum class Outcome {
        Assigned,     // the active slot took the key; see changes
        AlreadyThere, // the active slot held the key already: nothing changed
        NoScanCode,   // the key has no code from 1 to 83: nothing changed
        NoActiveSlot, // there was no slot to assign to: nothing changed
    };
    Outcome outcome = Outcome::NoActiveSlot;
    quint16 code = 0; // the key given
    int player = 0;   // the active slot: the own row and its slot
    int slot = 0;
    // Every slot of either row whose key changed, row 0 first and in slot
    // order within a row; the active slot is one of them.
    QList<ScanSlotChange> changes;

    // The changes other than the active slot's: the slots that held the
    // key and now hold the active slot's old key.
    QList<ScanSlotChange> Taken() const;
};

// The line the keyboard dialog shows (and announces) after an assignment:
//   "Right is now D in place of RIGHT"
//   "D was Player 2's A; Player 2's A is now RIGHT"
//   "D was Left and Player 2's A; they are now RIGHT"
//   "Right is D already"
//   "F11 cannot be assigned: the emulator knows no scan code for it"
// keyName names the pressed key when it has no scan code in the table;
// without it the codes 87 and 88 are named F11 and F12, and any other key
// is "This key". Empty when there was no slot.
QString AssignmentText(const ScanKeyAssignment& assignment, const QString& keyName = {});

// The keys of one row that differ between two stored lists, by button:
// "Player 2: A D -> RIGHT, START CTRL -> D"; empty when the twelve slots
// hold the same keys. An item that is not a number is shown as written, a
// missing one as "(none)".
QString ScanRowChangesText(int player, QByteArrayView before, QByteArrayView after);

// The two rows of twelve slots that the keyboard dialog edits.
class ScanKeySlots {
public:
    quint16 ScanKeys[2][kScanSlots] = {};
    int Player = 0;     // the dialog's own row
    int ActiveSlot = 0; // the slot that last had the focus

    // Sets every slot of both rows that holds code to replacement.
    void ReplaceKeyEverywhere(quint16 code, quint16 replacement);
    // Puts code on the active slot of the own row; the key that slot gives up
    // goes to every slot of either row that held code, so a key taken from
    // another slot, the other player's too, leaves that slot the active
    // slot's old key. Codes outside 1 to 83 do nothing. Says what changed.
    ScanKeyAssignment AssignKey(quint16 code);

    // Fills a row from a stored list: each numeric item's low 16 bits, the
    // default for an item that is not a number or is missing.
    void LoadRow(int player, QByteArrayView setting);
    // The stored list with items one to twelve replaced by the row; items
    // after the twelfth are kept; the result has ", " between items.
    QByteArray StoreRow(int player, QByteArrayView originalSetting) const;
};

} // namespace lumarc
