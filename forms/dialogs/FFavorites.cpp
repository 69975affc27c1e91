#include "forms/dialogs/FFavorites.h"

#include "ui_FFavorites.h"

#include "core/DroppedPaths.h"
#include "core/RomTitle.h"
#include "forms/MissingRom.h"
#include "forms/RomOpenDialog.h"
#include "platform/ErrorBoundary.h"
#include "widgets/AccessKeys.h"
#include "widgets/AppFont.h"
#include "widgets/ElidedLabel.h"
#include "widgets/NormalState.h"
#include "widgets/Pictures.h"
#include "widgets/UrlDropTarget.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace lumarc {

namespace {

// An entry's data: the path as the list holds it, and its clean form.
constexpr int kPathRole = Qt::UserRole;
constexpr int kCleanPathRole = Qt::UserRole + 1;

QString CleanPath(const QString& path) { return QDir::cleanPath(path); }

QString EntryPath(const QListWidgetItem* item) { return item->data(kPathRole).toString(); }

// The clean form, kept only where it differs from the path.
QString EntryCleanPath(const QListWidgetItem* item)
{
    const QVariant clean = item->data(kCleanPathRole);
    return clean.isValid() ? clean.toString() : EntryPath(item);
}

void SetEntryPath(QListWidgetItem& item, const QString& path, const QString& clean)
{
    item.setData(kPathRole, path);
    item.setData(kCleanPathRole, clean == path ? QVariant() : QVariant(clean));
}

// Rows of the list box are one line of text high, whatever the style would
// pick, and all as wide as the widest path, so that a long path is scrolled to
// rather than cut off. The list takes one row's size for all (the rows are
// uniform, which keeps long lists quick), so the widest text is measured by
// the dialog and handed in. Each row's tooltip is its whole path.
class FixedRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // What the style adds around the text of this row, around the widest.
        const int margins = size.width() - option.fontMetrics.horizontalAdvance(index.data().toString());
        size.setWidth(qMax(size.width(), m_widestText + margins));
        size.setHeight(option.fontMetrics.height());
        return size;
    }
    int WidestText() const { return m_widestText; }
    void SetWidestText(int width, const QModelIndex& any)
    {
        if (width == m_widestText)
            return;
        m_widestText = width;
        if (any.isValid())
            Q_EMIT sizeHintChanged(any); // the list lays its rows out anew
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), index.data(kPathRole).toString(), view->viewport(),
                           view->visualRect(index));
        return true;
    }

private:
    // In pixels, of the text alone; sizeHint adds the margins.
    int m_widestText = 0;
};

// An icon of the list's row height with nothing drawn, so that the rows
// without the mark keep their text where the marked ones have it.
QIcon BlankIcon(int side)
{
    QPixmap blank(side, side);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}
} // namespace

TFavoritesDialog::TFavoritesDialog(Platform& platform, const QString& appTitle, QWidget* owner)
    : QDialog(owner,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_platform(platform),
      m_appTitle(appTitle),
      ui(std::make_unique<Ui::TFavoritesDialog>())
{
    ui->setupUi(this);
    RefuseLargeStates(this);
    // The list has no size of its own (a list box is as large as the style
    // says, whatever its text): it takes the designed size, grown with the
    // text.
    ui->FaveListBox->setFixedSize(TextScaled(ui->FaveListBox->minimumSize()));
    ui->FaveListBox->setItemDelegate(new FixedRowDelegate(ui->FaveListBox));
    ui->FaveListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->AddBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFavoritesDialog::AddBtnClick));
    connect(ui->RemoveBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFavoritesDialog::RemoveBtnClick));
    connect(ui->UpBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFavoritesDialog::UpBtnClick));
    connect(ui->DownBtn, &QPushButton::clicked, this, GuardedSlot(this, &TFavoritesDialog::DownBtnClick));
    // The user's selections by mouse or keyboard; moves made by the buttons
    // select quietly and leave the title as it was.
    connect(ui->FaveListBox, &QListWidget::itemSelectionChanged, this, GuardedSlot(this, [this] {
                if (!m_quiet)
                    FaveListBoxClick();
            }));
    connect(ui->FaveListBox, &QListWidget::itemDoubleClicked, this,
            GuardedSlot(this, [this](QListWidgetItem* item) { FaveListBoxDblClick(ui->FaveListBox->row(item)); }));
    // Delete in the list removes the selected entry, as Remove does.
    auto* remove = new QAction(ui->FaveListBox);
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    ui->FaveListBox->addAction(remove);
    connect(remove, &QAction::triggered, this, GuardedSlot(this, &TFavoritesDialog::RemoveBtnClick));
    AccessKeys::MarkAsData(ui->RomTitleLabel); // the ROM's own title
    new AccessKeys(this);
    UrlDropTarget::Install(
        ui->FaveListBox->viewport(), [](const QList<QUrl>& urls) { return LocalFiles(urls) + LocalFolders(urls); },
        GuardedSlot(this, &TFavoritesDialog::FaveListBoxDragDrop));

    // The files are looked at without the cache (it is the Games list's).
    m_check.SetUseCache(false);
    m_folderScan.SetUseCache(false);
    connect(&m_check, &RomLibraryScan::FilesChecked, this, GuardedSlot(this, &TFavoritesDialog::FilesChecked));
    connect(&m_folderScan, &RomLibraryScan::RowsFound, this,
            GuardedSlot(this,
                        [this](const QList<RomEntry>& entries, const RomScanProgress&) { m_droppedRoms += entries; }));
    connect(&m_folderScan, &RomLibraryScan::Finished, this, GuardedSlot(this, &TFavoritesDialog::FoldersRead));
    adjustSize(); // the size the layout fixes, before the dialog is shown
}

