#pragma once
// The emulator switches that the Switches page ticks, and the text
// operations that add and remove them from the command line.
#include <QString>
#include <array>

namespace lumarc {

// Indexed 1 to 12 by the Tag of SwitchCheck1 ... SwitchCheck12; entry 0 is
// unused. The letters are stored without the dash.
extern const std::array<const char*, 13> SwitchLetters;

// 1-based position of the switch in the text, or 0 when absent: the switch
// followed by a blank, upper-cased, looked for in the text followed by a
// blank, upper-cased.
qsizetype SwitchPosition(const QString& text, const QString& aSwitch);
inline bool SwitchPresent(const QString& text, const QString& aSwitch) { return SwitchPosition(text, aSwitch) > 0; }

// The text unchanged when the switch is present, else Trim(text + " " + switch).
QString AddSwitch(const QString& text, const QString& aSwitch);
// The text unchanged when the switch is absent, else the Trim of the text
// without the first occurrence. The blank behind it goes too when the start
// of the text or a blank (any code up to 32) is in front of it, so that no
// double blank is left.
QString RemoveSwitch(const QString& text, const QString& aSwitch);

} // namespace lumarc
