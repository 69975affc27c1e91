// The Games window, the ROMs last started, the current ROM's line at the foot
// of the window, and the settings of the Games window kept with the others.
#include "forms/main/FMain.h"

#include "core/GamesModel.h"
#include "core/LauncherUtils.h"
#include "core/RecentRoms.h"
#include "core/RomLibrary.h"
#include "core/RomTitle.h"
#include "forms/MissingRom.h"
#include "forms/RomOpenDialog.h"
#include "forms/dialogs/FGames.h"
#include "forms/pages/GeneralPage.h"
#include "platform/ErrorBoundary.h"
#include "platform/OwnedDialog.h"
#include "platform/RegIniFile.h"
#include "ui_FMain.h"
#include "widgets/ElidedLabel.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

namespace lumarc {

namespace {

// A list kept as numbered values in its own subkey, as the favourites are.
QStringList ReadNumberedList(const TRegIniFile& registry, const QString& section)
{
    return StoredNumberedList(registry.ReadSection(section), registry.ReadInteger(section, QStringLiteral("Count"), 0),
                              [&](const QString& name) { return registry.ReadString(section, name, QString()); });
}

void WriteNumberedList(TRegIniFile& registry, const QString& section, const QStringList& entries)
{
    registry.EraseSection(section); // no entry of a longer list stays behind
    for (const auto& [name, value] : NumberedListValues(entries))
        registry.WriteString(section, name, value);
}

bool SamePath(const QString& a, const QString& b) { return RomEntry::ForPath(a).Path() == RomEntry::ForPath(b).Path(); }

} // namespace

void TMainForm::ConnectGamesHandlers()
{
    connect(ui->GamesButton, &QAbstractButton::clicked, this, GuardedSlot(this, &TMainForm::GamesClick));
    connect(ui->GamesMenu, &QAction::triggered, this, GuardedSlot(this, &TMainForm::GamesClick));
    // The Games window's settings and the recent ROMs go with Lumarc's other
    // settings, in the same save.
    AddOwnSettings([this](TRegIniFile& registry) { WriteGamesSettings(registry); });
    UpdateCurrentRomLine();
}

std::function<bool(const QString& path)> TMainForm::OwnSwitchesQuery() const
{
    // While no game has switches of its own the lists show no marks, and
    // ask nothing for them.
    if (m_state.GameSwitches.Size() == 0)
        return {};
    return [this](const QString& path) { return HasOwnSwitches(path); };
}

void TMainForm::GamesClick()
{
    // Should its loop delete the window (and the dialog with it), nothing is
    // touched after.
    const QPointer<TMainForm> self(this);
    OwnedDialog<TGamesDialog> dialog(m_platform, m_state.AppTitle, this);
    dialog->SetSettings(m_gamesSettings);
    dialog->SetGameDirectory(m_general->GameDirEdit()->text(), EmulatorDirectory());
    dialog->SetLists(m_state.FavoriteList, m_state.RecentRoms);
    const QString folder = FileDialogFolder();
    dialog->SetFileDialogFolder(folder);
    dialog->SetOwnSwitchesQuery(OwnSwitchesQuery());
    connect(dialog.get(), &TGamesDialog::FavoritesEdited, this, GuardedSlot(this, &TMainForm::ReplaceFavorites));
    connect(dialog.get(), &TGamesDialog::RecentEdited, this, GuardedSlot(this, &TMainForm::ReplaceRecentRoms));
    connect(dialog.get(), &TGamesDialog::RomLocated, this, GuardedSlot(this, &TMainForm::RomLocated));
    // The list of folders is stored when it changes, as the favourites are.
    connect(dialog.get(), &TGamesDialog::FoldersEdited, this, GuardedSlot(this, &TMainForm::StoreOwnSettings));
    m_gamesDialog = dialog.get();
    m_gamesDialogFolder = folder;
    dialog->exec();
    if (!self || !dialog)
        return;
    m_gamesDialog = nullptr;
    if (dialog->FileDialogFolder() != folder)
        RememberFileDialogFolder(dialog->FileDialogFolder() + QStringLiteral("/"));
    if (const GamesWindowSettings settings = dialog->Settings(); settings != m_gamesSettings) {
        m_gamesSettings = settings;
        m_gamesSettingsChanged = true;
        StoreOwnSettings();
    }
    switch (dialog->Result()) {
    case TGamesDialog::Outcome::Play:
        SetCurrentRom(dialog->ChosenRom());
        RunClick(); // with its questions, as the toolbar's Run
        break;
    case TGamesDialog::Outcome::Choose:
        SetCurrentRom(dialog->ChosenRom());
        break;
    case TGamesDialog::Outcome::None:
        break;
    }
}

void TMainForm::ReplaceFavorites(const QStringList& favorites)
{
    if (favorites != m_state.FavoriteList)
        SetFavorites(favorites);
}

void TMainForm::ReplaceRecentRoms(const QStringList& recent)
{
    if (recent == m_state.RecentRoms)
        return;
    m_state.RecentRoms = recent;
    m_gamesSettingsChanged = true;
    StoreOwnSettings();
}

void TMainForm::RomLocated(const QString& from, const QString& to)
{
    if (!m_state.CurrentRom.isEmpty() && SamePath(m_state.CurrentRom, from))
        SetCurrentRom(to);
}

void TMainForm::NoteRomStarted(const QString& path)
{
    if (path.isEmpty())
        return;
    RecentRomList recent(m_state.RecentRoms);
    recent.Played(path);
    ReplaceRecentRoms(recent.Paths());
}

bool TMainForm::OfferForMissingFavorite(const QString& path)
{
    const QPointer<TMainForm> self(this);
    const MissingRomChoice choice =
        AskAboutMissingRom(m_platform.messages, this, m_state.AppTitle, path, QStringLiteral("the favorites"));
    if (!self || choice == MissingRomChoice::Cancel)
        return false;
    QStringList favorites = m_state.FavoriteList;
    if (choice == MissingRomChoice::Remove) {
        favorites.removeIf([&path](const QString& entry) { return SamePath(entry, path); });
        ReplaceFavorites(favorites);
        return false;
    }
    const QString oldFolder = QFileInfo(path).path();
    QString located;
    if (!m_platform.openDialog.Execute(
            this, RomOpenDialogOptions(QFileInfo(oldFolder).isDir() ? oldFolder : FileDialogFolder()), located)
        || !self || located.isEmpty())
        return false;
    RememberFileDialogFolder(located);
    for (QString& entry : favorites)
        if (SamePath(entry, path))
            entry = located;
    ReplaceFavorites(favorites);
    RecentRomList recent(m_state.RecentRoms);
    for (const QString& entry : m_state.RecentRoms)
        if (SamePath(entry, path))
            recent.Replace(entry, located);
    ReplaceRecentRoms(recent.Paths());
    SetCurrentRom(located);
    return true;
}

void TMainForm::UpdateCurrentRomLine()
{
    ElidedLabel& line = *ui->CurrentRomLabel;
    const QString& rom = m_state.CurrentRom;
    if (rom.isEmpty()) {
        line.SetFullText(QStringLiteral("No ROM chosen."));
        line.setToolTip(QString());
        line.setAccessibleDescription(QString());
        return;
    }
    // The title as the header has it, without the blanks that pad it.
    QString title;
    if (const std::optional<RomHeader> header = ReadRomHeader(rom))
        title = header->Title().trimmed();
    const QString name = QFileInfo(rom).fileName();
    line.SetFullText(QStringLiteral("Current ROM: ")
                     + (title.isEmpty() ? name : title + QStringLiteral(" \u2014 ") + name));
    const QString whole = QDir::toNativeSeparators(rom);
    line.setToolTip(whole);
    line.setAccessibleDescription(whole);
}

void TMainForm::ReadGamesSettings(const TRegIniFile& registry)
{
    m_state.RecentRoms = RecentRomList(ReadNumberedList(registry, QLatin1String(kRecentSection))).Paths();
    const QString games = QLatin1String(kGamesSection);
    GamesWindowSettings settings = GamesWindowFromValues(
        [&](const QString& name) { return registry.ReadString(games, name, QString()); }, GamesModel::ColumnCount);
    settings.addedFolders = ReadNumberedList(registry, QLatin1String(kGameFoldersSection));
    m_gamesSettings = settings;
    m_gamesSettingsRead = true;
}

void TMainForm::TakeGamesWindowState()
{
    if (!m_gamesDialog)
        return;
    if (const GamesWindowSettings settings = m_gamesDialog->Settings(); settings != m_gamesSettings) {
        m_gamesSettings = settings;
        m_gamesSettingsChanged = true;
    }
    // The folder its file dialog was left in, as its closing would keep it.
    if (const QString folder = m_gamesDialog->FileDialogFolder(); folder != m_gamesDialogFolder) {
        m_lastRomFolder = QFileInfo(folder + QStringLiteral("/")).path();
        m_lastRomFolderSet = true;
        m_gamesDialogFolder = folder;
    }
}

void TMainForm::WriteGamesSettings(TRegIniFile& registry)
{
    // What start-up never read is left as it is stored, unless it was
    // changed since.
    if (!m_gamesSettingsRead && !m_gamesSettingsChanged)
        return;
    WriteNumberedList(registry, QLatin1String(kRecentSection), m_state.RecentRoms);
    WriteNumberedList(registry, QLatin1String(kGameFoldersSection), m_gamesSettings.addedFolders);
    for (const auto& [name, value] : GamesWindowValues(m_gamesSettings))
        registry.WriteString(QLatin1String(kGamesSection), name, value);
}

} // namespace lumarc
