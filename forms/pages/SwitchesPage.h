#pragma once
// The Switches page: the emulator's extra command line, with a check box per
// switch of the switch table and the gamma box, for all games or, when a ROM
// is current, for that game alone ("Switches for:").
//
// For all games the Command Line box holds the working copy of the line, and
// the boxes follow its text on every edit; a click or a move of the gamma box
// changes only its own switch. For the game the boxes have three states (as
// for all games, on, off), the gamma box "As for all games" or a value, and
// the Command Line box shows, read-only, the line Run passes for the game:
// the line for all games with the game's choices laid over it. The game's
// choices as last applied are the store's; the page keeps the player's
// changes to them, game by game, until they are applied or thrown away.
// Nothing on the page touches the committed command line or the store.
#include "core/GameSwitches.h"
#include "core/RomTitle.h"
#include "core/Switches.h"
#include "forms/pages/SettingsPage.h"

#include <QHash>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace Ui {
class SwitchesPage;
}

namespace lumarc {

// The current ROM as the page shows it.
struct SwitchesGame {
    QString path;                        // empty: no ROM is current
    QString title;                       // the drop-down names the game by it
    bool reading = false;                // header and identity are being read
    std::optional<RomHeader> header;     // nullopt: not read (yet)
    std::optional<RomIdentity> identity; // nullopt: not read (yet), or the image cannot be read
};

// Choices of a game changed on the page and not applied yet.
struct EditedGameSwitches {
    RomIdentity identity;
    GameSwitchChoices choices;
    QString path; // of the ROM they were made with
};

class SwitchesPage : public SettingsPage {
    Q_OBJECT

public:
    enum class For { AllGames, ThisGame };

    SwitchesPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent = nullptr);
    ~SwitchesPage() override;

    QLineEdit* CommandLineEdit() const;
    QComboBox* SwitchesForCombo() const;
    QSpinBox* GammaSpin() const;
    QLabel* HeaderFactsLabel() const;
    // The check box of the switch table's row.
    QCheckBox* SwitchCheck(const EmulatorSwitch& aSwitch) const;

    // Shows the committed command line for all games without reporting a
    // change, and the games' choices as the store has them: the changes not
    // applied are thrown away.
    void ShowCommandLine(const QString& text);
    // The working copy of the line for all games (what the Command Line box
    // holds while it shows the line for all games).
    QString AllGamesCommandLine() const;

    // The games' choices as last applied; it must outlive the page.
    void SetGameSwitchStore(const GameSwitchStore& store);
    // The current ROM changed, or what is known of it. Another ROM than the
    // one shown brings the page back to all games.
    void ShowGame(const SwitchesGame& game);
    const SwitchesGame& Game() const { return m_game; }
    // Whether the switches of the current ROM can be shown: its identity is known.
    bool CanShowThisGame() const;
    // What the page shows switches for (the drop-down); ThisGame only when
    // CanShowThisGame.
    void ShowSwitchesFor(For what);
    For SwitchesFor() const { return m_for; }

    // The current game's choices as the page has them (changes included);
    // empty when no game's identity is known.
    GameSwitchChoices GameChoices() const;
    // The line Run passes for the current game as the page shows it: the
    // working line for all games with the game's choices on the page.
    QString ComposedCommandLine() const;
    // The games whose choices were changed and not applied.
    QList<EditedGameSwitches> EditedGames() const;
    bool HasEditedGames() const { return !m_edited.isEmpty(); }
    // The changes were applied (they are the store's now) or dropped.
    void ForgetGameEdits();

    // A check box was ticked, cleared or (for a game) set partly checked.
    void SwitchCheckClick(QCheckBox* box);
    // The gamma box was moved to the value.
    void GammaSpinMoved(int value);
    // Sets the boxes and the gamma box from what the page shows switches
    // for: for all games the text of the Command Line box, for the game
    // its choices.
    void SyncSwitchChecks();

protected:
    void changeEvent(QEvent* event) override; // a new font or style: the gamma box is measured anew

private:
    void MakeSwitchChecks();
    // The gamma box is as wide as "As for all games" needs in both modes, so
    // that the page does not change its size with them.
    void FitGammaSpin();
    void ShowReadOnly();
    void CommandLineEdited(const QString& text);
    // Shows what the page shows switches for: the boxes' kind, the gamma
    // box's range, the Command Line box, the header's facts.
    void ShowMode();
    void UpdateSwitchesForItems();
    void SetGameChoices(const GameSwitchChoices& choices);
    void ShowComposedLine();

    std::unique_ptr<Ui::SwitchesPage> ui;
    std::vector<QCheckBox*> m_checks; // one per row of the switch table, in its order
    QString m_allGames;               // the working line for all games
    int m_gammaShown = 0;             // the value the gamma box shows
    int m_gammaDesignedWidth = 0;
    For m_for = For::AllGames;
    SwitchesGame m_game;
    const GameSwitchStore* m_store = nullptr;
    QHash<RomIdentity, EditedGameSwitches> m_edited;
};

} // namespace lumarc
