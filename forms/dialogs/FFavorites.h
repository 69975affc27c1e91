#pragma once
// The favourites dialog: edits a working copy of the favourite ROM list
// (add with the open dialog, several files at once, or by dropping files
// and folders; remove; move up and down) and shows the internal title of the
// selected ROM. A ROM is not added twice; a ROM whose file is gone is marked
// "(missing)" once the files have been looked at (in a worker). The caller
// fills the list, runs the dialog and takes the list back only when it ends
// with OK; a double-click ends it so too, asking to play the ROM.
#include "core/RomLibraryScan.h"
#include "platform/Platform.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace Ui {
class TFavoritesDialog;
}
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace lumarc {

class TFavoritesDialog : public QDialog {
    Q_OBJECT

public:
    TFavoritesDialog(Platform& platform, const QString& appTitle, QWidget* owner = nullptr);
    ~TFavoritesDialog() override;

    // Where the handlers' errors are shown.
    IMessageBoxes& Messages() const { return m_platform.messages; }
    const QString& ErrorCaption() const { return m_appTitle; }

    Ui::TFavoritesDialog& Form() const { return *ui; }
    QListWidget* FaveListBox() const;
    QLabel* RomTitleLabel() const;
    // The line that says what Add and a drop did not add.
    QLabel* StatusLabel() const;

    // The working copy: the entries of the list box, in order.
    QStringList Entries() const;
    void SetEntries(const QStringList& paths);
    // The selected position, -1 when nothing is selected.
    int SelectedIndex() const;
    void SelectIndex(int index);

    // Where Add's file dialog opens when no entry is selected; after Add, the
    // folder of the file chosen.
    QString FileDialogFolder() const { return m_fileDialogFolder; }
    void SetFileDialogFolder(const QString& folder) { m_fileDialogFolder = folder; }

    // Marks the games that have switches of their own; none without it.
    void SetOwnSwitchesQuery(std::function<bool(const QString& path)> query);
    // Whether the entry's file is known to be gone (once looked at).
    bool IsMissing(int index) const;
    // The checks of the entries' files and of dropped folders, for tests.
    const RomLibraryScan& FileCheck() const { return m_check; }
    const RomLibraryScan& FolderScan() const { return m_folderScan; }

    // The ROM the player asked to play by a double-click (the dialog then
    // ended with OK); empty when none.
    const QString& PlayRequest() const { return m_playRequest; }

    void AddBtnClick();
    void RemoveBtnClick();
    void UpBtnClick();
    void DownBtnClick();
    void FaveListBoxClick();
    // Files and folders dropped on the list from other programs: the files
    // appended at the end in the order dropped, as Add appends them; the
    // ROMs of a folder (with its subfolders) once it has been read, in the
    // order of their paths.
    void FaveListBoxDragDrop(const QStringList& paths);
    // A double-click: the ROM is played, or, when it is missing, located or
    // removed.
    void FaveListBoxDblClick(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Appends the paths that the list does not hold yet, and says how many
    // it held.
    void AddEntries(const QStringList& paths);
    QListWidgetItem* AppendEntry(const QString& path);
    void RemoveEntry(int index);
    void ShowEntry(QListWidgetItem& item); // its text, mark and look as its file is known
    void MeasureEntries();                 // the rows take the width of the widest path
    void ExchangeEntries(int a, int b);
    void CheckFiles(const QStringList& paths);
    void FilesChecked(const QList<RomEntry>& entries);
    void FoldersRead(const RomScanReport& report);
    void Say(const QString& line);

    Platform& m_platform;
    QString m_fileDialogFolder;
    QString m_appTitle;
    std::unique_ptr<Ui::TFavoritesDialog> ui;
    bool m_quiet = false;          // selection changes made by the handlers themselves
    RomLibraryScan m_check;        // whether the entries' files are there
    RomLibraryScan m_folderScan;   // the ROMs of dropped folders
    QStringList m_droppedFolders;  // being read
    QList<RomEntry> m_droppedRoms; // found in them so far
    QSet<QString> m_missing;       // the clean paths known to be gone
    // The items of each clean path: the checks' answers find them at once.
    QHash<QString, QList<QListWidgetItem*>> m_itemsOfPath;
    std::function<bool(const QString&)> m_ownSwitches;
    QIcon m_mark;
    QString m_playRequest;
};

} // namespace lumarc
