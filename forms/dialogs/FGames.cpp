/*
 * Shows the ROM library, the favourites and the recent list as three tabs over one table, with a
 * text filter, and ends with the ROM to play or choose. The first show starts a scan, so the
 * folders, settings and lists must be set before it. The scan feeds the model, and the model's
 * signals drive the selection, the buttons and the count line. The selection is remembered as a
 * path, because row numbers change while ROMs arrive and when the view, filter or sort changes.
 * Boxes and file dialogs run nested event loops, so after them the code checks that the dialog
 * still exists and looks its row up again.
 */
#include "forms/dialogs/FGames.h"

#include "ui_FGames.h"

#include "core/RomLibrary.h"
#include "forms/MissingRom.h"
#include "forms/RomOpenDialog.h"
#include "platform/ErrorBoundary.h"
#include "widgets/AccessKeys.h"
#include "widgets/AppFont.h"
#include "widgets/Pictures.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <array>

namespace lumarc {

namespace {

// The window's size and its columns' widths at the design font.
constexpr QSize kDesignSize(760, 460);
// In the order of the model's columns. They also stand in for widths that saved settings do not
// hold.
constexpr std::array<int, GamesModel::ColumnCount> kColumnWidths = {22, 160, 170, 120, 60, 52, 125};

struct ViewTab {
    GamesModel::View view;
    const char* caption;
};
constexpr std::array kViewTabs{
    ViewTab{GamesModel::View::All, "&All"},
    ViewTab{GamesModel::View::Favorites, "Fa&vorites"},
    ViewTab{GamesModel::View::Recent, "&Recent"},
};

// English grouping whatever the system's locale, to go with the English texts: 12345 becomes
// "12,345".
QString Number(qsizetype n) { return QLocale(QLocale::English).toString(qlonglong(n)); }

// 1 gives "1 ROM", while 0 gives "0 ROMs" and 1500 gives "1,500 ROMs".
QString RomCount(qsizetype n) { return n == 1 ? QStringLiteral("1 ROM") : Number(n) + QStringLiteral(" ROMs"); }

// The rows of a ROM that is gone in a subdued colour, and the mark of a game
// with switches of its own after its title.
class GamesRowDelegate final : public QStyledItemDelegate {
public:
    explicit GamesRowDelegate(QObject* parent) : QStyledItemDelegate(parent), m_mark(PictureIcon("own_switches")) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the model first; run later, it could overwrite the
        // changes below.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(GamesModel::MissingRole).toBool()) {
            const QBrush subdued = option->palette.brush(QPalette::PlaceholderText);
            // Just the Text role changes, so HighlightedText, the role for selected text, keeps
            // its own colour.
            for (const auto group : {QPalette::Active, QPalette::Inactive})
                option->palette.setBrush(group, QPalette::Text, subdued);
        }
        if (index.column() == GamesModel::TitleColumn && index.data(GamesModel::OwnSwitchesRole).toBool()) {
            // The mark is a square as high as a line of text, so it does not call for a taller
            // row.
            const int side = option->fontMetrics.height();
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = m_mark;
            option->decorationSize = QSize(side, side);
            option->decorationPosition = QStyleOptionViewItem::Right;
        }
    }

private:
    // Loaded once, since initStyleOption runs again whenever a cell is painted.
    QIcon m_mark;
};

// The size, within the screen the window opens on.
QSize Fitted(QSize size, const QWidget* window)
{
    // A widget may have no screen yet; the primary one then stands in, and without any screen the
    // size is left as it is.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return size;
    // Room for the frame the window system draws around it.
    const QSize room = screen->availableGeometry().size() - QSize(16, 48);
    // The minimum size is applied last and so wins over the screen. An available area of 1366 by
    // 768 leaves room for 1350 by 720: a width of 1500 is cut to 1350, while 760 by 460 passes
    // unchanged.
    return size.boundedTo(room).expandedTo(window->minimumSizeHint());
}

} // namespace

