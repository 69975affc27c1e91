#pragma once
// The twenty-one settings of KAVRO.CFG that Lumarc manages, and the comma
// lists of the three list-valued ones.
#include "core/ConfigLines.h"
#include "core/ScanCodes.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <span>

namespace lumarc {

// The joystick map is read from and written to this one key.
inline constexpr char kJoyMapKey[] = "JoyMap1";
inline constexpr char kDefaultJoyMap[] = "0, 0, 1, 3, 2, 4, 5, 6";

// A number holds the value of its line as the integer rule reads it (32 bits,
// so that a value past a control's range is not taken for another one).
struct EmulatorSettingsRecord {
    qint32 FrameSkip = 0;
    qint32 AutoFrameSkip = 0;
    qint32 Player1Device = 0;
    qint32 Player2Device = 0;
    QByteArray ScanKey1;
    QByteArray ScanKey2;
    QByteArray JoyMap;
    qint32 Execute = 0;
    qint32 VideoMode = 0;
    qint32 Sound = 0;
    qint32 SoundRate = 0;
    qint32 Stereo = 0;
    qint32 GUIDisable = 0;
    qint32 Scanlines = 0;
    qint32 Interpolation = 0;
    qint32 EnterSkip = 0;
    qint32 Force8bit = 0;
    QByteArray SaveDirectory;
    QByteArray GameDirectory;
    qint32 CopyMethod = 0;
    qint32 NewGfx = 0;

    bool operator==(const EmulatorSettingsRecord&) const = default;
};

// How a setting is held and edited.
enum class SettingKind {
    Number, // a number from a range; a page shows it
    Text,   // a line of text; a page shows it in an edit box
    List,   // a comma list; a dialog of its own edits it
};

// One managed key: the record's field that holds it, its default and, for a
// number, the values Lumarc shows and writes. A number read from the file
// outside them (a flag of 2, an index past the last item, 256 percent) is
// kept as the file has it: its line is not written until the value is set
// to one of the range.
struct EmulatorSetting {
    const char* key;
    SettingKind kind;
    qint32 EmulatorSettingsRecord::*number;
    QByteArray EmulatorSettingsRecord::*text;
    qint32 numberDefault;
    const char* textDefault;
    qint32 least;
    qint32 most;

    constexpr bool InRange(qint32 value) const { return value >= least && value <= most; }
};

namespace settings_table {
using Record = EmulatorSettingsRecord;

constexpr EmulatorSetting Number(const char* key, qint32 Record::*field, qint32 defaultValue, qint32 least, qint32 most)
{
    return {key, SettingKind::Number, field, nullptr, defaultValue, nullptr, least, most};
}
// On when 1, off otherwise; Lumarc writes 0 and 1.
constexpr EmulatorSetting OnOff(const char* key, qint32 Record::*field, qint32 defaultValue)
{
    return Number(key, field, defaultValue, 0, 1);
}
constexpr EmulatorSetting Text(const char* key, QByteArray Record::*field, const char* defaultValue)
{
    return {key, SettingKind::Text, nullptr, field, 0, defaultValue, 0, 0};
}
constexpr EmulatorSetting List(const char* key, QByteArray Record::*field, const char* defaultValue)
{
    return {key, SettingKind::List, nullptr, field, 0, defaultValue, 0, 0};
}

// The managed settings, one row each, in the order in which they are read,
// written, shown and taken back. A new setting is a field of the record and
// a row here; the page that shows it binds its control to the field.
inline constexpr std::array kRows{
    Number("FrameSkip", &Record::FrameSkip, 0, 0, 9),
    OnOff("AutoFrameSkip", &Record::AutoFrameSkip, 1),
    Number("Player1Device", &Record::Player1Device, 1, 0, 6),
    Number("Player2Device", &Record::Player2Device, 0, 0, 6),
    List("ScanKey1", &Record::ScanKey1, kDefaultScanKey1),
    List("ScanKey2", &Record::ScanKey2, kDefaultScanKey2),
    List(kJoyMapKey, &Record::JoyMap, kDefaultJoyMap),
    Number("Execute", &Record::Execute, 100, 0, 150),
    Number("VideoMode", &Record::VideoMode, 1, 0, 7),
    OnOff("Sound", &Record::Sound, 0),
    Number("SoundRate", &Record::SoundRate, 2, 0, 3),
    OnOff("Stereo", &Record::Stereo, 0),
    OnOff("GUIDisable", &Record::GUIDisable, 0),
    OnOff("Scanlines", &Record::Scanlines, 0),
    OnOff("Interpolation", &Record::Interpolation, 0),
    OnOff("EnterSkip", &Record::EnterSkip, 0),
    OnOff("Force8bit", &Record::Force8bit, 0),
    Text("SaveDirectory", &Record::SaveDirectory, ""),
    Text("GameDirectory", &Record::GameDirectory, "E:\\KAVRO"),
    Number("CopyMethod", &Record::CopyMethod, 0, 0, 2),
    OnOff("NewGfx", &Record::NewGfx, 0),
};
} // namespace settings_table

inline std::span<const EmulatorSetting> EmulatorSettingTable() { return settings_table::kRows; }

// The row of a field of the record, found while compiling: a field without
// a row does not build.
consteval const EmulatorSetting& SettingOf(qint32 EmulatorSettingsRecord::*field)
{
    for (const EmulatorSetting& row : settings_table::kRows)
        if (row.number == field)
            return row;
    throw "the field has no row in the settings table";
}
consteval const EmulatorSetting& SettingOf(QByteArray EmulatorSettingsRecord::*field)
{
    for (const EmulatorSetting& row : settings_table::kRows)
        if (row.text == field)
            return row;
    throw "the field has no row in the settings table";
}

// Fills every field from the lines, with the defaults for missing keys.
void LoadSettingsFromConfig(const ConfigLineList& lines, EmulatorSettingsRecord& settings);
// Writes the fields into the lines, in table order; a number outside its
// range leaves its line as it is.
void StoreSettingsToConfig(const EmulatorSettingsRecord& settings, ConfigLineList& lines);

// "1, 2,3" gives 1, 2 and 3; every item trimmed; the empty text gives none.
QList<QByteArray> SplitCommaList(QByteArrayView text);
// The items joined by ", ".
QByteArray JoinCommaList(const QList<QByteArray>& items);

} // namespace lumarc