TFavoritesDialog::~TFavoritesDialog() = default;

QListWidget* TFavoritesDialog::FaveListBox() const { return ui->FaveListBox; }
QLabel* TFavoritesDialog::RomTitleLabel() const { return ui->RomTitleLabel; }
QLabel* TFavoritesDialog::StatusLabel() const { return ui->StatusLabel; }

void TFavoritesDialog::SetOwnSwitchesQuery(std::function<bool(const QString& path)> query)
{
    m_ownSwitches = std::move(query);
    if (m_ownSwitches) {
        const int side = ui->FaveListBox->fontMetrics().height();
        ui->FaveListBox->setIconSize(QSize(side, side));
        m_mark = PictureIcon(QStringLiteral("own_switches"));
    }
    for (int i = 0; i < ui->FaveListBox->count(); ++i)
        ShowEntry(*ui->FaveListBox->item(i));
}

bool TFavoritesDialog::IsMissing(int index) const
{
    const QListWidgetItem* item = ui->FaveListBox->item(index);
    return item && m_missing.contains(EntryCleanPath(item));
}

void TFavoritesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        // The frame includes the title bar and borders, and move() places the frame's corner too,
        // so the whole window is centred in the area the desktop leaves free. This happens on
        // every show, not just the first.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QStringList TFavoritesDialog::Entries() const
{
    QStringList paths;
    const int count = ui->FaveListBox->count();
    paths.reserve(count);
    for (int i = 0; i < count; ++i)
        paths << EntryPath(ui->FaveListBox->item(i));
    return paths;
}

void TFavoritesDialog::SetEntries(const QStringList& paths)
{
    const QScopedValueRollback quiet(m_quiet, true);
    ui->FaveListBox->clear();
    m_itemsOfPath.clear();
    for (const QString& path : paths)
        AppendEntry(path);
    MeasureEntries();
    ui->RomTitleLabel->clear();
    CheckFiles(paths);
}

QListWidgetItem* TFavoritesDialog::AppendEntry(const QString& path)
{
    auto* item = new QListWidgetItem;
    const QString clean = CleanPath(path);
    SetEntryPath(*item, path, clean);
    ShowEntry(*item);
    ui->FaveListBox->addItem(item);
    m_itemsOfPath[clean] << item;
    return item;
}

void TFavoritesDialog::ShowEntry(QListWidgetItem& item)
{
    const QString path = EntryPath(&item);
    const bool missing = !m_missing.isEmpty() && m_missing.contains(EntryCleanPath(&item));
    const QString text = missing ? path + QStringLiteral(" (missing)") : path;
    if (item.text() != text)
        item.setText(text);
    // A gone ROM in the subdued colour of the list's hints.
    if (missing != item.data(Qt::ForegroundRole).isValid())
        item.setData(Qt::ForegroundRole,
                     missing ? ui->FaveListBox->palette().brush(QPalette::PlaceholderText) : QVariant());
    if (m_ownSwitches) {
        const bool own = m_ownSwitches(path);
        item.setIcon(own ? m_mark : BlankIcon(ui->FaveListBox->iconSize().height()));
        // What the mark says, for screen readers.
        const QString description = own ? QStringLiteral("Has switches of its own") : QString();
        if (item.data(Qt::AccessibleDescriptionRole).toString() != description)
            item.setData(Qt::AccessibleDescriptionRole, description);
    }
}

void TFavoritesDialog::RemoveEntry(int index)
{
    const QScopedValueRollback quiet(m_quiet, true);
    QListWidgetItem* item = ui->FaveListBox->takeItem(index);
    if (!item)
        return;
    const QString clean = EntryCleanPath(item);
    QList<QListWidgetItem*>& items = m_itemsOfPath[clean];
    items.removeOne(item);
    if (items.isEmpty())
        m_itemsOfPath.remove(clean);
    delete item;
}