// With 1200 done of 3400 found, the line is "Reading 1,200 of 3,400 ROMs...".
QString GamesProgressText(const RomScanProgress& progress)
{
    return QStringLiteral("Reading %1 of %2 ROMs...").arg(Number(progress.done), Number(progress.found));
}

// The order matters: tabs, sort indicator and column widths are set up before their signals are
// connected, so that building the window neither runs ViewChanged nor writes a sort into
// m_settings.
TGamesDialog::TGamesDialog(Platform& platform, const QString& appTitle, QWidget* owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_platform(platform),
      m_appTitle(appTitle),
      ui(std::make_unique<Ui::TGamesDialog>())
{
    EnsureResources();
    ui->setupUi(this);
    setSizeGripEnabled(true);

    for (const ViewTab& tab : kViewTabs)
        ui->ViewTabs->addTab(QString::fromUtf8(tab.caption));
    ui->ViewTabs->setExpanding(false);
    // A click on a tab does not take the focus, so the player can go on typing in the filter; the
    // Tab key still reaches the tabs.
    ui->ViewTabs->setFocusPolicy(Qt::TabFocus);

    QTableView& table = *ui->GamesTable;
    table.setModel(&m_model);
    table.setItemDelegate(new GamesRowDelegate(&table));
    QHeaderView& header = *table.horizontalHeader();
    header.setSortIndicatorClearable(true); // a third click: the view's own order
    header.setStretchLastSection(true);     // the region takes what the window has over
    header.setSectionResizeMode(QHeaderView::Interactive);
    header.setMinimumSectionSize(TextScaled(16));
    QHeaderView& rows = *table.verticalHeader();
    rows.setSectionResizeMode(QHeaderView::Fixed);
    rows.setDefaultSectionSize(table.fontMetrics().height() + TextScaled(4));
    // Set before sorting is enabled, because setSortingEnabled sorts at once by whatever the
    // indicator shows.
    header.setSortIndicator(GamesModel::TitleColumn, Qt::AscendingOrder);
    table.setSortingEnabled(true);
    for (int column = 0; column < GamesModel::ColumnCount; ++column)
        header.resizeSection(column, TextScaled(kColumnWidths[size_t(column)]));
    m_model.FollowScan(m_scan);

    m_favoriteAction = new QAction(QStringLiteral("Add to &Favorites"), this);
    m_favoriteAction->setObjectName(QStringLiteral("FavoriteAction"));
    m_favoriteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    m_favoriteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut works through the widgets that hold its action. Held by the dialog, Ctrl+D works
    // wherever the focus is inside the window, not just while the context menu is open.
    addAction(m_favoriteAction);
    connect(m_favoriteAction, &QAction::triggered, this, GuardedSlot(this, &TGamesDialog::FavoriteClick));

    connect(ui->FilterEdit, &QLineEdit::textChanged, this, GuardedSlot(this, &TGamesDialog::FilterChanged));
    connect(ui->ViewTabs, &QTabBar::currentChanged, this, GuardedSlot(this, &TGamesDialog::ViewChanged));
    connect(&header, &QHeaderView::sortIndicatorChanged, this,
            GuardedSlot(this, [this](int column, Qt::SortOrder order) {
                // Remembers the sort for the tab on show. The third click, which clears the
                // indicator, arrives as column -1 and is kept as such. ApplySort blocks this
                // signal, so switching tabs does not come through here.
                m_settings.sorts[size_t(qMax(0, ui->ViewTabs->currentIndex()))] = GamesSort{column, order};
            }));
    connect(&table, &QTableView::doubleClicked, this, GuardedSlot(this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        // PlayClick works on the selected row, so the row clicked is selected first.
        SelectRow(index.row());
        PlayClick();
    }));
    connect(&table, &QWidget::customContextMenuRequested, this, GuardedSlot(this, &TGamesDialog::ShowContextMenu));
    connect(table.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            GuardedSlot(this, &TGamesDialog::SelectionChanged));
    // Rows that come while the folders are read leave the view where the
    // player scrolled it; a new filter or view shows the selection.
    connect(&m_model, &QAbstractItemModel::modelReset, this, GuardedSlot(this, [this] { KeepSelection(true); }));
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, GuardedSlot(this, [this] { KeepSelection(false); }));
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, GuardedSlot(this, [this] { KeepSelection(false); }));
    // A row's data can change without the row moving, for instance when its file is found to be
    // gone, and the Locate button and the favourite action depend on it.
    connect(&m_model, &QAbstractItemModel::dataChanged, this, GuardedSlot(this, &TGamesDialog::UpdateButtons));
    // The count of the rows on show follows them.
    connect(&m_model, &QAbstractItemModel::modelReset, this, GuardedSlot(this, &TGamesDialog::ShowCount));
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, GuardedSlot(this, &TGamesDialog::ShowCount));
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, GuardedSlot(this, &TGamesDialog::ShowCount));
    connect(&m_model, &GamesModel::FavoritesEdited, this, GuardedSlot(this, &TGamesDialog::ShowCount));
    connect(&m_model, &GamesModel::RecentEdited, this, GuardedSlot(this, &TGamesDialog::ShowCount));
    // Passed on signal to signal, so that the dialog's user hears of the edits without knowing the
    // model.
    connect(&m_model, &GamesModel::FavoritesEdited, this, &TGamesDialog::FavoritesEdited);
    connect(&m_model, &GamesModel::RecentEdited, this, &TGamesDialog::RecentEdited);

    connect(
        &m_scan, &RomLibraryScan::RowsFound, this,
        GuardedSlot(this, [this](const QList<RomEntry>&, const RomScanProgress& progress) { ShowProgress(progress); }));
    connect(&m_scan, &RomLibraryScan::Finished, this, GuardedSlot(this, &TGamesDialog::ShowReport));

    connect(ui->PlayButton, &QPushButton::clicked, this, GuardedSlot(this, &TGamesDialog::PlayClick));
    connect(ui->ChooseButton, &QPushButton::clicked, this, GuardedSlot(this, &TGamesDialog::ChooseClick));
    // Rejecting leaves m_outcome and m_chosen untouched; Finish is the way out that sets an
    // outcome.
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->LocateButton, &QPushButton::clicked, this, GuardedSlot(this, &TGamesDialog::LocateClick));
    connect(ui->RemoveMissingButton, &QPushButton::clicked, this, GuardedSlot(this, &TGamesDialog::RemoveMissingClick));
    connect(ui->AddFolderButton, &QPushButton::clicked, this, GuardedSlot(this, &TGamesDialog::AddFolderClick));
    connect(ui->StopButton, &QPushButton::clicked, this, GuardedSlot(this, &TGamesDialog::StopClick));

    // Typing goes to the filter; the arrows and Ctrl+D there act on the table.
    ui->FilterEdit->installEventFilter(this);
    new AccessKeys(this);
    resize(Fitted(TextScaled(kDesignSize), this));
    ui->FilterEdit->setFocus();
    UpdateButtons();
}

