#include "core/EmulatorSettings.h"

#include "core/TextRules.h"

#include <array>

namespace lumarc {

namespace {

using Record = EmulatorSettingsRecord;

constexpr EmulatorSetting Num(const char* key, quint8 Record::*field, qint32 defaultValue, const char* control)
{
    return {key, field, nullptr, defaultValue, nullptr, control};
}

constexpr EmulatorSetting Str(const char* key, QByteArray Record::*field, const char* defaultValue, const char* control)
{
    return {key, nullptr, field, 0, defaultValue, control};
}

constexpr auto kSettings = std::to_array<EmulatorSetting>({
    Num("FrameSkip", &Record::FrameSkip, 0, "FrameSkipSpin"),
    Num("AutoFrameSkip", &Record::AutoFrameSkip, 1, "AutoFrameSkipCheck"),
    Num("Player1Device", &Record::Player1Device, 1, "Player1DeviceCombo"),
    Num("Player2Device", &Record::Player2Device, 0, "Player2DeviceCombo"),
    Str("ScanKey1", &Record::ScanKey1, kDefaultScanKey1, nullptr),
    Str("ScanKey2", &Record::ScanKey2, kDefaultScanKey2, nullptr),
    Str(kJoyMapKey, &Record::JoyMap, kDefaultJoyMap, nullptr),
    Num("Execute", &Record::Execute, 100, "ExecuteSpin"),
    Num("VideoMode", &Record::VideoMode, 1, "VideoModeGroup"),
    Num("Sound", &Record::Sound, 0, "SoundCheck"),
    Num("SoundRate", &Record::SoundRate, 2, "SoundRateGroup"),
    Num("Stereo", &Record::Stereo, 0, "StereoCheck"),
    Num("GUIDisable", &Record::GUIDisable, 0, "DisableGUICheck"),
    Num("Scanlines", &Record::Scanlines, 0, "ScanlinesCheck"),
    Num("Interpolation", &Record::Interpolation, 0, "InterpolationCheck"),
    Num("EnterSkip", &Record::EnterSkip, 0, "EnterSkipCheck"),
    Num("Force8bit", &Record::Force8bit, 0, "Force8bitCheck"),
    Str("SaveDirectory", &Record::SaveDirectory, "", "SaveDirEdit"),
    Str("GameDirectory", &Record::GameDirectory, "E:\\KAVRO", "GameDirEdit"),
    Num("CopyMethod", &Record::CopyMethod, 0, "CopyMethodCombo"),
    Num("NewGfx", &Record::NewGfx, 0, "NewGfxCheck"),
});

} // namespace

std::span<const EmulatorSetting> EmulatorSettingTable() { return kSettings; }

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
                value = ParseIntegerText(QByteArrayView(text)).value_or(entry.numberDefault);
            }
            settings.*entry.number = static_cast<quint8>(static_cast<quint32>(value) & 0xFFu);
        } else {
            settings.*entry.text =
                index >= 0 ? ConfigLineList::ValueOfLine(lines.Line(index)) : QByteArray(entry.textDefault);
        }
    }
}

void StoreSettingsToConfig(const EmulatorSettingsRecord& settings, ConfigLineList& lines)
{
    std::array<ConfigKeyValue, kSettings.size()> items;
    for (size_t i = 0; i < kSettings.size(); ++i) {
        const EmulatorSetting& entry = kSettings[i];
        items[i].key = QByteArray::fromRawData(entry.key, qsizetype(qstrlen(entry.key)));
        items[i].value = entry.number ? QByteArray::number(uint(settings.*entry.number)) : settings.*entry.text;
    }
    lines.SetValues(items);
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
