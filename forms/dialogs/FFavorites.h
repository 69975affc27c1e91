#pragma once
// The favourites dialog: edits a working copy of the favourite ROM list
// (add with the open dialog, remove, move up and down) and shows the internal
// title of the selected ROM. The caller fills the list, runs the dialog and
// takes the list back only when it ends with OK.
#include "platform/Platform.h"

#include <QDialog>
#include <QIcon>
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

    // Marks the entries whose ROM has switches of its own, as the function
    // tells by the path (it reads no file).
    void SetOwnSwitchesMark(std::function<bool(const QString&)> hasOwnSwitches);

    void AddBtnClick();
    void RemoveBtnClick();
    void UpBtnClick();
    void DownBtnClick();
    void FaveListBoxClick();
    // Files dropped on the list from other programs: appended at the end in
    // the order dropped, as Add appends one.
    void FaveListBoxDragDrop(const QStringList& files);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AppendEntry(const QString& path);
    void MarkEntry(QListWidgetItem& item) const;
    void MeasureEntries(); // the rows take the width of the widest path
    void ExchangeEntries(int a, int b);

    Platform& m_platform;
    QString m_fileDialogFolder;
    QString m_appTitle;
    std::unique_ptr<Ui::TFavoritesDialog> ui;
    bool m_quiet = false; // selection changes made by the handlers themselves
    std::function<bool(const QString&)> m_hasOwnSwitches;
    QIcon m_ownSwitchesMark;
    QIcon m_noMark;
};

} // namespace lumarc