TGamesDialog::~TGamesDialog()
{
    // The scan ends before the model and the table go.
    m_scan.Stop();
    // The table is a child widget and is deleted by the base class, after the members are gone. It
    // lets go of m_model while the model still exists.
    ui->GamesTable->setModel(nullptr);
}

QTableView* TGamesDialog::Table() const { return ui->GamesTable; }
QLineEdit* TGamesDialog::FilterEdit() const { return ui->FilterEdit; }
QTabBar* TGamesDialog::ViewTabs() const { return ui->ViewTabs; }

void TGamesDialog::SetGameDirectory(const QString& gameDirectory, const QString& emulatorFolder)
{
    m_gameDirectory = gameDirectory;
    m_emulatorFolder = emulatorFolder;
}

// Worked out anew at each call, so a folder just added to m_settings counts in the next scan and
// in the texts about folders.
QStringList TGamesDialog::LibraryFolders() const
{
    return GameLibraryFolders(m_gameDirectory, m_emulatorFolder, m_settings.addedFolders);
}

// Sizes and widths are kept at the design font and scaled here to the font in use. An invalid size
// or a missing width falls back to the design values, and the size is fitted to the screen again,
// as it may have been saved on a larger one.
void TGamesDialog::SetSettings(const GamesWindowSettings& settings)
{
    m_settings = settings;
    resize(Fitted(TextScaled(settings.size.isValid() ? settings.size : kDesignSize), this));
    QHeaderView& header = *ui->GamesTable->horizontalHeader();
    for (int column = 0; column < GamesModel::ColumnCount; ++column)
        header.resizeSection(column, TextScaled(settings.columnWidths.value(column, kColumnWidths[size_t(column)])));
    ApplySort();
}

