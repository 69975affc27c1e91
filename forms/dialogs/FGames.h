#pragma once
// The Games window: the player's ROMs by their titles, in three views (All,
// Favorites, Recent), narrowed by typed words and sorted by any column, and
// played in one step. The caller hands in where the library is, the lists
// and how the window was left, runs it, and after it ends plays or chooses
// the ROM it answers (Outcome, ChosenRom) and keeps its settings. Edits of
// the favourites and the recent list (a mark, a ROM located, missing ones
// removed) are handed out at once, through the signals.
//
// The folders are read when the window is first shown, in a worker: the
// window opens at once and fills as the ROMs are found, with a progress
// line and Stop.
#include "core/GamesModel.h"
#include "core/GamesWindowSettings.h"
#include "core/RomLibraryScan.h"
#include "platform/Platform.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace Ui {
class TGamesDialog;
}
class QAction;
class QLineEdit;
class QTabBar;
class QTableView;

namespace lumarc {

// The progress line while the folders are read: "Reading 1,234 of 10,000
// ROMs...".
QString GamesProgressText(const RomScanProgress& progress);

class TGamesDialog : public QDialog {
    Q_OBJECT

public:
    TGamesDialog(Platform& platform, const QString& appTitle, QWidget* owner = nullptr);
    ~TGamesDialog() override;

    // Where the handlers' errors are shown.
    IMessageBoxes& Messages() const { return m_platform.messages; }
    const QString& ErrorCaption() const { return m_appTitle; }

    Ui::TGamesDialog& Form() const { return *ui; }
    GamesModel& Model() { return m_model; }
    QTableView* Table() const;
    QLineEdit* FilterEdit() const;
    QTabBar* ViewTabs() const; // All, Favorites, Recent
    const RomLibraryScan& Scan() const { return m_scan; }

    // Before the window is shown: the Game Directory as the General page
    // shows it, with the emulator folder a relative one is in; how the
    // window was left, with the folders added to the list; the favourites
    // and the ROMs last started, newest first.
    void SetGameDirectory(const QString& gameDirectory, const QString& emulatorFolder);
    void SetSettings(const GamesWindowSettings& settings);
    void SetLists(const QStringList& favorites, const QStringList& recent);
    // The folders read: the Game Directory's, then the added ones.
    QStringList LibraryFolders() const;
    // How the player leaves the window: its size, columns and sorts, and
    // the folders added.
    GamesWindowSettings Settings() const;
    // Where Locate's file dialog opens when the ROM's own folder is gone;
    // after Locate, the folder of the file chosen.
    QString FileDialogFolder() const { return m_fileDialogFolder; }
    void SetFileDialogFolder(const QString& folder) { m_fileDialogFolder = folder; }
    // Marks the games that have switches of their own (GamesModel's
    // OwnSwitchesRole); none without it.
    void SetOwnSwitchesQuery(std::function<bool(const QString& path)> query);

    // What the player asked for when the window ended.
    enum class Outcome { None, Play, Choose };
    Outcome Result() const { return m_outcome; }
    // The ROM to play or choose.
    const QString& ChosenRom() const { return m_chosen; }

    // The row selected, -1 for none.
    int SelectedRow() const;
    void SelectRow(int row);

    // The handlers.
    void PlayClick();     // Enter, a double-click, Play: plays the selected ROM
    void ChooseClick();   // makes it the current ROM
    void FavoriteClick(); // adds the selected ROM to the favourites, or removes it
    void LocateClick();
    void RemoveMissingClick();
    void AddFolderClick();
    void StopClick();
    void FilterChanged(const QString& text);
    void ViewChanged(int view);

Q_SIGNALS:
    void FavoritesEdited(const QStringList& favorites);
    void RecentEdited(const QStringList& recent);
    // A ROM was located at its new place (its favourite and recent entries
    // name it there now).
    void RomLocated(const QString& from, const QString& to);
    // A folder was added to the list the window reads.
    void FoldersEdited();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartScan();
    void ShowProgress(const RomScanProgress& progress);
    void ShowReport(const RomScanReport& report);
    // The rows on show of the view's, with what the last reading could not
    // read; the progress line while the folders are read.
    void ShowCount();
    void ShowLine(const QString& line, const QString& details = QString());
    // The chosen ROM is missing: offers Locate... and Remove; the ROM's
    // path when it was located, else empty.
    QString OfferForMissing(int row);
    // Asks for the row's new place; the path chosen, or empty.
    QString Locate(int row);
    void RemoveFromLists(int row);
    void Finish(Outcome outcome);
    // The selected ROM (located first when it is missing) as the outcome.
    void FinishWithSelected(Outcome outcome);
    void ShowContextMenu(const QPoint& at);
    // The selection after the rows changed: the ROM the player picked while
    // it is on show, else the first row; scrolled to when `show`.
    void KeepSelection(bool show);
    void SelectRow(int row, bool show);
    void SelectionChanged();
    void UpdateButtons();
    void ApplySort();
    QString SelectedPath() const;

    Platform& m_platform;
    QString m_appTitle;
    std::unique_ptr<Ui::TGamesDialog> ui;
    GamesModel m_model;
    RomLibraryScan m_scan;
    QAction* m_favoriteAction = nullptr;
    GamesWindowSettings m_settings;
    QString m_gameDirectory;
    QString m_emulatorFolder;
    QString m_fileDialogFolder;
    bool m_scanStarted = false;
    bool m_stopped = false; // the last reading was stopped
    QString m_reportNote;   // what it could not read, after the count
    QString m_reportDetails;
    bool m_placed = false;
    Outcome m_outcome = Outcome::None;
    QString m_chosen;
    // The ROM selected, and whether the player picked it (else it is the
    // first row, picked by the window).
    QString m_selectedPath;
    bool m_playerSelected = false;
    bool m_selecting = false; // the window itself changes the selection
};

} // namespace lumarc
