#pragma once
// The twenty-one settings of KAVRO.CFG that Lumarc manages, and the comma
// lists of the three list-valued ones.
#include "core/ConfigLines.h"
#include "core/ScanCodes.h"

#include <QByteArray>
#include <QList>

#include <span>

namespace lumarc {

// The joystick map is read from and written to this one key.
inline constexpr char kJoyMapKey[] = "JoyMap1";
inline constexpr char kDefaultJoyMap[] = "0, 0, 1, 3, 2, 4, 5, 6";

struct EmulatorSettingsRecord {
    quint8 FrameSkip = 0;
    quint8 AutoFrameSkip = 0;
    quint8 Player1Device = 0;
    quint8 Player2Device = 0;
    QByteArray ScanKey1;
    QByteArray ScanKey2;
    QByteArray JoyMap;
    quint8 Execute = 0;
    quint8 VideoMode = 0;
    quint8 Sound = 0;
    quint8 SoundRate = 0;
    quint8 Stereo = 0;
    quint8 GUIDisable = 0;
    quint8 Scanlines = 0;
    quint8 Interpolation = 0;
    quint8 EnterSkip = 0;
    quint8 Force8bit = 0;
    QByteArray SaveDirectory;
    QByteArray GameDirectory;
    quint8 CopyMethod = 0;
    quint8 NewGfx = 0;

    bool operator==(const EmulatorSettingsRecord&) const = default;
};

// One managed key: the record's field that holds it (a number or a text),
// its default, and the object name of the main window's control that shows
// it. The three lists have no control: their dialogs edit them.
struct EmulatorSetting {
    const char* key;
    quint8 EmulatorSettingsRecord::*number;
    QByteArray EmulatorSettingsRecord::*text;
    qint32 numberDefault;
    const char* textDefault;
    const char* control;
};

// The managed settings, one row each, in the order in which they are
// read, written, shown and taken back. A new setting is a field of the
// record and a row here.
std::span<const EmulatorSetting> EmulatorSettingTable();

// Fills every field from the lines, with the defaults for missing keys.
void LoadSettingsFromConfig(const ConfigLineList& lines, EmulatorSettingsRecord& settings);
// Writes every field into the lines, in table order.
void StoreSettingsToConfig(const EmulatorSettingsRecord& settings, ConfigLineList& lines);

// "1, 2,3" gives 1, 2 and 3; every item trimmed; the empty text gives none.
QList<QByteArray> SplitCommaList(QByteArrayView text);
// The items joined by ", ".
QByteArray JoinCommaList(const QList<QByteArray>& items);

} // namespace lumarc
