#pragma once
// The main window: toolbar, menus, the five settings pages (each its own
// form, forms/pages/), the Apply and Cancel buttons, and the state of the
// whole run. It asks the questions (Read, Apply, close, a folder change) and
// hands each page the settings to show and take. Its handlers are spread
// over files named after what they do (FMain*.cpp).
#include "core/EmulatorSettings.h"
#include "core/GamesWindowSettings.h"
#include "core/RunConfigChanges.h"
#include "platform/BrowseFolder.h"
#include "platform/Platform.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TMainForm;
}
class QLineEdit;
class QMenu;

namespace lumarc {

struct LauncherUtils;
class ConfigLineList;
class ConfigFileWatch;
struct ApplyReadBefore;
class DisplayPage;
class GeneralPage;
class InputPage;
class SettingsPage;
class SoundPage;
class SwitchesPage;
class RomFactsReader;
struct RomFacts;
struct GameSwitchChoices;
class TRegIniFile;
struct UnappliedDraft;
class TGamesDialog;
class TLastRunsDialog;

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // state: the run's shared state; it must outlive the window.
    TMainForm(Platform& platform, LauncherUtils& state, QWidget* parent = nullptr);
    ~TMainForm() override;

    Ui::TMainForm& Form() const { return *ui; }
    // The pages, in the page control's order.
    const QList<SettingsPage*>& Pages() const { return m_pages; }
    GeneralPage& General() const { return *m_general; }
    InputPage& Input() const { return *m_input; }
    SwitchesPage& Switches() const { return *m_switches; }
    Platform& platform() const { return m_platform; }
    LauncherUtils& state() const { return m_state; }
    // Where the handlers' errors are shown (GuardedSlot).
    IMessageBoxes& Messages() const { return m_platform.messages; }
    const QString& ErrorCaption() const;

    // Start-up and end (FMain.cpp).
    void FormCreate(); // restores the registry settings, asks for the emulator directory, reads KAVRO.CFG
    // Writes the registry settings back, once: when the window closes, or at
    // the end of a run whose window was never closed.
    void FormDestroy();
    void ExitClick();
    // The session ends (ISessionEnd, FMainSessionEnd.cpp). EndWithoutQuestions
    // does what File > Exit does, but asks nothing: the settings are written
    // to the registry and unapplied changes to KAVRO.CFG are kept as the
    // draft, not applied; after it, closing the window asks and writes
    // nothing more. StoreWithoutQuestions does the same work while the run
    // goes on (the session manager saving the session); a close after it
    // asks nothing and keeps what there is then.
    void EndWithoutQuestions();
    void StoreWithoutQuestions();

    // Lumarc's own settings in the registry (FMainStore.cpp). Each is stored
    // when it changes, not only at the end, so that a crash, a kill or the
    // X server going away loses nothing: call StoreOwnSettings() right after
    // changing one. It writes every setting of Lumarc's own as it stands,
    // in one save that replaces the file whole or not at all; the command
    // line is the applied one (the end stores the edit's text). A save that
    // fails is said once, in a box; the next call tries again. Nothing is
    // stored when start-up could not read the store, or after the end.
    void StoreOwnSettings();
    // A part of the window that keeps settings of its own in the registry
    // adds what it writes: `write` puts its values into the open key at
    // every store (and at the end), with the window's own, in the same
    // save; `stored` runs once that save has succeeded.
    void AddOwnSettings(std::function<void(TRegIniFile&)> write, std::function<void()> stored = {});

