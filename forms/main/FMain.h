#pragma once
// The main window: toolbar, menus, the five settings pages (each its own
// form, forms/pages/), the Apply and Cancel buttons, and the state of the
// whole run. It asks the questions (Read, Apply, close, a folder change) and
// hands each page the settings to show and take. Its handlers are spread
// over files named after what they do (FMain*.cpp).
#include "core/EmulatorSettings.h"
#include "core/GamesWindowSettings.h"
#include "platform/BrowseFolder.h"
#include "platform/Platform.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

namespace Ui {
class TMainForm;
}
class QLineEdit;
class QMenu;

namespace lumarc {

struct LauncherUtils;
class ConfigLineList;
class ConfigFileWatch;
class DisplayPage;
class GeneralPage;
class InputPage;
class SettingsPage;
class SoundPage;
class SwitchesPage;
class TRegIniFile;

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

    // Settings pages (FMainSettings.cpp).
    void SettingsToControls();
    void ControlsToSettings();
    void ReadConfigButtonClick();
    void ApplyButtonClick();
    // Undo Apply (FMainUndo.cpp): puts back what the last Apply replaced in
    // the folder's KAVRO.CFG, after a question, and reads the file again.
    void UndoApplyMenuClick();
    void UpdateUndoApplyMenu(); // enabled while a copy is kept for the folder's file
    // The directory of KAVRO.EXE and KAVRO.CFG: the edit's text, or the
    // program's own directory when it is empty.
    QString EmulatorDirectory() const;
    // The emulator folder was changed (the location dialog, "...", typing and
    // leaving the box, a drop): the pages show the KAVRO.CFG of the folder
    // now in KavroDirEdit, or the defaults when it has none, so that Apply
    // writes into a file only lines read from it. Unapplied changes are asked
    // about first; Cancel puts the former folder back.
    void KavroDirChanged();
    // The pages differ from what was last read or applied.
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
    void BrowseButton1Click();
    void AboutMenuClick();

    // ROM selection and launch (FMainLaunch.cpp).
    void OpenClick();
    void RunClick();
    void RunWithMenuClick();                 // asks for the runner, the command that starts KAVRO.EXE
    void SetCurrentRom(const QString& path); // CurrentRom and the caption rule
    // The folder a file dialog opens in: where the player last chose a file,
    // else the Game Directory when it exists (a relative one in the emulator
    // folder), else the home folder.
    QString FileDialogFolder() const;
    void RememberFileDialogFolder(const QString& chosenFile);
    // A later start of Lumarc handed its ROM over (FMainHandOver.cpp). The
    // window comes to the front; an absolute path of an existing regular
    // file becomes the current ROM, empty means none was named, anything
    // else is reported as not found and the current ROM stays. One that
    // comes while the report's box is open is taken after it closes.
    void TakeHandedOverRom(const QString& path);

    // Favourites (FMainFavorites.cpp).
    void BuildFavoriteMenus();
    void ClearFavoriteMenus();
    void ConfigPopupMenuClick();
    void FaveClick(QObject* sender);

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
    void ConnectGamesHandlers();

    // FormDestroy's writes, each time it is called.
    void WriteRegistrySettings();
    // The Games window's settings and the recent ROMs, read at start-up
    // and written back with the other settings (FMainGames.cpp).
    void ReadGamesSettings(const TRegIniFile& registry);
    void WriteGamesSettings(TRegIniFile& registry);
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

    // Keeps the unapplied changes as the draft in the state folder.
    void KeepUnappliedDraft();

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
    // Writes the lines, the pages merged into the file's own, as the file;
    // without keepUndo no copy is kept for Undo Apply.
    void ApplyTo(const QString& file, const ConfigLineList& lines, bool keepUndo);
    // The KAVRO.CFG the pages belong to.
    QString PagesFile() const;
    // windowModified follows HasUnappliedChanges.
    void UpdateModified();
    // Asks until the folder of the first start holds KAVRO.EXE or the user
    // takes it all the same; empty and false on Cancel.
    bool AskFirstKavroDir(QString& directory);
    // Lumarc has read or written the file with these bytes.
    void WatchConfigFile(const QString& file, QByteArrayView content);
    // A dialog or menu is open that the question has to wait for; asks again
    // once it is hidden.
    void WaitForClose(QWidget* blocker);

    // The emulator folder's box on the General page, and the working copy of
    // the command line on the Switches page.
    QLineEdit* KavroDirEdit() const;
    QLineEdit* CommandLineEdit() const;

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
    bool m_kavroDirShown = false;  // start-up put the stored or chosen directory into KavroDirEdit
    bool m_readCompleted = false;  // the command-line edit holds the working copy (a Read showed it, or Apply took it)
    bool m_favoritesRead = false;  // start-up read the favourites
    bool m_kavroRunnerSet = false; // the user confirmed the runner in the Run With box
    bool m_registryUnreadable = false; // start-up reported the registry store; it is not written back
    bool m_destroyed = false;
    bool m_sessionSaved = false; // the session manager saved the run: closing asks nothing
    bool m_sessionEnded = false;
    QString m_configFile;                     // the KAVRO.CFG the pages show (read, or to be made); empty before any
    QString m_configDirText;                  // KavroDirEdit's text when the pages took that file
    EmulatorSettingsRecord m_appliedSettings; // the settings as last read or applied
    bool m_takingKavroDir = false;
    QString m_lastRomFolder; // where the player last chose a file; kept in the registry
    bool m_lastRomFolderSet = false;
    ConfigFileWatch* m_configWatch = nullptr;
    bool m_configChangeWaiting = false; // a change to ask about, not asked yet
    bool m_askingConfigChange = false;
    QPointer<QWidget> m_questionBlocker; // the dialog or menu the question waits for

    QStringList m_handedOver;        // ROMs of later starts, not taken yet
    bool m_takingHandedOver = false; // a box about one of them is open

    // The user changed the favourites in the dialog: they are written back
    // at the end even when start-up never read the stored ones.
    bool m_favoritesChanged = false;

    GamesWindowSettings m_gamesSettings;
    bool m_gamesSettingsRead = false;    // start-up read them, with the recent ROMs
    bool m_gamesSettingsChanged = false; // they or the recent ROMs changed since
};

} // namespace lumarc
