/*
 * Binds the buttons of two players to keyboard scan codes and describes the bindings in words.
 * LoadRow fills a player's row from a comma-separated setting, AssignKey changes the active slot
 * and whatever slots held the new key, and StoreRow writes a row back into such a list. AssignKey
 * reports what it did as a ScanKeyAssignment, which AssignmentText turns into a sentence.
 * ScanRowChangesText does not use the loaded rows: it compares two stored lists directly, cutting
 * numbers to 16 bits just as LoadRow does.
 */
#include "core/ScanCodes.h"

#include "core/ConfigChanges.h"
#include "core/EmulatorSettings.h"
#include "core/TextRules.h"

#include <QStringList>

namespace lumarc {

// The index is the scan code, so an entry added or dropped in the middle renames every key after
// it. Entry 0 is null, "-" stands at both 12 and 74, and 78 holds only blanks; code that shows
// these names has to allow for all three.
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

// The index is the slot number and also the item's position in a stored row, so reordering the
// names would relabel existing settings.
const std::array<const char*, kScanSlots> ScanSlotButtonNames = {
    "Right", "Left", "Down", "Up", "START", "SELECT", "B", "Y", "A", "X", "L", "R",
};

namespace {

bool ValidPlayer(int player) { return player == 0 || player == 1; }
bool ValidSlot(int slot) { return slot >= 0 && slot < kScanSlots; }

bool Named(quint16 code) { return code >= kFirstScanCode && code <= kLastScanCode; }

// "A and B", "A, B and C".
QString Enumeration(const QStringList& words)
{
    // value(0) gives an empty string for an empty list, where first() would not be allowed.
    if (words.size() < 2)
        return words.value(0);
    return QStringList(words.first(words.size() - 1)).join(QLatin1String(", ")) + QLatin1String(" and ") + words.last();
}

// A key of the PC keyboard that lies beyond the table.
QString KeyBeyondTable(quint16 code)
{
    switch (code) {
    case 87:
        return QStringLiteral("F11");
    case 88:
        return QStringLiteral("F12");
    default:
        return QString();
    }
}

// An item of a stored list as a sentence names it.
QString ItemWord(const QList<QByteArray>& items, int slot)
{
    if (slot >= items.size())
        return QStringLiteral("(none)");
    // Keeps the low 16 bits, as LoadRow does, so the sentence names the key that would be loaded:
    // 65566 becomes 30, which is A.
    if (const std::optional<qint32> value = ParseIntegerText(QByteArrayView(items[slot])))
        return ScanKeyWord(static_cast<quint16>(static_cast<quint32>(*value) & 0xFFFFu));
    return u'"' + VisibleLineText(items[slot]) + u'"';
}

// Whether two items stand for the same key.
bool SameItem(const QList<QByteArray>& a, const QList<QByteArray>& b, int slot)
{
    const bool inA = slot < a.size(), inB = slot < b.size();
    // At least one item is missing here. Two missing items are the same; a missing one differs
    // from any that is present, even an empty one.
    if (!inA || !inB)
        return inA == inB;
    const std::optional<qint32> x = ParseIntegerText(QByteArrayView(a[slot]));
    const std::optional<qint32> y = ParseIntegerText(QByteArrayView(b[slot]));
    if (x && y)
        return (static_cast<quint32>(*x) & 0xFFFFu) == (static_cast<quint32>(*y) & 0xFFFFu);
    // A number never equals a text, and two texts have to match byte for byte.
    return !x && !y && a[slot] == b[slot];
}

} // namespace

// Players count from 0 in the code and from 1 in the text; any value but 1 reads as Player 1.
QString PlayerName(int player) { return QStringLiteral("Player %1").arg(player == 1 ? 2 : 1); }

QString ScanKeyWord(quint16 code)
{
    // The range test comes first because it guards the index into the table. A blank name would be
    // invisible in a sentence, so 78 reads "code 78".
    if (!Named(code) || QByteArray(ScanCodeNames[code]).trimmed().isEmpty())
        return QStringLiteral("code %1").arg(code);
    const QString name = QString::fromLatin1(ScanCodeNames[code]);
    // Letters and longer names stand bare; digits and signs are quoted, so code 6 reads "5" in
    // quotes and is not taken for a number.
    if (name.size() != 1 || (name[0] >= u'A' && name[0] <= u'Z'))
        return name;
    QString word = u'"' + name + u'"';
    // A sign that two keys share gets its code added, so the "-" keys read "-" (12) and "-" (74).
    for (quint16 other = kFirstScanCode; other <= kLastScanCode; ++other) {
        if (other != code && name == QLatin1String(ScanCodeNames[other]))
            return word + QStringLiteral(" (%1)").arg(code);
    }
    return word;
}

// The player is named only when the slot is not ownPlayer's: START for one's own, Player 2's START
// for the other's.
QString ScanSlotWord(int player, int slot, int ownPlayer)
{
    const QString button =
        ValidSlot(slot) ? QLatin1String(ScanSlotButtonNames[std::size_t(slot)]) : QStringLiteral("slot %1").arg(slot);
    return player == ownPlayer ? button : PlayerName(player) + QLatin1String("'s ") + button;
}

QList<ScanSlotChange> ScanKeyAssignment::Taken() const
{
    QList<ScanSlotChange> taken;
    for (const ScanSlotChange& change : changes) {
        if (change.player != player || change.slot != slot)
            taken.append(change);
    }
    return taken;
}

QString AssignmentText(const ScanKeyAssignment& assignment, const QString& keyName)
{
    using Outcome = ScanKeyAssignment::Outcome;
    const QString slot = ScanSlotWord(assignment.player, assignment.slot, assignment.player);
    switch (assignment.outcome) {
    case Outcome::NoActiveSlot:
        return QString();
    case Outcome::NoScanCode: {
        // The caller's name for the key wins; F11 and F12 are the only names filled in from the
        // code.
        QString name = keyName.isEmpty() ? KeyBeyondTable(assignment.code) : keyName;
        if (name.isEmpty())
            name = QStringLiteral("This key");
        return name + QLatin1String(" cannot be assigned: the emulator knows no scan code for it");
    }
    case Outcome::AlreadyThere:
        return slot + QLatin1String(" is ") + ScanKeyWord(assignment.code) + QLatin1String(" already");
    case Outcome::Assigned:
        break;
    }
    const QString key = ScanKeyWord(assignment.code);
    const QList<ScanSlotChange> taken = assignment.Taken();
    // No other slot held the key, so the sentence names the key that was replaced. It is found in
    // the changes, because an assignment that leaves the slot as it was ends as AlreadyThere.
    if (taken.isEmpty()) {
        quint16 old = 0;
        for (const ScanSlotChange& change : assignment.changes) {
            if (change.player == assignment.player && change.slot == assignment.slot)
                old = change.before;
        }
        return slot + QLatin1String(" is now ") + key + QLatin1String(" in place of ") + ScanKeyWord(old);
    }
    QStringList slots;
    for (const ScanSlotChange& change : taken)
        slots << ScanSlotWord(change.player, change.slot, assignment.player);
    // The first taken slot speaks for all, since AssignKey gives each of them the same old key. If
    // the active slot held A and START held S, assigning S reads: S was START; START is now A.
    const QString now = ScanKeyWord(taken.first().after);
    return key + QLatin1String(" was ") + Enumeration(slots) + QLatin1String("; ")
        + (taken.size() == 1 ? slots.first() + QLatin1String(" is now ") : QStringLiteral("they are now ")) + now;
}

QString ScanRowChangesText(int player, QByteArrayView before, QByteArrayView after)
{
    const QList<QByteArray> was = SplitCommaList(before);
    const QList<QByteArray> now = SplitCommaList(after);
    QStringList changes;
    // Items beyond the last slot are not compared, so a difference there alone gives an empty
    // text.
    for (int slot = 0; slot < kScanSlots; ++slot) {
        if (!SameItem(was, now, slot))
            changes << QLatin1String(ScanSlotButtonNames[std::size_t(slot)]) + u' ' + ItemWord(was, slot)
                    + QLatin1String(" -> ") + ItemWord(now, slot);
    }
    if (changes.isEmpty())
        return QString();
    return PlayerName(player) + QLatin1String(": ") + changes.join(QLatin1String(", "));
}

QString ScanSlotText(quint16 code)
{
    // Gives "30 A" for 30, and "?" for code 0, whose entry is null, or for a code past the table.
    const char* name = code < ScanCodeNames.size() ? ScanCodeNames[code] : nullptr;
    return QString::number(code) + u' ' + (name ? QString::fromLatin1(name) : QStringLiteral("?"));
}

void ScanKeySlots::ReplaceKeyEverywhere(quint16 code, quint16 replacement)
{
    if (code == replacement)
        return;
    // Goes through both players' rows, so a key can be taken from the other player too.
    for (auto& row : ScanKeys) {
        for (quint16& slot : row) {
            if (slot == code)
                slot = replacement;
        }
    }
}

ScanKeyAssignment ScanKeySlots::AssignKey(quint16 code)
{
    using Outcome = ScanKeyAssignment::Outcome;
    ScanKeyAssignment done;
    done.code = code;
    done.player = Player;
    done.slot = ActiveSlot;
    // Returns with the outcome still at its initial value and the table untouched.
    if (!ValidPlayer(Player) || !ValidSlot(ActiveSlot))
        return done;
    if (!Named(code)) {
        done.outcome = Outcome::NoScanCode;
        return done;
    }
    const quint16 old = ScanKeys[Player][ActiveSlot];
    if (old == code) {
        done.outcome = Outcome::AlreadyThere;
        return done;
    }
    const ScanKeySlots before = *this;
    // The order matters. The old key is read first, and the replacement runs before the active
    // slot is written; the other way round it would turn the new key in that slot back into the
    // old one.
    ReplaceKeyEverywhere(code, old);
    ScanKeys[Player][ActiveSlot] = code;

    done.outcome = Outcome::Assigned;
    // Comparing with the copy lists each slot that changed, the active one included, by player and
    // then by slot.
    for (int player = 0; player < 2; ++player) {
        for (int slot = 0; slot < kScanSlots; ++slot) {
            const quint16 was = before.ScanKeys[player][slot];
            if (was != ScanKeys[player][slot])
                done.changes.append({player, slot, was, ScanKeys[player][slot]});
        }
    }
    return done;
}

void ScanKeySlots::LoadRow(int player, QByteArrayView setting)
{
    if (!ValidPlayer(player))
        return;
    const QList<QByteArray> items = SplitCommaList(setting);
    for (int slot = 0; slot < kScanSlots; ++slot) {
        // The default stays when the item is missing or is not a number, so a short or damaged
        // setting still fills the whole row.
        quint16 code = DefaultScanKeys[player][slot];
        if (slot < items.size()) {
            // Only the low 16 bits are kept and the table's range is not checked: -1 loads as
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
    // Starts from the original list so that items beyond the last slot are kept; a short list is
    // padded first, because the loop below assigns by index.
    QList<QByteArray> items = SplitCommaList(originalSetting);
    while (items.size() < kScanSlots)
        items.append(QByteArray());
    // Every slot is written as a number, so an item that LoadRow could not read is replaced by the
    // code now in its slot.
    for (int slot = 0; slot < kScanSlots; ++slot)
        items[slot] = QByteArray::number(ScanKeys[player][slot]);
    return JoinCommaList(items);
}

} // namespace lumarc