// The reverse of SetSettings: pixels are divided by the text scale, so at a scale of 1.5 a column
// 240 pixels wide is kept as 160. Nothing goes below 1. The sorts and added folders come along
// from m_settings, which is kept current as they change.
GamesWindowSettings TGamesDialog::Settings() const
{
    GamesWindowSettings settings = m_settings;
    const auto design = [](int pixels) { return qMax(1, qRound(pixels / TextScale())); };
    // For a maximized window the size it returns to is kept, not that of the screen.
    const QSize shown = isMaximized() || isFullScreen() ? normalGeometry().size() : size();
    settings.size = QSize(design(shown.width()), design(shown.height()));
    settings.columnWidths.clear();
    const QHeaderView& header = *ui->GamesTable->horizontalHeader();
    for (int column = 0; column < GamesModel::ColumnCount; ++column)
        settings.columnWidths << design(header.sectionSize(column));
    return settings;
}

void TGamesDialog::SetLists(const QStringList& favorites, const QStringList& recent)
{
    m_model.SetFavorites(favorites);
    m_model.SetRecent(recent);
}

void TGamesDialog::SetOwnSwitchesQuery(std::function<bool(const QString& path)> query)
{
    m_model.SetOwnSwitchesQuery(std::move(query));
}

// Show events come again whenever the window is shown anew; m_scanStarted limits the automatic
// scan to the first one.
void TGamesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_scanStarted)
        return;
    m_scanStarted = true;
    ui->FilterEdit->setFocus();
    StartScan();
}

bool TGamesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->FilterEdit)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    // Left alone, the line edit would accept this event and so claim the key. Swallowed without
    // being accepted, it leaves the key to the action's shortcut.
    case QEvent::ShortcutOverride:
        // Ctrl+D would delete a character here; it marks the favourite.
        if (QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()) == m_favoriteAction->shortcut())
            return true;
        break;
    case QEvent::KeyPress:
        // The keypad modifier is ignored, so arrows that carry it count too. With Shift, Ctrl or
        // Alt the key stays with the line edit.
        if (const auto* key = static_cast<QKeyEvent*>(event);
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // Sent straight to the table, the key moves the selection while the focus and the
                // cursor stay in the filter.
                QCoreApplication::sendEvent(ui->GamesTable, event);
                return true;
            default:
                break;
            }
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Puts the dialog in its reading state; ShowReport takes it out again when the scan finishes. The
// paths of both lists go along with the folders, since a favourite or recent ROM may lie outside
// them.
void TGamesDialog::StartScan()
{
    m_stopped = false;
    ui->StopButton->setEnabled(true);
    ShowLine(QStringLiteral("Reading the ROMs..."));
    m_scan.Start(LibraryFolders(), m_model.Favorites() + m_model.Recent());
}

// Just stops the scan. The button and m_stopped are set from the report in ShowReport.
void TGamesDialog::StopClick() { m_scan.Stop(); }

