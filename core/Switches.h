#pragma once
// The emulator switches that the Switches page ticks, and the text
// operations that add and remove them from the command line.
#include <QString>

#include <array>
#include <span>

namespace lumarc {

// One switch of the emulator that a check box stands for. A new switch is a
// row of the table below: the Switches page makes its check box from it.
struct EmulatorSwitch {
    const char* letters; // without the dash: "cc" is the switch "-cc"
    const char* caption; // the check box's caption; "&&" shows one "&"
    // The box shares the line of the one before it on the page, in the
    // right-hand column; otherwise it starts a line of its own.
    bool besidePrevious;
};

inline constexpr std::array kEmulatorSwitches{
    EmulatorSwitch{"c", "Scale to fit screen (320x240)/No image scale (640x480)", false},
    EmulatorSwitch{"cc", "No image scale && center image (640x480)", false},
    EmulatorSwitch{"d", "Start with debugger", false},
    EmulatorSwitch{"h", "Force HiROM", false},
    EmulatorSwitch{"l", "Force LoROM", true},
    EmulatorSwitch{"q", "Enable Sound Buffering (Temporary)", false},
    EmulatorSwitch{"t", "Force NTSC", false},
    EmulatorSwitch{"u", "Force PAL", true},
    EmulatorSwitch{"w", "Enable VSync", false},
    EmulatorSwitch{"x", "Disable ADSR->GAIN switching", true},
    EmulatorSwitch{"i", "Uninterleave ROM image", false},
    EmulatorSwitch{"sa", "Show all extensions in GUI", true},
};

inline std::span<const EmulatorSwitch> EmulatorSwitchTable() { return kEmulatorSwitches; }

// The switch as the command line holds it: "-" and its letters.
QString SwitchText(const EmulatorSwitch& aSwitch);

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