    // Settings pages (FMainSettings.cpp).
    void SettingsToControls();
    void ControlsToSettings();
    void ReadConfigButtonClick();
    void ApplyButtonClick();
    // Undo Apply (FMainUndo.cpp): puts back what the last Apply replaced in
    // the folder's KAVRO.CFG, after a question, and reads the file again.
    void UndoApplyMenuClick();
    void UpdateUndoApplyMenu(); // enabled while a copy is kept for the folder's file
    // The directory of KAVRO.EXE and KAVRO.CFG: the folder taken (see
    // KavroDirChanged), or the program's own directory when it is empty.
    // Text typed into KavroDirEdit counts only once it is taken.
    QString EmulatorDirectory() const;
    // The emulator folder's box was left, Enter pressed in it, "..." or a
    // drop filled it: the folder it holds is taken. A new folder without
    // KAVRO.EXE is questioned first (No puts the taken folder back), then
    // unapplied changes are asked about (Cancel puts it back too); then the
    // pages show the KAVRO.CFG of the folder taken, or the defaults when it
    // has none, so that Apply writes into a file only lines read from it,
    // and the folder is stored. Whether the box's folder is taken now.
    bool KavroDirChanged();
    // The folder in use, put into the box as start-up puts the stored one:
    // taken as it stands, with no question; nothing is read or stored (Read
    // shows its KAVRO.CFG).
    void UseKavroDir(const QString& directory);
    // A folder chosen outside the box (the location dialog of "...", the
    // draft's folder): put into the box and taken as leaving the box takes
    // it, but with no question about KAVRO.EXE, which the choice asked
    // already. Whether it was taken.
    bool SetKavroDir(const QString& directory);
    // The box holds text that has not been taken.
    bool KavroDirUntaken() const;
    // The pages differ from what was last read or applied, or the folder box
    // holds text not taken.
    bool HasUnappliedChanges() const;
    // The settings as the pages show them (the key lists as last set).
    EmulatorSettingsRecord ShownSettings() const;
    // What an Apply that another action asks for leads to, for the texts of
    // its questions.
    enum class ApplyFor { Button, Close, Run, FolderChange };
    // Asks whether to apply unapplied changes (Yes, No, Cancel); true unless
    // the answer was Cancel. Yes applies them to the file they belong to,
    // with the questions of the Apply button; an answer No there is a
    // Cancel here.
    bool SettleUnappliedChanges(ApplyFor purpose);

    // Folder picker, location dialog, about box (FMainDialogs.cpp).
    void BrowseButtonClick(QLineEdit* edit); // picks a folder for the edit
    void BrowseFolderInitialized(BrowseFolder& picker, IFolderTree& tree);
    void BrowseButton1Click(); // asks with the location dialog, as at the first start
    void AboutMenuClick();

    // ROM selection and launch (FMainLaunch.cpp).
    void OpenClick();
    void RunClick();
    void RunWithMenuClick();  // asks for the runner, the command that starts KAVRO.EXE
    void LastRunsMenuClick(); // the runs kept, with their details
    // The runner the player set (KavroRunner), kept with the other settings
    // (written back with them).
    void SetKavroRunner(const QString& runner);
    // The emulator folder changed: a DOSBox or Wine runner that does not
    // suit its KAVRO.EXE is said, and Run With... offered. KavroDirChanged
    // has it called from the event loop.
    void CheckRunnerSuitsFolder();
    // A run of KAVRO.EXE that Lumarc started on this KAVRO.CFG's folder is
    // going on.
    bool EmulatorRunsOn(const QString& configFile) const;
    void SetCurrentRom(const QString& path); // CurrentRom and the caption rule
    // The folder a file dialog opens in: where the player last chose a file,
    // else the Game Directory when it exists (a relative one in the emulator
    // folder), else the home folder.
    QString FileDialogFolder() const;
    // A file dialog returned with this file: its folder is where the next
    // one opens, stored at once.
    void RememberFileDialogFolder(const QString& chosenFile);
    // A later start of Lumarc handed its ROM over (FMainHandOver.cpp). The
    // window comes to the front; an absolute path of an existing regular
    // file becomes the current ROM, empty means none was named, anything
    // else is reported as not found and the current ROM stays. One that
    // comes while the report's box is open is taken after it closes.
    void TakeHandedOverRom(const QString& path);