// The label shows the line alone; the tooltip and the accessible description carry the details
// too, after an empty line.
void TGamesDialog::ShowLine(const QString& line, const QString& details)
{
    ui->ProgressLabel->SetFullText(line);
    const QString whole = details.isEmpty() ? line : line + QStringLiteral("\n\n") + details;
    ui->ProgressLabel->setToolTip(whole);
    ui->ProgressLabel->setAccessibleDescription(whole);
}

void TGamesDialog::ShowProgress(const RomScanProgress& progress) { ShowLine(GamesProgressText(progress)); }

// Turns the report into a short note and a list of details, and keeps both so that ShowCount can
// add them again after each change of filter or view. With 120 ROMs, two folders gone and three
// entries skipped, the line reads "120 ROMs. 2 folders are not there. 3 could not be read."
void TGamesDialog::ShowReport(const RomScanReport& report)
{
    ui->StopButton->setEnabled(false);
    m_stopped = report.stopped;
    QString note;
    QStringList details;
    if (report.missingFolders > 0) {
        note += report.missingFolders == 1
            ? QStringLiteral(" A folder is not there.")
            : QStringLiteral(" %1 folders are not there.").arg(Number(report.missingFolders));
        // The report gives a number of missing folders; their names are found here by looking at
        // the folders once more.
        for (const QString& folder : LibraryFolders())
            if (!QFileInfo(folder).isDir())
                details << QDir::toNativeSeparators(folder) + QStringLiteral(": not there");
    }
    const qsizetype skipped = report.skippedFolders + report.skippedFiles;
    if (skipped > 0)
        note += QStringLiteral(" %1 could not be read.").arg(Number(skipped));
    details << report.skipped;
    if (!report.cacheError.isEmpty()) {
        note += QStringLiteral(" The titles could not be kept for the next opening.");
        details << report.cacheError;
    }
    m_reportNote = note;
    m_reportDetails = details.join(u'\n');
    ShowCount();
}

// Counts the tab on show. In the library, 12 rows left by a filter out of 1500 read "12 of 1,500
// ROMs.", and a stopped scan with 300 found reads "Stopped: 300 ROMs listed so far."
void TGamesDialog::ShowCount()
{
    if (m_scan.IsRunning())
        return; // the progress line is on show
    const qsizetype shown = m_model.rowCount();
    // A filter of nothing but spaces counts as no filter.
    const bool filtered = !m_model.FilterText().trimmed().isEmpty();
    QString line;
    switch (m_model.CurrentView()) {
    case GamesModel::View::All: {
        if (LibraryFolders().isEmpty()) {
            line = QStringLiteral("No folder to read: name the Game Directory on the General page, or add a folder.");
            break;
        }
        const QString total = RomCount(m_model.LibrarySize());
        line = filtered ? QStringLiteral("%1 of %2").arg(Number(shown), total) : total;
        line = (m_stopped ? QStringLiteral("Stopped: %1 listed so far").arg(line) : line) + u'.';
        break;
    }
    case GamesModel::View::Favorites: {
        const qsizetype count = m_model.Favorites().size();
        const QString total = count == 1 ? QStringLiteral("1 favorite") : Number(count) + QStringLiteral(" favorites");
        line = (filtered ? QStringLiteral("%1 of %2").arg(Number(shown), total) : total) + u'.';
        break;
    }
    case GamesModel::View::Recent: {
        const qsizetype count = m_model.Recent().size();
        const QString total =
            count == 1 ? QStringLiteral("1 recent ROM") : Number(count) + QStringLiteral(" recent ROMs");
        line = (filtered ? QStringLiteral("%1 of %2").arg(Number(shown), total) : total) + u'.';
        break;
    }
    }
    ShowLine(line + m_reportNote, m_reportDetails);
}

