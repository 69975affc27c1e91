/*
 * Moves settings between the config lines and the record, driven by the settings table. Loading
 * finds all keys in one lookup and falls back to each row's default; storing gathers the values
 * and hands them to the line list in one call. Two helpers split and join comma lists.
 */
#include "core/EmulatorSettings.h"

#include "core/TextRules.h"

#include <array>

namespace lumarc {

namespace {
constexpr auto& kSettings = settings_table::kRows;
} // namespace

void LoadSettingsFromConfig(const ConfigLineList& lines, EmulatorSettingsRecord& settings)
{
    std::array<QByteArrayView, kSettings.size()> keys;
    for (size_t i = 0; i < kSettings.size(); ++i)
        keys[i] = QByteArrayView(kSettings[i].key);
    std::array<qsizetype, kSettings.size()> found;
    lines.FindKeys(keys, found);

    for (size_t i = 0; i < kSettings.size(); ++i) {
        const EmulatorSetting& entry = kSettings[i];
        const qsizetype index = found[i];
        if (entry.number) {
            qint32 value = entry.numberDefault;
            if (index >= 0) {
                const QByteArray text = ConfigLineList::ValueOfLine(lines.Line(index));
                // Text that gives no number counts as a missing key. The range is not checked
                // here: a FrameSkip of 12 loads as 12, and storing then skips it because its row
                // ends at 9.
                value = ParseIntegerText(QByteArrayView(text)).value_or(entry.numberDefault);
            }
            settings.*entry.number = value;
        } else {
            settings.*entry.text =
                index >= 0 ? ConfigLineList::ValueOfLine(lines.Line(index)) : QByteArray(entry.textDefault);
        }
    }
}

void StoreSettingsToConfig(const EmulatorSettingsRecord& settings, ConfigLineList& lines)
{
    std::array<ConfigKeyValue, kSettings.size()> items;
    size_t count = 0;
    for (const EmulatorSetting& entry : kSettings) {
        if (entry.number && !entry.InRange(settings.*entry.number))
            continue; // kept as the file has it
        ConfigKeyValue& item = items[count++];
        // Refers to the table's string literal without copying it; the literal outlives the list.
        item.key = QByteArray::fromRawData(entry.key, qsizetype(qstrlen(entry.key)));
        item.value = entry.number ? QByteArray::number(settings.*entry.number) : settings.*entry.text;
    }
    // Skipped rows leave unused items at the end, which must not be written.
    lines.SetValues(std::span(items).first(count));
}

QList<QByteArray> SplitCommaList(QByteArrayView text)
{
    QList<QByteArray> items;
    if (text.isEmpty())
        return items;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == ',') {
            items.append(TrimText(text.sliced(start, i - start)));
            start = i + 1;
        }
    }
    // The rest after the last comma is an item even when empty: "1,2," gives three.
    items.append(TrimText(text.sliced(start)));
    return items;
}

QByteArray JoinCommaList(const QList<QByteArray>& items)
{
    QByteArray text;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            text.append(", ");
        text.append(items[i]);
    }
    return text;
}

} // namespace lumarc