    // The games' own switches (FMainGameSwitches.cpp).
    // Whether the ROM at path has switches of its own, by the path they were
    // last used with: no file is read. For the lists that mark such games;
    // OwnSwitchesChanged tells them when to look again.
    bool HasOwnSwitches(const QString& path) const;
    // Writes the games' switches that changed since they were last written
    // into the registry (Apply, a ROM found under another path); nothing
    // when the registry could not be read at start-up.
    void StoreGameSwitches();

    // Favourites (FMainFavorites.cpp).
    void BuildFavoriteMenus();
    void ClearFavoriteMenus();
    void ConfigPopupMenuClick();
    void FaveClick(QObject* sender);
    // Replaces FavoriteList (the dialog's OK, a ROM added or removed from a
    // menu or by a drop), builds both menus anew and stores the list.
    void SetFavorites(const QStringList& favorites);

    // The Games window, the recent ROMs and the current ROM's line at the
    // foot of the window (FMainGames.cpp).
    void GamesClick();
    const GamesWindowSettings& GamesSettings() const { return m_gamesSettings; }
    // The ROM was started by Run: it heads the recent list.
    void NoteRomStarted(const QString& path);
    void UpdateCurrentRomLine();

    // Input dialogs (FMainInput.cpp).
    void ScanKeyButtonClick(QObject* sender);
    void JoystickButtonClick();

    // Files dropped from other programs (FMainDrop.cpp).
    void FormDragDrop(const QStringList& files);                  // the first file becomes the ROM
    void DirEditDragDrop(QLineEdit* edit, const QString& folder); // a directory edit takes the folder

    // KAVRO.CFG changed by another program (FMainWatch.cpp).
    void ConfigFileChanged();    // asks now, or once the user can answer
    void AskAboutConfigChange(); // asks when a change waits and nothing stands in the way

    BrowseFolder& browseFolder() { return m_browseFolder; }
    // The drop-down menu of FavoritesButton (built in code: Designer holds no
    // free-standing menu): ConfigPopupMenu, the separator N2, the favourites.
    QMenu* FavoritesPopupMenu() const;

Q_SIGNALS:
    // The games that have switches of their own, or their paths, changed.
    void OwnSwitchesChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override; // Enter runs Apply, Esc closes
    void closeEvent(QCloseEvent* event) override;  // the registry write-back
    bool event(QEvent* event) override;            // activation asks a waiting question (FMainWatch.cpp)

private:
    // Puts the pages into the page control, in the tab order of the window.
    void AddPages();
    // Each connects the handlers of its own file.
    void ConnectStartupHandlers();
    void ConnectSettingsHandlers();
    void ConnectDialogHandlers();
    void ConnectLaunchHandlers();
    void ConnectFavoriteHandlers();
    void ConnectInputHandlers();
    void ConnectDropHandlers();
    void ConnectWatchHandlers();
    void ConnectUndoHandlers();
    void ConnectGameSwitchHandlers();
    void ConnectGamesHandlers();

    // The games' own switches (FMainGameSwitches.cpp). The current ROM's
    // header and identity are read in a worker once it becomes current.
    void ReadCurrentRom();
    void CurrentRomRead(const RomFacts& facts);
    // The choices of the current ROM as last applied; none while it is not
    // known.
    GameSwitchChoices AppliedChoicesOfCurrentRom() const;
    // Apply takes the games' choices changed on the Switches page.
    void CommitGameSwitches();
    // The current ROM is still being read: Run waits for it, as its own
    // switches belong to the command line, and runs once it is known.
    bool RunWaitsForCurrentRom();

    // The registry write: every setting of Lumarc's own, in one save. For
    // the end (the close, the session's end) the command line is the edit's
    // text, applied or not; while the run goes on it is the applied one.
    // Throws when the save fails.
    enum class StoreFor { Change, End };
    void WriteRegistrySettings(StoreFor purpose);
    // Says a failed store in a box, unless the same failure was said last;
    // an empty failure (a store that worked) lets the next one be said.
    void SayStoreFailure(const QString& failure, StoreFor purpose);

