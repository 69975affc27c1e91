#pragma once
// Keyboard scan codes (PC set 1 make codes 1 to 83), their names, the default
// keys of the two pads and the rule by which a key is put on a slot.
#include <QByteArray>
#include <QString>
#include <array>

namespace lumarc {

// Indexed by code 1 to 83; entry 0 is nullptr.
extern const std::array<const char*, 84> ScanCodeNames;
// Row 0 player 1, row 1 player 2; slot order right, left, down, up, START,
// SELECT, B, Y, A, X, L, R.
extern const quint16 DefaultScanKeys[2][12];

inline constexpr int kScanSlots = 12;

// "77 RIGHT"; a code without a name shows as the code, a blank and "?".
QString ScanSlotText(quint16 code);

// The two rows of twelve slots that the keyboard dialog edits.
class ScanKeySlots {
public:
    quint16 ScanKeys[2][kScanSlots] = {};
    int Player = 0;     // the dialog's own row
    int ActiveSlot = 0; // the slot that last had the focus

    // Sets every slot of both rows that holds code to replacement.
    void ReplaceKeyEverywhere(quint16 code, quint16 replacement);
    // Puts code on the active slot of the own row; the key that slot gives up
    // goes to every slot that held code. Codes outside 1 to 83 do nothing.
    void AssignKey(quint16 code);

    // Fills a row from a stored list: each numeric item's low 16 bits, the
    // default for an item that is not a number or is missing.
    void LoadRow(int player, QByteArrayView setting);
    // The stored list with items one to twelve replaced by the row; items
    // after the twelfth are kept; the result has ", " between items.
    QByteArray StoreRow(int player, QByteArrayView originalSetting) const;
};

} // namespace lumarc