int TGamesDialog::SelectedRow() const
{
    const QModelIndexList selected = ui->GamesTable->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

QString TGamesDialog::SelectedPath() const
{
    const int row = SelectedRow();
    return row < 0 ? QString() : m_model.PathAt(row);
}

void TGamesDialog::SelectRow(int row) { SelectRow(row, true); }

// Selects on behalf of the program. A row out of range clears the selection, and m_selectedPath
// follows in either case.
void TGamesDialog::SelectRow(int row, bool show)
{
    // Tells SelectionChanged that the change is not the player's. The old value comes back on
    // leaving, also by an exception.
    const QScopedValueRollback own(m_selecting, true);
    QItemSelectionModel& selection = *ui->GamesTable->selectionModel();
    if (row < 0 || row >= m_model.rowCount()) {
        selection.clear();
    } else {
        const QModelIndex index = m_model.index(row, GamesModel::TitleColumn);
        // The current cell moves along with the selection, so the arrow keys go on from this row.
        selection.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (show)
            ui->GamesTable->scrollTo(index);
    }
    m_selectedPath = SelectedPath();
    UpdateButtons();
}

// A change made by the player is remembered as a choice that KeepSelection then follows by its
// path; changes made in SelectRow pass by with the flag set.
void TGamesDialog::SelectionChanged()
{
    if (!m_selecting) {
        m_selectedPath = SelectedPath();
        m_playerSelected = !m_selectedPath.isEmpty();
    }
    UpdateButtons();
}

// Follows the player's ROM if it is still listed, and otherwise takes the first row. With no
// choice made, the first row stays selected even when ROMs sorted before it arrive. Once a filter
// hides the chosen ROM the choice is forgotten, so clearing the filter does not bring it back.
void TGamesDialog::KeepSelection(bool show)
{
    int row = m_playerSelected ? m_model.RowOfPath(m_selectedPath) : -1;
    if (row < 0) {
        m_playerSelected = false;
        row = m_model.rowCount() > 0 ? 0 : -1;
    }
    // The current cell is compared too: it can stand on another row than the selection, and the
    // arrow keys would then start from there.
    if (row != SelectedRow() || (row >= 0 && ui->GamesTable->currentIndex().row() != row))
        SelectRow(row, show);
    else if (show && row >= 0)
        ui->GamesTable->scrollTo(m_model.index(row, GamesModel::TitleColumn));
    else
        UpdateButtons();
}

void TGamesDialog::UpdateButtons()
{
    const int row = SelectedRow();
    const bool any = row >= 0;
    ui->PlayButton->setEnabled(any);
    ui->ChooseButton->setEnabled(any);
    ui->LocateButton->setEnabled(any && m_model.IsMissing(row));
    // The library tab is left out because missing ROMs are removed from the favourites or the
    // recent list, not from the folders read.
    ui->RemoveMissingButton->setEnabled(m_model.CurrentView() != GamesModel::View::All
                                        && !m_model.MissingPaths().isEmpty());
    m_favoriteAction->setEnabled(any);
    m_favoriteAction->setText(any && m_model.IsFavorite(row) ? QStringLiteral("Remove from &Favorites")
                                                             : QStringLiteral("Add to &Favorites"));
}

void TGamesDialog::FilterChanged(const QString& text)
{
    m_model.SetFilterText(text);
    ShowCount(); // also when the rows are the same
}

void TGamesDialog::ViewChanged(int view)
{
    // The tab bar reports -1 when it has no current tab.
    if (view < 0 || view >= int(kViewTabs.size()))
        return;
    m_model.SetView(kViewTabs[size_t(view)].view);
    ApplySort();
    UpdateButtons();
    ShowCount();
}

// Brings the header and the model to the sort kept for the current tab. The model is sorted only
// if it differs, which spares a needless reordering.
void TGamesDialog::ApplySort()
{
    const int view = qMax(0, ui->ViewTabs->currentIndex());
    const GamesSort sort = m_settings.sorts[size_t(view)];
    QHeaderView& header = *ui->GamesTable->horizontalHeader();
    {
        // The view's own sort: the table would sort the model again.
        const QSignalBlocker quiet(header);
        header.setSortIndicator(sort.column, sort.order);
    }
    header.viewport()->update();
    if (m_model.SortColumn() != sort.column || m_model.SortOrder() != sort.order)
        m_model.sort(sort.column, sort.order);
}

void TGamesDialog::Finish(Outcome outcome)
{
    // Set before accept, since the caller may read the outcome as soon as the dialog ends.
    m_outcome = outcome;
    accept();
}

void TGamesDialog::PlayClick() { FinishWithSelected(Outcome::Play); }

void TGamesDialog::ChooseClick() { FinishWithSelected(Outcome::Choose); }

// A ROM that is there ends the dialog at once. For a missing one the player is asked, and the
// dialog ends only with the file located; after a removal or a refusal it stays open.
void TGamesDialog::FinishWithSelected(Outcome outcome)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    QString path = m_model.PathAt(row);
    // An empty answer also stands for a dialog destroyed while the box was open, so no member is
    // touched after it.
    if (m_model.IsMissing(row) && (path = OfferForMissing(row)).isEmpty())
        return;
    m_chosen = path;
    Finish(outcome);
}