    // The Games window's settings and the recent ROMs, read at start-up
    // and written back with the other settings (FMainGames.cpp).
    void ReadGamesSettings(const TRegIniFile& registry);
    void WriteGamesSettings(TRegIniFile& registry);
    // How the open Games window stands now becomes what is stored.
    void TakeGamesWindowState();
    // The favourites or the recent ROMs edited outside the favourites
    // dialog; the menus follow.
    void ReplaceFavorites(const QStringList& favorites);
    void ReplaceRecentRoms(const QStringList& recent);
    // A ROM of the lists was located at its new place.
    void RomLocated(const QString& from, const QString& to);
    // Whether a ROM has switches of its own, for the marks of the lists;
    // empty: no marks.
    std::function<bool(const QString& path)> OwnSwitchesQuery() const;
    // A favourite's file is gone: offers to locate it or remove it; true
    // when it was located (and is the current ROM then).
    bool OfferForMissingFavorite(const QString& path);
    // Keeps the unapplied changes as the draft in the state folder; without
    // any, lets an older draft go.
    void KeepUnappliedDraft();
    // At start-up: a draft kept when the last run ended is offered back.
    void OfferUnappliedDraft();
    // The pages show the draft's settings and command line, not applied.
    void ShowDraft(const UnappliedDraft& draft);
    // The pages or the command-line edit differ from what was last read or
    // applied (HasUnappliedChanges without the folder box).
    bool PagesChanged() const;

    // Read's work on the KAVRO.CFG of a directory that ends in a separator.
    void ReadConfig(const QString& directory);
    // Apply's questions, then Apply: what it writes is the file's own lines
    // as they are now with the settings written into them, shown line by
    // line in the details of the overwrite question (the file exists) or of
    // the question of an Apply without Undo (no copy can be kept). False when
    // an answer stopped it.
    bool ConfirmAndApply(const QString& file, ApplyFor purpose);
    // Shows the file's settings without a question; the defaults when it
    // does not exist.
    void ShowConfigOf(const QString& file);
    // The pages now show the file's state (read, or just written).
    void PagesShow(const QString& file);
    // Writes the lines, the pages merged into the file's own, as the file
    // that was read as before; without keepUndo no copy is kept for Undo
    // Apply.
    void ApplyTo(const QString& file, const ConfigLineList& lines, const ApplyReadBefore& before, bool keepUndo);
    // The KAVRO.CFG the pages belong to.
    QString PagesFile() const;
    // windowModified follows HasUnappliedChanges.
    void UpdateModified();
    // Asks with the location dialog, starting with `typed`, until the
    // folder holds KAVRO.EXE or the user takes it all the same; false on
    // Cancel.
    bool AskKavroDir(QString typed, QString& directory);
    // True when the folder holds KAVRO.EXE, or the user takes it all the same.
    bool AcceptKavroDir(const QString& directoryText);
    // KavroDirChanged's work; `accepted`: the folder was questioned already.
    bool TakeKavroDir(bool accepted);
    // The box gets the taken folder back.
    void RestoreTakenKavroDir();
    // Close and Run with text in the folder box not taken: asks whether to
    // take it (Yes), put the taken folder back (No) or stop (Cancel, or a
    // take that did not happen: false).
    bool SettleUntakenKavroDir(ApplyFor purpose);
    // Lumarc has read or written the file with these bytes.
    void WatchConfigFile(const QString& file, QByteArrayView content);
    // The same, for bytes of this size and content digest, worked out as
    // they were read or written; content makes them, and is called only
    // while a run of the emulator on the file goes on.
    void WatchConfigFile(const QString& file, qint64 size, const QByteArray& digest,
                         const std::function<QByteArray()>& content);
    // A dialog or menu is open that the question has to wait for; asks again
    // once it is hidden.
    void WaitForClose(QWidget* blocker);
    // A run that Lumarc started on the KAVRO.CFG ended: the changes the
    // emulator made to it are kept with the run and the pages follow them
    // (read again, or asked about); a failure is said, with the run's
    // details (FMainWatch.cpp).
    void RunEnded(const QString& configFile, const QString& program, ProcessEnd end);

