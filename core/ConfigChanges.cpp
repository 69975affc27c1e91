/*
 * Works out how a configuration's lines differ before and after the settings are written, and
 * turns the result into text for the user. A comparison walks both lists by index and fills a
 * ConfigChanges, and the two overloads that know the file's bytes or size also set the flag for
 * line ends. ConfigChangesText then reads that result, asking PadChangesText for a summary by
 * button and VisibleLineText for a printable form of each line. Nothing here keeps state between
 * calls or writes to a file.
 */
#include "core/ConfigChanges.h"

#include "core/EmulatorSettings.h"
#include "core/JoyMap.h"
#include "core/ScanCodes.h"

#include <QStringList>

#include <algorithm>

namespace lumarc {

ConfigChanges CompareConfigLines(const ConfigLineList& before, const ConfigLineList& after)
{
    ConfigChanges changes;
    const qsizetype common = std::min(before.Count(), after.Count());
    for (qsizetype i = 0; i < common; ++i) {
        // These views point into the two lists, so a recorded change takes its own copies and can
        // outlive both.
        const QByteArrayView a = before.Line(i);
        const QByteArrayView b = after.Line(i);
        // A line the settings did not touch is the same bytes in both.
        if ((a.data() != b.data() || a.size() != b.size()) && a != b)
            changes.lines.append(
                {ConfigLineChange::Changed, i, before.Line(i).toByteArray(), after.Line(i).toByteArray()});
    }
    // At most one of this loop and the next runs, since common equals the shorter count. With 3
    // lines before and 5 after, indices 3 and 4 are appended.
    for (qsizetype i = common; i < after.Count(); ++i)
        changes.lines.append({ConfigLineChange::Appended, i, QByteArray(), after.Line(i).toByteArray()});
    for (qsizetype i = common; i < before.Count(); ++i)
        changes.lines.append({ConfigLineChange::Removed, i, before.Line(i).toByteArray(), QByteArray()});
    return changes;
}

ConfigChanges CompareConfigFile(QByteArrayView fileBytes, const ConfigLineList& after)
{
    ConfigLineList before;
    before.SetText(fileBytes);
    ConfigChanges changes = CompareConfigLines(before, after);
    // The save writes each line and CR LF: the bytes are the lines as saved
    // when every CR is one of a CR LF pair, every LF too, and the last line
    // has its end.
    const qsizetype pairs = fileBytes.count(QByteArrayView("\r\n"));
    // For "a\r\nb\n" there is one pair and one CR but two LFs, so the flag is set. An empty file
    // has no line ends to change and leaves it false.
    changes.lineEndsChange = !fileBytes.isEmpty()
        && (!fileBytes.endsWith(QByteArrayView("\r\n")) || fileBytes.count('\r') != pairs
            || fileBytes.count('\n') != pairs);
    return changes;
}

// fileLines must still be as loaded, because TextSize follows every line put into the list since.
ConfigChanges CompareConfigFile(const ConfigLineList& fileLines, qint64 fileSize, const ConfigLineList& after)
{
    ConfigChanges changes = CompareConfigLines(fileLines, after);
    // Each line end of the file is one byte (CR, LF) or two (CR LF), and the
    // last line may have none; the save writes two for every line. The bytes
    // are the lines as saved exactly when they have the size the save gives.
    changes.lineEndsChange = fileSize > 0 && fileSize != fileLines.TextSize();
    // No line end is longer than two bytes, so one short end cannot be made up for by another:
    // "a\nb\r\n" has 5 bytes where the save gives 6.
    return changes;
}

namespace {

// The length of the UTF-8 sequence that starts at bytes[i], or 0 when the
// bytes there are no valid, shortest sequence of a character.
qsizetype Utf8SequenceAt(QByteArrayView bytes, qsizetype i, char32_t& character)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the
    // range tests below.
    const auto at = [&](qsizetype k) { return quint8(bytes[k]); };
    const quint8 lead = at(i);
    qsizetype length = 0;
    quint8 low = 0x80, high = 0xBF; // the range of the second byte
    if (lead < 0x80) {
        character = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // shorter forms
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        // A continuation byte without a lead, 0xC0, 0xC1 and everything above 0xF4 end up here.
        return 0;
    }
    // A sequence cut off by the end of the line is invalid. From here on a return of 0 can leave
    // character partly built, so callers must ignore it then.
    if (i + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        const quint8 next = at(i + k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
            return 0;
        // Each further byte adds six bits: C3 A9 starts as 0x03 and becomes 0xE9.
        character = (character << 6) | (next & 0x3F);
    }
    return length;
}

bool ShownAsEscape(char32_t c) { return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F); }

void AppendEscape(QString& text, quint8 byte)
{
    // Only the digits are upper-cased, so the x stays small; the padding keeps two digits, as in
    // \x0A.
    text += QLatin1String("\\x") + QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString PadChangesText(const ConfigLineChange& change)
{
    if (change.kind == ConfigLineChange::Removed)
        return QString();
    struct PadList {
        const char* key;
        const char* defaultValue;
        int player; // -1 for the joystick map
    };
    static constexpr PadList kLists[] = {
        {"ScanKey1", kDefaultScanKey1, 0},
        {"ScanKey2", kDefaultScanKey2, 1},
        {kJoyMapKey, kDefaultJoyMap, -1},
    };
    for (const PadList& list : kLists) {
        // The new line decides which list applies, and the first key that matches settles the
        // result.
        if (!ConfigLineList::LineMatchesKey(change.after, list.key))
            continue;
        // A key missing from the file was read as its default.
        QByteArray before = list.defaultValue;
        if (change.kind == ConfigLineChange::Changed) {
            // The old line at this index belonged to something else, so its value is no basis for
            // comparing slots.
            if (!ConfigLineList::LineMatchesKey(change.before, list.key))
                return QString();
            before = ConfigLineList::ValueOfLine(change.before);
        }
        const QByteArray after = ConfigLineList::ValueOfLine(change.after);
        return list.player < 0 ? JoyMapChangesText(before, after) : ScanRowChangesText(list.player, before, after);
    }
    return QString();
}

QString VisibleLineText(QByteArrayView line, qsizetype maxChars)
{
    QString text;
    qsizetype i = 0;
    // The limit is tested before each character, so the last one is never split, but an escape may
    // take the text a little past maxChars.
    while (i < line.size() && text.size() < maxChars) {
        char32_t c = 0;
        const qsizetype length = Utf8SequenceAt(line, i, c);
        if (length == 0) {
            AppendEscape(text, quint8(line[i]));
            // Only one byte is skipped, so a valid character right after a bad byte is still
            // recognised.
            ++i;
            continue;
        }
        if (c == u'\\')
            text += QLatin1String("\\\\");
        else if (ShownAsEscape(c)) {
            // A control character can take two bytes: U+0085 is stored as C2 85 and shows as
            // \xC2\x85.
            for (qsizetype k = 0; k < length; ++k)
                AppendEscape(text, quint8(line[i + k]));
        } else
            text += QString::fromUcs4(&c, 1);
        i += length;
    }
    if (i < line.size())
        text += QStringLiteral(" ... (%1 more bytes)").arg(line.size() - i);
    return text;
}

QString ConfigChangesText(const ConfigChanges& changes, qsizetype maxShown, const QString& lineEndsSentence)
{
    if (changes.lines.isEmpty() && !changes.lineEndsChange)
        return QStringLiteral("no line changes");
    QStringList out;
    if (changes.lines.isEmpty())
        out << QStringLiteral("no line changes");
    // A negative maxShown counts as 0, which keeps the loop and the count of the rest in range.
    const qsizetype shown = std::min(changes.lines.size(), std::max<qsizetype>(maxShown, 0));
    ConfigLineChange::Kind section = ConfigLineChange::Changed;
    for (qsizetype i = 0; i < shown; ++i) {
        const ConfigLineChange& change = changes.lines.at(i);
        const QString number = QString::number(change.line + 1);
        // A heading appears whenever the kind differs from the entry before, so each kind gets one
        // heading only because the comparison lists the kinds in groups. The test for i == 0 is
        // needed as section already starts as Changed.
        if (i == 0 || change.kind != section) {
            if (i > 0)
                out << QString();
            section = change.kind;
            out << (section == ConfigLineChange::Changed        ? QStringLiteral("Changed lines:")
                        : section == ConfigLineChange::Appended ? QStringLiteral("Appended lines:")
                                                                : QStringLiteral("Removed lines:"));
        }
        const QString pad = PadChangesText(change);
        switch (change.kind) {
        case ConfigLineChange::Changed:
            out << QStringLiteral("Line %1").arg(number);
            if (!pad.isEmpty())
                out << QStringLiteral("  ") + pad;
            out << QStringLiteral("  old: ") + VisibleLineText(change.before);
            out << QStringLiteral("  new: ") + VisibleLineText(change.after);
            break;
        case ConfigLineChange::Appended:
            if (!pad.isEmpty())
                out << pad + QStringLiteral(" (from the defaults)");
            out << QStringLiteral("Line %1: ").arg(number) + VisibleLineText(change.after);
            break;
        case ConfigLineChange::Removed:
            out << QStringLiteral("Line %1: ").arg(number) + VisibleLineText(change.before);
            break;
        }
    }
    // With 45 changes and a limit of 40 this is 5, and the text says "... and 5 more line
    // changes."
    const qsizetype rest = changes.lines.size() - shown;
    if (rest > 0)
        out << QString()
            << (rest == 1 ? QStringLiteral("... and 1 more line change.")
                          : QStringLiteral("... and %1 more line changes.").arg(rest));
    if (changes.lineEndsChange)
        out << QString()
            << (lineEndsSentence.isEmpty() ? QStringLiteral("Every line end is written as CR LF.") : lineEndsSentence);
    return out.join(u'\n');
}

} // namespace lumarc
