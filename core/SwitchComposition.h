#pragma once
// A game's own switches, layered over the command line for all games: per
// switch, as for all games, on or off; the gamma as for all games or a value.
// Run passes the line for all games with the game's choices laid over it.
#include <QMap>
#include <QString>
#include <QStringView>
#include <optional>

namespace lumarc {

enum class SwitchChoice {
    AsForAllGames, // the box partly checked
    On,
    Off,
};

// The letters of the switches that a game can have choices of: those of
// SwitchLetters, compared ignoring case; the table's spelling, or empty when
// the letters are none of them.
QString KnownSwitchLetters(QStringView letters);

struct GameSwitchChoices {
    // By the switch's letters as SwitchLetters spells them ("u", "cc"); only
    // On and Off are held, a switch not held is as for all games.
    QMap<QString, SwitchChoice> switches;
    // nullopt: as for all games; 0 (no gamma switch) to kGammaMax.
    std::optional<int> gamma;

    SwitchChoice Choice(QStringView letters) const;
    // Sets the choice of a known switch (unknown letters are ignored).
    // Turning a switch on turns the switch it excludes (ExcludedSwitch) off,
    // as ticking one of the pair clears the other.
    void SetChoice(QStringView letters, SwitchChoice choice);
    // A gamma out of range is held at the nearest bound.
    void SetGamma(std::optional<int> value);
    // Nothing of the game's own: the game runs with the line for all games.
    bool IsEmpty() const { return switches.isEmpty() && !gamma; }
    bool operator==(const GameSwitchChoices&) const = default;
};

// The command line Run passes for a game: allGames with each switch the game
// has on added (AddSwitch), each switch it has off taken out wherever it
// stands (RemoveEverySwitch), and, when the game has a gamma of its own, that
// gamma in place of the first gamma switch and every other one taken out (0:
// none at all). A switch the game has on also takes out of allGames the one
// it excludes, unless the game has that one on too. With no choices the
// line is allGames, unchanged.
QString ComposeCommandLine(const QString& allGames, const GameSwitchChoices& game);

} // namespace lumarc