    // The emulator folder's box on the General page, and the working copy of
    // the command line on the Switches page.
    QLineEdit* KavroDirEdit() const;
    QLineEdit* CommandLineEdit() const;
    // The working copy of the command line for all games (the box may show
    // a game's line instead).
    QString CommandLineText() const;

    Platform& m_platform;
    LauncherUtils& m_state;
    std::unique_ptr<Ui::TMainForm> ui;
    GeneralPage* m_general = nullptr;
    DisplayPage* m_display = nullptr;
    InputPage* m_input = nullptr;
    SoundPage* m_sound = nullptr;
    SwitchesPage* m_switches = nullptr;
    QList<SettingsPage*> m_pages;
    BrowseFolder m_browseFolder;
    QMenu* m_favoritesPopupMenu = nullptr;
    bool m_kavroDirShown = false;  // start-up put the stored or chosen directory into KavroDirEdit, or one was taken
    QString m_takenKavroDir;       // the folder taken: the text of KavroDirEdit that counts
    bool m_readCompleted = false;  // the command-line edit holds the working copy (a Read showed it, or Apply took it)
    bool m_favoritesRead = false;  // start-up read the favourites
    bool m_kavroRunnerSet = false; // the user confirmed the runner in the Run With box
    bool m_registryUnreadable = false; // start-up reported the registry store; it is not written back
    bool m_destroyed = false;
    bool m_sessionSaved = false; // the session manager saved the run: closing asks nothing
    bool m_sessionEnded = false;
    QString m_configFile;                     // the KAVRO.CFG the pages show (read, or to be made); empty before any
    EmulatorSettingsRecord m_appliedSettings; // the settings as last read or applied
    bool m_takingKavroDir = false;
    QString m_lastRomFolder; // where the player last chose a file; kept in the registry
    bool m_lastRomFolderSet = false;
    ConfigFileWatch* m_configWatch = nullptr;
    bool m_configChangeWaiting = false; // a change to ask about, not asked yet
    bool m_askingConfigChange = false;
    QPointer<QWidget> m_questionBlocker;        // the dialog or menu the question waits for
    QString m_configChangeDetails;              // what a run changed, for the details of the question
    RunConfigBaseline m_runConfig;              // KAVRO.CFG as Lumarc knew it for the runs going on
    QPointer<TLastRunsDialog> m_lastRunsDialog; // while it is open

    QStringList m_handedOver;        // ROMs of later starts, not taken yet
    bool m_takingHandedOver = false; // a box about one of them is open

    RomFactsReader* m_romFacts = nullptr;
    bool m_runWhenRead = false; // Run was asked for while the current ROM was read

    // The user changed the favourites in the dialog: they are written back
    // at the end even when start-up never read the stored ones.
    bool m_favoritesChanged = false;

    // What the store holds of the command line, as far as this run knows.
    QString m_storedCmdLine;
    QString m_storeFailureSaid; // the failure of the store said last; empty after one that worked
    struct OwnSettings {
        std::function<void(TRegIniFile&)> write;
        std::function<void()> stored;
    };
    std::vector<OwnSettings> m_ownSettings; // added by the parts of the window
    bool m_offeringDraft = false;           // the start-up offer's question is open
    GamesWindowSettings m_gamesSettings;
    bool m_gamesSettingsRead = false;    // start-up read them, with the recent ROMs
    bool m_gamesSettingsChanged = false; // they or the recent ROMs changed since
    // While the Games window is open: it, and the folder its file dialogs
    // were given. A store meanwhile (the session's end among them) takes how
    // the player has left it so far.
    QPointer<TGamesDialog> m_gamesDialog;
    QString m_gamesDialogFolder;
};

} // namespace lumarc
