#pragma once
// Keyboard scan codes (PC set 1 make codes 1 to 83), their names, the default
// keys of the two pads and the rule by which a key is put on a slot.
#include <QByteArray>
#include <QString>
#include <array>

namespace lumarc {

// Indexed by code 1 to 83; entry 0 is nullptr.
extern const std::array<const char*, 84> ScanCodeNames;
inline constexpr int kScanSlots = 12;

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