void TGamesDialog::FavoriteClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    m_model.SetFavorite(row, !m_model.IsFavorite(row));
    UpdateButtons();
}

// Returns the file located, or an empty string when the ROM was removed, the question was declined
// or the row is gone.
QString TGamesDialog::OfferForMissing(int row)
{
    const QString path = m_model.PathAt(row);
    const QPointer<TGamesDialog> self(this);
    const MissingRomChoice choice = AskAboutMissingRom(m_platform.messages, this, m_appTitle, path,
                                                       QStringLiteral("the favorites and the recent list"));
    // The rows may have moved while the box was open.
    if (!self || (row = m_model.RowOfPath(path)) < 0)
        return {};
    if (choice == MissingRomChoice::Locate)
        return Locate(row);
    if (choice == MissingRomChoice::Remove)
        RemoveFromLists(row);
    return {};
}

void TGamesDialog::LocateClick()
{
    const int row = SelectedRow();
    if (row >= 0 && m_model.IsMissing(row))
        Locate(row);
}

// Replaces a missing ROM's path with a file the player picks and returns that file, or an empty
// string when nothing was replaced. The file dialog opens in the old folder if it still exists,
// otherwise in the folder last used.
QString TGamesDialog::Locate(int row)
{
    const QString old = m_model.PathAt(row);
    const QString oldFolder = QFileInfo(old).path();
    QString fileName;
    const QPointer<TGamesDialog> self(this);
    if (!m_platform.openDialog.Execute(
            this, RomOpenDialogOptions(QFileInfo(oldFolder).isDir() ? oldFolder : m_fileDialogFolder), fileName)
        || !self || fileName.isEmpty())
        return {};
    m_fileDialogFolder = QFileInfo(fileName).path();
    // The scan may have added or moved rows while the file dialog was open, so the row is found
    // again by the old path.
    if ((row = m_model.RowOfPath(old)) < 0)
        return {};
    m_model.Locate(row, fileName);
    m_scan.Check({fileName});
    Q_EMIT RomLocated(old, fileName);
    // Kept in the form RomEntry gives a path, not as the dialog returned it, and marked as the
    // player's choice so that KeepSelection goes to the new row.
    m_selectedPath = RomEntry::ForPath(fileName).Path();
    m_playerSelected = true;
    KeepSelection(true);
    return fileName;
}

