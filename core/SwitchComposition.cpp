/*
 * Builds one game's command line from the line for all games and that game's own choices. Choices
 * are stored under the spelling of the emulator's switch table, and a switch without an entry
 * follows the line for all games. Composing first removes what the choices rule out, repeating
 * until the text settles, and only then adds what they ask for.
 */
#include "core/SwitchComposition.h"

#include "core/SwitchEditing.h"
#include "core/Switches.h"

#include <algorithm>

namespace lumarc {

namespace {

constexpr qsizetype kGammaSwitchLength = 4; // "-g 3"

// The text with its first gamma switch only; every later one is taken out.
QString KeepFirstGamma(const QString& text)
{
    const std::optional<GammaSwitch> first = FindGammaSwitch(text);
    if (!first)
        return text;
    // The text up to and including the first switch is kept as it is; only what follows is
    // searched and changed.
    const QString head = text.left(first->at + kGammaSwitchLength);
    const QString tail = text.mid(first->at + kGammaSwitchLength);
    if (!FindGammaSwitch(tail))
        return text;
    const QString rest = SetGamma(tail, 0);
    return rest.isEmpty() ? head : head + u' ' + rest;
}

} // namespace

QString KnownSwitchLetters(QStringView letters)
{
    for (const EmulatorSwitch& row : EmulatorSwitchTable()) {
        const QLatin1String known(row.letters);
        if (letters.compare(known, Qt::CaseInsensitive) == 0)
            return QString(known);
    }
    return QString();
}

SwitchChoice GameSwitchChoices::Choice(QStringView letters) const
{
    // Letters not in the table look up the empty name, under which SetChoice stores nothing.
    return switches.value(KnownSwitchLetters(letters), SwitchChoice::AsForAllGames);
}

void GameSwitchChoices::SetChoice(QStringView letters, SwitchChoice choice)
{
    const QString known = KnownSwitchLetters(letters);
    if (known.isEmpty())
        return;
    if (choice == SwitchChoice::AsForAllGames) {
        switches.remove(known);
        return;
    }
    switches.insert(known, choice);
    // Turning a switch on also stores Off for the one it excludes. That Off stays when this switch
    // is later changed again.
    const QString excluded = ExcludedSwitch(known);
    if (choice == SwitchChoice::On && !excluded.isEmpty())
        switches.insert(excluded, SwitchChoice::Off);
}

void GameSwitchChoices::SetGamma(std::optional<int> value)
{
    // No value means gamma as for all games, while a stored 0 takes the gamma switches out when
    // the line is composed.
    gamma = value ? std::optional<int>(std::clamp(*value, kGammaMin, kGammaMax)) : std::nullopt;
}

QString ComposeCommandLine(const QString& allGames, const GameSwitchChoices& game)
{
    if (game.IsEmpty())
        return allGames;
    const auto choiceOf = [&game](const QString& letters) {
        return game.switches.value(letters, SwitchChoice::AsForAllGames);
    };

    // What goes comes out first, until nothing more does: a removal can
    // bring another switch together from the text around it ("-u-g 2 -x"
    // without "-g 2" holds "-u").
    QString text = allGames;
    for (QString before; before != text;) {
        before = text;
        for (const EmulatorSwitch& row : EmulatorSwitchTable()) {
            const QString letters = QLatin1String(row.letters);
            const SwitchChoice choice = choiceOf(letters);
            if (choice == SwitchChoice::Off) {
                text = RemoveEverySwitch(text, SwitchOf(letters));
            } else if (choice == SwitchChoice::On) {
                // If both of an excluding pair are On, neither is removed here.
                const QString excluded = ExcludedSwitch(letters);
                if (!excluded.isEmpty() && choiceOf(excluded) != SwitchChoice::On)
                    text = RemoveEverySwitch(text, SwitchOf(excluded));
            }
        }
        // Above 0, a first gamma switch stays for the SetGamma call after the loop.
        if (game.gamma)
            text = *game.gamma > 0 ? KeepFirstGamma(text) : lumarc::SetGamma(text, 0);
    }
    // Then what is added, at the end: that brings no switch together.
    if (game.gamma && *game.gamma > 0)
        text = lumarc::SetGamma(text, *game.gamma);
    // Additions follow the table's order, not the order in which choices were made.
    for (const EmulatorSwitch& row : EmulatorSwitchTable()) {
        const QString letters = QLatin1String(row.letters);
        if (choiceOf(letters) == SwitchChoice::On)
            text = AddSwitch(text, SwitchOf(letters));
    }
    return text;
}

} // namespace lumarc
