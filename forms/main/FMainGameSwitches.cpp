// The games' own switches: the current ROM told by its contents, its
// choices shown on the Switches page, taken by Apply, kept in the registry
// and laid over the command line by Run.
#include "forms/main/FMain.h"

#include "core/LauncherUtils.h"
#include "core/RomFactsReader.h"
#include "core/TextRules.h"
#include "forms/pages/SwitchesPage.h"
#include "platform/ErrorBoundary.h"
#include "platform/GameSwitchesRegistry.h"
#include "platform/RegIniFile.h"
#include "platform/RegistryStore.h"

#include <QFileInfo>
#include <QPointer>

namespace lumarc {

namespace {

// The name the Switches page gives the game: its internal title, or the
// file's name where the header has none.
QString GameTitle(const QString& path, const std::optional<RomHeader>& header)
{
    const QString title = header ? TrimText(header->Title()) : QString();
    return title.isEmpty() ? QFileInfo(path).fileName() : title;
}

} // namespace

void TMainForm::ConnectGameSwitchHandlers()
{
    m_romFacts = new RomFactsReader(this);
    connect(m_romFacts, &RomFactsReader::Done, this,
            GuardedSlot(this, [this](const RomFacts& facts) { CurrentRomRead(facts); }));
    m_switches->SetGameSwitchStore(m_state.GameSwitches);
    // The games' choices go with Lumarc's other settings, in the same save;
    // what was written counts as kept only once that save went through.
    AddOwnSettings([this](TRegIniFile& registry) { WriteGameSwitchChanges(registry, m_state.GameSwitches); },
                   [this] { m_state.GameSwitches.MarkSaved(); });
}

bool TMainForm::HasOwnSwitches(const QString& path) const { return m_state.GameSwitches.HasOwnSwitches(path); }

void TMainForm::StoreGameSwitches()
{
    if (!m_state.GameSwitches.Changes().isEmpty())
        StoreOwnSettings();
}

void TMainForm::ReadCurrentRom()
{
    const QString& path = m_state.CurrentRom;
    SwitchesGame game;
    game.path = path;
    game.title = QFileInfo(path).fileName();
    // Only a regular file is read; anything else is known at once to have
    // no identity.
    game.reading = QFileInfo(path).isFile();
    m_switches->ShowGame(game);
    // A Run that waited for the ROM before does not start another one.
    m_runWhenRead = false;
    if (game.reading)
        m_romFacts->Read(path);
    else
        m_romFacts->Stop();
}

void TMainForm::CurrentRomRead(const RomFacts& facts)
{
    if (facts.path != m_state.CurrentRom)
        return;
    SwitchesGame game;
    game.path = facts.path;
    game.title = GameTitle(facts.path, facts.header);
    game.header = facts.header;
    game.identity = facts.identity;
    if (facts.identity) {
        // A moved or renamed ROM: its choices are now last used at this path.
        m_state.GameSwitches.NoteRomAt(facts.path, *facts.identity);
    }
    m_switches->ShowGame(game);
    const bool changed = !m_state.GameSwitches.Changes().isEmpty();
    if (changed)
        Q_EMIT OwnSwitchesChanged();
    // The Run that waited first: a store that fails is reported after it.
    if (std::exchange(m_runWhenRead, false)) {
        const QPointer<TMainForm> self(this);
        RunClick();
        if (!self)
            return;
    }
    if (changed)
        StoreGameSwitches();
}

GameSwitchChoices TMainForm::AppliedChoicesOfCurrentRom() const
{
    const SwitchesGame& game = m_switches->Game();
    if (game.path != m_state.CurrentRom || !game.identity)
        return {};
    return m_state.GameSwitches.ChoicesOf(*game.identity);
}

void TMainForm::CommitGameSwitches()
{
    if (!m_switches->HasEditedGames())
        return;
    for (const EditedGameSwitches& edited : m_switches->EditedGames())
        m_state.GameSwitches.Set(edited.identity, edited.choices, edited.path);
    m_switches->ForgetGameEdits();
    UpdateModified();
    Q_EMIT OwnSwitchesChanged();
    // Kept in the registry at once; a store that fails is reported, and
    // the choices stay taken for this run.
    StoreGameSwitches();
}

bool TMainForm::RunWaitsForCurrentRom()
{
    if (!m_romFacts->IsReading() || m_switches->Game().path != m_state.CurrentRom)
        return false;
    m_runWhenRead = true;
    return true;
}

} // namespace lumarc
