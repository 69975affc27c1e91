#pragma once
// What the Switches page does to the command line as the player edits it:
// the boxes and the gamma box follow the text (every edit), and a click on a
// box or a move of the gamma box changes only the switch it stands for,
// leaving the rest of the text as typed.
//
// Switches are named by their letters without the dash ("u", "cc"). Whether
// a switch is in the text is the presence rule of SwitchPosition: "-cc" is
// not "-c", and "x-d" holds "-d".
#include <QString>
#include <QStringView>
#include <optional>

namespace lumarc {

// The gamma box's range; 0 is the emulator's own gamma (no switch).
inline constexpr int kGammaMin = 0;
inline constexpr int kGammaMax = 5;

// "-" followed by the letters.
QString SwitchOf(QStringView letters);

// Whether the box of the switch is ticked for this text.
bool SwitchOn(const QString& text, QStringView letters);

// The letters of the switch that cannot stand beside this one (Force HiROM
// "h" and Force LoROM "l", Force NTSC "t" and Force PAL "u"); empty when
// there is none.
QString ExcludedSwitch(QStringView letters);

// The text once the player ticks (on) or clears (off) the box of a switch.
// Ticking adds the switch (AddSwitch) and takes out the switch it excludes;
// a switch already in the text leaves the text as it is, so a line that
// holds both of a pair keeps both until the player clears one of them.
// Clearing takes out every occurrence, so that the box, which follows the
// text, stays clear.
QString TickSwitch(const QString& text, QStringView letters, bool on);

// The text without any occurrence of the switch (each as RemoveSwitch takes
// it out); the text unchanged when there is none.
QString RemoveEverySwitch(const QString& text, const QString& aSwitch);

// A gamma switch in the text: "-g", one blank and one decimal digit, found
// by the presence rule (any case, followed by a blank or the end).
struct GammaSwitch {
    qsizetype at = 0; // 0-based index of its "-"
    int value = 0;    // 0 to 9
};
// The first gamma switch of the text, if there is one.
std::optional<GammaSwitch> FindGammaSwitch(const QString& text);

// What the gamma box shows for this text: the value of the first gamma
// switch, 0 when there is none. It can exceed kGammaMax for a switch typed by
// hand ("-g 9"); the box then shows its maximum.
int GammaOfText(const QString& text);

// The text once the gamma box is moved to value (0 to 9; others are brought
// into that range). A value above 0 replaces the value of the first gamma
// switch in place, or adds "-g value" when there is none; 0 takes out every
// gamma switch. The rest of the text stays as typed.
QString SetGamma(const QString& text, int value);

} // namespace lumarc