// Measures every row afresh, which is needed where the widest path may have gone: the maximum can
// then shrink, down to 0 for an empty list.
void TFavoritesDialog::MeasureEntries()
{
    QListWidget& list = *ui->FaveListBox;
    const QFontMetrics metrics = list.fontMetrics();
    int widest = 0;
    for (int i = 0; i < list.count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(list.item(i)->text()));
    static_cast<FixedRowDelegate*>(list.itemDelegate())->SetWidestText(widest, list.model()->index(0, 0));
}

int TFavoritesDialog::SelectedIndex() const
{
    // Asks for the selection, not the current row, because a list can have a current row while
    // nothing is selected.
    const QList<QListWidgetItem*> selected = ui->FaveListBox->selectedItems();
    return selected.isEmpty() ? -1 : ui->FaveListBox->row(selected.first());
}

void TFavoritesDialog::SelectIndex(int index)
{
    // Restores the earlier value on leaving, so a call from RemoveBtnClick, which is quiet
    // already, stays quiet afterwards.
    const QScopedValueRollback quiet(m_quiet, true);
    QListWidget& list = *ui->FaveListBox;
    // Any index outside the rows, not just -1, means no selection; the current row is cleared
    // along with it.
    if (index < 0 || index >= list.count()) {
        list.clearSelection();
        list.setCurrentRow(-1);
        return;
    }
    list.setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void TFavoritesDialog::ExchangeEntries(int a, int b)
{
    // The rows are next to each other: the lower one moves above the upper.
    const QScopedValueRollback quiet(m_quiet, true);
    QListWidget& list = *ui->FaveListBox;
    const int upper = qMin(a, b);
    QListWidgetItem* lower = list.takeItem(upper + 1);
    list.insertItem(upper, lower);
}

void TFavoritesDialog::Say(const QString& line)
{
    auto* status = static_cast<ElidedLabel*>(ui->StatusLabel);
    status->SetFullText(line);
    status->setToolTip(line);
    status->setAccessibleDescription(line);
}

void TFavoritesDialog::AddEntries(const QStringList& paths)
{
    QSet<QString> held;
    for (auto it = m_itemsOfPath.cbegin(); it != m_itemsOfPath.cend(); ++it)
        held.insert(it.key());
    QStringList added;
    QStringList already;
    for (const QString& path : paths) {
        const QString clean = CleanPath(path);
        if (held.contains(clean)) {
            already << path;
            continue;
        }
        held.insert(clean);
        added << path;
    }
    for (const QString& path : added)
        AppendEntry(path); // the selection stays where it was
    if (!added.isEmpty())
        MeasureEntries();
    if (already.size() == 1)
        Say(QStringLiteral("\"%1\" is in the list already.").arg(QFileInfo(already.first()).fileName()));
    else if (already.size() > 1)
        Say(QStringLiteral("%1 of the ROMs are in the list already.").arg(already.size()));
    else
        Say(QString());
    CheckFiles(added);
}

void TFavoritesDialog::AddBtnClick()
{
    const int selected = SelectedIndex();
    const QString fileName = selected >= 0 ? EntryPath(ui->FaveListBox->item(selected)) : QString();
    QStringList chosen;
    const QPointer<TFavoritesDialog> self(this);
    if (!m_platform.openDialog.ExecuteMultiple(this, RomOpenDialogOptions(m_fileDialogFolder), fileName, chosen)
        || !self || chosen.isEmpty())
        return;
    m_fileDialogFolder = QFileInfo(chosen.first()).path();
    AddEntries(chosen);
}

void TFavoritesDialog::FaveListBoxDragDrop(const QStringList& paths)
{
    QStringList files;
    QStringList folders;
    for (const QString& path : paths)
        (QFileInfo(path).isDir() ? folders : files) << path;
    if (!files.isEmpty())
        AddEntries(files);
    if (folders.isEmpty())
        return;
    // Read in a worker; a drop while one is read reads them all again.
    m_droppedFolders << folders;
    m_folderScan.Start(m_droppedFolders, {});
    Say(QStringLiteral("Reading %1...")
            .arg(m_droppedFolders.size() == 1
                     ? QStringLiteral("\"%1\"").arg(QFileInfo(m_droppedFolders.first()).fileName())
                     : QStringLiteral("the folders")));
}

void TFavoritesDialog::FoldersRead(const RomScanReport& report)
{
    const QStringList folders = std::exchange(m_droppedFolders, {});
    QStringList found;
    for (const RomEntry& entry : std::exchange(m_droppedRoms, {}))
        if (entry.inLibrary)
            found << entry.Path();
    std::sort(found.begin(), found.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    found.removeDuplicates();
    if (found.isEmpty()) {
        const QString where = folders.size() == 1 ? QStringLiteral("\"%1\"").arg(QFileInfo(folders.first()).fileName())
                                                  : QStringLiteral("the folders");
        Say(report.stopped ? QString() : QStringLiteral("There are no ROMs in %1.").arg(where));
        return;
    }
    AddEntries(found);
}

void TFavoritesDialog::CheckFiles(const QStringList& paths)
{
    if (!paths.isEmpty())
        m_check.Check(paths);
}

void TFavoritesDialog::FilesChecked(const QList<RomEntry>& entries)
{
    const int selected = SelectedIndex();
    bool selectedChanged = false;
    QListWidget& list = *ui->FaveListBox;
    auto* delegate = static_cast<FixedRowDelegate*>(list.itemDelegate());
    int widest = delegate->WidestText();
    for (const RomEntry& entry : entries) {
        const QString clean = entry.Path();
        const bool missing = entry.presence == RomPresence::Missing;
        if (missing == m_missing.contains(clean))
            continue;
        if (missing)
            m_missing.insert(clean);
        else
            m_missing.remove(clean);
        for (QListWidgetItem* item : m_itemsOfPath.value(clean)) {
            ShowEntry(*item);
            widest = qMax(widest, list.fontMetrics().horizontalAdvance(item->text())); // a mark is wider
            selectedChanged = selectedChanged || list.row(item) == selected;
        }
    }
    delegate->SetWidestText(widest, list.model()->index(0, 0));
    if (selectedChanged)
        FaveListBoxClick();
}

void TFavoritesDialog::RemoveBtnClick()
{
    const int selected = SelectedIndex();
    if (selected < 0)
        return;
    RemoveEntry(selected);
    MeasureEntries();
    // The entry now in its place is selected (the last when it was the
    // last), so that Delete goes on down the list; the title follows.
    SelectIndex(qMin(selected, ui->FaveListBox->count() - 1));
    FaveListBoxClick();
}

void TFavoritesDialog::UpBtnClick()
{
    const int selected = SelectedIndex();
    // Stops both for no selection (-1) and for the top row (0), which has nothing above it.
    if (selected < 1)
        return;
    ExchangeEntries(selected, selected - 1);
    SelectIndex(selected - 1);
}

void TFavoritesDialog::DownBtnClick()
{
    const int selected = SelectedIndex();
    // The last row has nothing below it: with three rows the limit is 1, so rows 0 and 1 can move
    // down and row 2 cannot.
    if (selected < 0 || selected > ui->FaveListBox->count() - 2)
        return;
    ExchangeEntries(selected, selected + 1);
    SelectIndex(selected + 1);
}

void TFavoritesDialog::FaveListBoxClick()
{
    const int selected = SelectedIndex();
    QString title;
    if (selected >= 0) {
        const QString path = EntryPath(ui->FaveListBox->item(selected));
        // A file that is gone shows so, not its path.
        title = IsMissing(selected) ? QStringLiteral("(missing)") : ReadRomTitle(path);
    }
    ui->RomTitleLabel->setText(title);
    // The label is named "ROM title"; a screen reader reads the title itself
    // as its description.
    ui->RomTitleLabel->setAccessibleDescription(title);
    ui->RomTitleLabel->adjustSize();
}

void TFavoritesDialog::FaveListBoxDblClick(int index)
{
    QListWidgetItem* item = ui->FaveListBox->item(index);
    if (!item)
        return;
    const QString path = EntryPath(item);
    if (!IsMissing(index)) {
        m_playRequest = path;
        accept();
        return;
    }
    const QPointer<TFavoritesDialog> self(this);
    const MissingRomChoice choice =
        AskAboutMissingRom(m_platform.messages, this, m_appTitle, path, QStringLiteral("the list"));
    if (!self || choice == MissingRomChoice::Cancel)
        return;
    // The entry may have moved while the box was open.
    const QList<QListWidgetItem*> items = m_itemsOfPath.value(CleanPath(path));
    if (items.isEmpty())
        return;
    const int row = ui->FaveListBox->row(items.contains(item) ? item : items.first());
    if (choice == MissingRomChoice::Remove) {
        SelectIndex(row);
        RemoveBtnClick();
        return;
    }
    const QString oldFolder = QFileInfo(path).path();
    QString located;
    if (!m_platform.openDialog.Execute(
            this, RomOpenDialogOptions(QFileInfo(oldFolder).isDir() ? oldFolder : m_fileDialogFolder), located)
        || !self || located.isEmpty())
        return;
    m_fileDialogFolder = QFileInfo(located).path();
    // Every entry of the ROM names its new place.
    const QString clean = CleanPath(path);
    for (QListWidgetItem* entry : m_itemsOfPath.take(clean)) {
        SetEntryPath(*entry, located, CleanPath(located));
        m_itemsOfPath[CleanPath(located)] << entry;
        ShowEntry(*entry);
    }
    MeasureEntries();
    // The player asked to play it: it is played from its new place.
    m_playRequest = located;
    accept();
}

} // namespace lumarc
