/*
 * Names scan codes and keeps two rows of twelve codes, one for each pad. LoadRow fills a row from
 * a comma list, AssignKey changes the rows in memory, and StoreRow writes a row back into the list
 * it is given. The rows start as zeros, so a row is loaded before it is stored. AssignKey works on
 * Player and ActiveSlot, which must be set before it.
 */
#include "core/ScanCodes.h"

#include "core/EmulatorSettings.h"
#include "core/TextRules.h"

namespace lumarc {

// A name does not identify its code: "-" stands at both 12 and 74.
const std::array<const char*, 84> ScanCodeNames = {
    nullptr, "ESC",   "1",    "2",       "3",     "4",    "5",     "6",     "7",    "8",    "9", // 1-10
    "0",     "-",     "=",    "BACKSPC", "TAB",   "Q",    "W",     "E",     "R",    "T",         // 11-20
    "Y",     "U",     "I",    "O",       "P",     "[",    "]",     "ENTER", "CTRL", "A",         // 21-30
    "S",     "D",     "F",    "G",       "H",     "J",    "K",     "L",     ";",    "'",         // 31-40
    "~",     "LSHFT", "\\",   "Z",       "X",     "C",    "V",     "B",     "N",    "M",         // 41-50
    ",",     ".",     "/",    "RSHIFT",  "PRTSC", "ALT",  "SPACE", "CAPS",  "F1",   "F2",        // 51-60
    "F3",    "F4",    "F5",   "F6",      "F7",    "F8",   "F9",    "F10",   "NUM",  "SCRL",      // 61-70
    "HOME",  "UP",    "PGUP", "-",       "LEFT",  "KEY5", "RIGHT", "  ",    "END",  "DOWN",      // 71-80
    "PGDN",  "INS",   "DEL",                                                                     // 81-83
};

namespace {

bool ValidPlayer(int player) { return player == 0 || player == 1; }

} // namespace

QString ScanSlotText(quint16 code)
{
    // The bound is checked before the lookup, as a loaded row can hold codes up to 65535.
    const char* name = code < ScanCodeNames.size() ? ScanCodeNames[code] : nullptr;
    return QString::number(code) + u' ' + (name ? QString::fromLatin1(name) : QStringLiteral("?"));
}

void ScanKeySlots::ReplaceKeyEverywhere(quint16 code, quint16 replacement)
{
    if (code == replacement)
        return;
    for (auto& row : ScanKeys) {
        for (quint16& slot : row) {
            if (slot == code)
                slot = replacement;
        }
    }
}

void ScanKeySlots::AssignKey(quint16 code)
{
    if (code < 1 || code > 83)
        return;
    if (!ValidPlayer(Player) || ActiveSlot < 0 || ActiveSlot >= kScanSlots)
        return;
    const quint16 old = ScanKeys[Player][ActiveSlot];
    // The old key is handed out first; after the assignment below, this call would find the new
    // key on the active slot too and undo it. With player 1's defaults and slot 0 active, code 75
    // puts 77 on slot 1, then 75 on slot 0.
    ReplaceKeyEverywhere(code, old);
    ScanKeys[Player][ActiveSlot] = code;
}

void ScanKeySlots::LoadRow(int player, QByteArrayView setting)
{
    if (!ValidPlayer(player))
        return;
    const QList<QByteArray> items = SplitCommaList(setting);
    for (int slot = 0; slot < kScanSlots; ++slot) {
        quint16 code = DefaultScanKeys[player][slot];
        if (slot < items.size()) {
            // Large and negative numbers wrap instead of failing: "65613" gives 77 and "-1" gives
            // 65535.
            if (const std::optional<qint32> value = ParseIntegerText(QByteArrayView(items[slot])))
                code = static_cast<quint16>(static_cast<quint32>(*value) & 0xFFFFu);
        }
        ScanKeys[player][slot] = code;
    }
}

QByteArray ScanKeySlots::StoreRow(int player, QByteArrayView originalSetting) const
{
    if (!ValidPlayer(player))
        return originalSetting.toByteArray();
    QList<QByteArray> items = SplitCommaList(originalSetting);
    // A short list is padded so that the twelve writes below stay within it.
    while (items.size() < kScanSlots)
        items.append(QByteArray());
    for (int slot = 0; slot < kScanSlots; ++slot)
        items[slot] = QByteArray::number(ScanKeys[player][slot]);
    return JoinCommaList(items);
}

} // namespace lumarc