void TGamesDialog::RemoveFromLists(int row)
{
    // Taken before the favourite is cleared, since that can remove the row and make its number
    // stand for another ROM.
    const QString path = m_model.PathAt(row);
    m_model.SetFavorite(row, false);
    QStringList recent = m_model.Recent();
    // Entries are compared in RomEntry's form, so one spelled differently in the list still
    // matches and duplicates go together. The list is set and announced only when something was
    // removed.
    if (recent.removeIf([&path](const QString& entry) { return RomEntry::ForPath(entry).Path() == path; }) > 0) {
        m_model.SetRecent(recent);
        Q_EMIT RecentEdited(recent);
    }
    UpdateButtons();
    ShowCount();
}

void TGamesDialog::RemoveMissingClick()
{
    const QStringList missing = m_model.MissingPaths();
    const GamesModel::View view = m_model.CurrentView();
    if (missing.isEmpty() || view == GamesModel::View::All)
        return;
    const QString list =
        view == GamesModel::View::Favorites ? QStringLiteral("the favorites") : QStringLiteral("the recent list");
    const QString text = missing.size() == 1
        ? QStringLiteral("Remove the missing ROM from %1?").arg(list)
        : QStringLiteral("Remove the %1 missing ROMs from %2?").arg(Number(missing.size()), list);
    QStringList details;
    for (const QString& path : missing)
        details << QDir::toNativeSeparators(path);
    const QPointer<TGamesDialog> self(this);
    const MsgResult answer = m_platform.messages.DetailedMessageBox(this, text, details.join(u'\n'), m_appTitle,
                                                                    MsgButtons::YesNo, MsgIcon::Question);
    // RemoveMissing takes no list as argument, so the view must still be the one the question
    // named.
    if (!self || answer != MsgResult::Yes || m_model.CurrentView() != view)
        return;
    m_model.RemoveMissing();
    UpdateButtons();
}

void TGamesDialog::AddFolderClick()
{
    // A copy for the callback, which then needs nothing of the dialog.
    const QString start = m_fileDialogFolder;
    QString chosen;
    const QPointer<TGamesDialog> self(this);
    if (!m_platform.folders.Browse(
            this, QStringLiteral("Add a folder of ROMs to the list:"),
            [start](IFolderTree& tree) {
                if (QFileInfo(start).isDir())
                    tree.SelectPath(start);
            },
            chosen)
        || !self || chosen.isEmpty())
        return;
    // The search below compares text, so the folder is made absolute and cleaned first:
    // "/roms/old/../new" becomes "/roms/new".
    const QString folder = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    if (LibraryFolders().contains(folder)) {
        ShowLine(QStringLiteral("\"%1\" is in the list already.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    // Added before the signal, so a listener that asks for Settings or LibraryFolders already
    // finds the new folder.
    m_settings.addedFolders << folder;
    Q_EMIT FoldersEdited();
    StartScan();
}

void TGamesDialog::ShowContextMenu(const QPoint& at)
{
    const QModelIndex index = ui->GamesTable->indexAt(at);
    if (!index.isValid())
        return;
    SelectRow(index.row());
    // SelectRow does not count as the player's choice, but a right-click is one; without this,
    // rows arriving later would move the selection back to the top.
    m_playerSelected = true;
    const bool missing = m_model.IsMissing(index.row());
    // The menu is a child of the dialog. If the dialog is destroyed while the menu is open, the
    // pointer becomes null and the delete below does nothing.
    const QPointer<QMenu> menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("GamesContextMenu"));
    QAction* play = menu->addAction(QStringLiteral("&Play"), this, GuardedSlot(this, &TGamesDialog::PlayClick));
    menu->setDefaultAction(play);
    menu->addAction(QStringLiteral("&Choose"), this, GuardedSlot(this, &TGamesDialog::ChooseClick));
    menu->addSeparator();
    menu->addAction(m_favoriteAction);
    if (missing)
        menu->addAction(QStringLiteral("&Locate..."), this, GuardedSlot(this, &TGamesDialog::LocateClick));
    menu->exec(ui->GamesTable->viewport()->mapToGlobal(at));
    delete menu.data();
}

} // namespace lumarc
