/*
 * Serves games to Qt's views as one table that shows the library, the favourites or the recent
 * ROMs, all drawn from one pool of entries. An id is an index into m_entries, which here only
 * grows, so ids kept in m_library, m_favoriteIds and m_recentIds stay valid. Base() picks the
 * current list of ids; m_sorted holds all positions in that list in sort order, and m_rows those
 * that pass the filter, in the same order. A scan adds to the library in batches, while favourites
 * and recent paths arrive as whole lists. A change to the current list must be followed by a reset
 * or an insertion of rows.
 */
#include "core/GamesModel.h"

#include "core/RecentRoms.h"
#include "core/RomLibraryScan.h"

#include <QDir>
#include <QLocale>

#include <algorithm>
#include <array>

namespace lumarc {

namespace {

const QString kFavoriteMark = QStringLiteral("\u2605");

// Returns a view into the text given, so that text must outlive the result.
QStringView TrimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    return QStringView(text).left(end);
}

QString SizeText(qint64 size) { return QLocale().formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat); }

// Folder and name are not compared, as the entry was found by them; inLibrary is left out because
// AddEntries handles it apart.
bool SameFacts(const RomEntry& a, const RomEntry& b)
{
    return a.title == b.title && a.size == b.size && a.map == b.map && a.copierHeader == b.copierHeader
        && a.destination == b.destination && a.presence == b.presence;
}

char16_t Folded(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
    return QChar::toCaseFolded(c);
}

// Texts in order ignoring case, as QString::compare with Qt::CaseInsensitive
// orders them; equal code units are passed over unfolded, and ASCII is
// folded without a table.
int Compare(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    for (qsizetype i = 0; i < common; ++i) {
        if (x[i] == y[i])
            continue;
        const char16_t c = Folded(x[i]);
        const char16_t d = Folded(y[i]);
        if (c != d)
            return int(c) - int(d);
    }
    // One text begins with the other: the shorter comes first, so "Mario" against "Mario 2" gives
    // 0 - 1 = -1.
    return int(a.size() > b.size()) - int(a.size() < b.size());
}

// The place of a destination code's region text in alphabetical order (no
// region first), so that sorting by region makes no strings.
int RegionRank(int destination)
{
    // Built once, on the first call. Codes run from -1 to 255, so code c has its slot at c + 1.
    static const std::array<int, 257> ranks = [] {
        std::array<int, 257> codes{};
        for (int i = 0; i < 257; ++i)
            codes[size_t(i)] = i - 1;
        std::stable_sort(codes.begin(), codes.end(),
                         [](int a, int b) { return Compare(RegionText(a), RegionText(b)) < 0; });
        // Turns the sorted list of codes round into a rank for each code: if code 5 came to place
        // 3, slot 6 holds 3. Codes with equal texts still get different ranks, in the order of the
        // codes.
        std::array<int, 257> rank{};
        for (int i = 0; i < 257; ++i)
            rank[size_t(codes[size_t(i)] + 1)] = i;
        return rank;
    }();
    // A code outside the table shares rank 0 and so sorts to the front.
    return destination < -1 || destination > 255 ? 0 : ranks[size_t(destination + 1)];
}

// The words of a typed text, split at white space.
QStringList WordsOf(const QString& text)
{
    QStringList words;
    qsizetype start = -1;
    // Runs one step past the end, which counts as a blank and closes the last word. In " super
    // mario" the words are cut at 6 as mid(1, 5) and at 13 as mid(8, 5).
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text.at(i).isSpace();
        if (!blank && start < 0)
            start = i;
        else if (blank && start >= 0) {
            words << text.mid(start, i - start);
            start = -1;
        }
    }
    return words;
}

} // namespace

GamesModel::GamesModel(QObject* parent) : QAbstractTableModel(parent) {}

int GamesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int GamesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant GamesModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes of another model or out of range; the lookups below rely on it.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int id = IdAt(index.row());
    const RomEntry& entry = m_entries.at(id);
    const bool missing = entry.presence == RomPresence::Missing;
    // The size shows only for a file that is present, though the entry keeps the last one known;
    // title, map and region show regardless.
    const bool known = entry.presence == RomPresence::Present;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case FavoriteColumn:
            return m_favoriteRefs[size_t(id)] > 0 ? kFavoriteMark : QString();
        case TitleColumn: {
            const QStringView title = TrimmedRight(entry.title);
            if (!missing)
                return title.toString();
            return title.isEmpty() ? QStringLiteral("(missing)") : title.toString() + QStringLiteral(" (missing)");
        }
        case FileColumn:
            return entry.name;
        case FolderColumn:
            return QDir::toNativeSeparators(entry.folder);
        case SizeColumn:
            return known ? SizeText(entry.size) : QString();
        case MapColumn:
            return MapModeText(entry.map);
        case RegionColumn:
            return RegionText(entry.destination);
        }
        return QVariant();
    case Qt::ToolTipRole:
        return QDir::toNativeSeparators(entry.Path());
    // Screen readers get words for what is otherwise a star or a mark, and the plain display text
    // for the rest.
    case Qt::AccessibleTextRole:
        if (index.column() == FavoriteColumn)
            return m_favoriteRefs[size_t(id)] > 0 ? QStringLiteral("Favorite") : QString();
        if (index.column() == TitleColumn && m_ownSwitches && m_ownSwitches(entry.Path()))
            return data(index, Qt::DisplayRole).toString() + QStringLiteral(" (own switches)");
        return data(index, Qt::DisplayRole);
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (index.column() == FavoriteColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant();
    case PathRole:
        return entry.Path();
    case MissingRole:
        return missing;
    case FavoriteRole:
        return m_favoriteRefs[size_t(id)] > 0;
    case OwnSwitchesRole:
        return m_ownSwitches ? m_ownSwitches(entry.Path()) : false;
    }
    return QVariant();
}

QVariant GamesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const kCaptions[ColumnCount] = {"\u2605", "Title", "File", "Folder", "Size", "Map", "Region"};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(kCaptions[section]);
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return section == FavoriteColumn ? QStringLiteral("Favorite") : QString::fromUtf8(kCaptions[section]);
    }
    return QVariant();
}

Qt::ItemFlags GamesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

const QList<int>& GamesModel::Base() const
{
    switch (m_view) {
    case View::Favorites:
        return m_favoriteIds;
    case View::Recent:
        return m_recentIds;
    case View::All:
        break;
    }
    return m_library;
}

const RomEntry& GamesModel::EntryAt(int row) const { return m_entries.at(IdAt(row)); }

QStringList GamesModel::MissingPaths() const
{
    // Goes through the whole list of the view, including entries that the filter hides.
    const QList<int>& base = Base();
    QStringList paths;
    for (qsizetype i = 0; i < base.size(); ++i) {
        if (m_entries.at(base.at(i)).presence != RomPresence::Missing)
            continue;
        // m_favorites and m_favoriteIds have the same order and length, and so do the recent
        // lists. The path is returned as the list spells it, which may differ from the entry's own
        // Path().
        if (m_view == View::Favorites)
            paths << m_favorites.at(i);
        else if (m_view == View::Recent)
            paths << m_recent.at(i);
        else
            paths << m_entries.at(base.at(i)).Path();
    }
    return paths;
}

void GamesModel::SetOwnSwitchesQuery(std::function<bool(const QString& path)> query)
{
    m_ownSwitches = std::move(query);
    OwnSwitchesChanged();
}

// The answers are asked for anew each time and not kept here, so it is enough to tell the views to
// ask again. Call it whenever the query would answer differently.
void GamesModel::OwnSwitchesChanged()
{
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1), {OwnSwitchesRole});
}

bool GamesModel::IsFavorite(int row) const { return m_favoriteRefs[size_t(IdAt(row))] > 0; }

// Gives -1 for a path not in the pool, not in this view or hidden by the filter. A file listed
// twice gives its first row.
int GamesModel::RowOfPath(const QString& path) const
{
    const RomEntry wanted = RomEntry::ForPath(path);
    const int id = Find(wanted.folder, wanted.name);
    if (id < 0)
        return -1;
    const QList<int>& base = Base();
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        if (base.at(m_rows.at(row)) == id)
            return int(row);
    return -1;
}

int GamesModel::Find(const QString& folder, const QString& name) const
{
    // Files of the same name in different folders share a key and follow one another; the folder
    // tells them apart.
    for (auto it = m_idsByName.constFind(name); it != m_idsByName.cend() && it.key() == name; ++it)
        if (m_entries.at(it.value()).folder == folder)
            return it.value();
    return -1;
}

// A path not seen before gets an entry of its own, so favourites and recent ROMs outside the
// library have a row too.
int GamesModel::IdOf(const QString& path)
{
    RomEntry entry = RomEntry::ForPath(path);
    const int id = Find(entry.folder, entry.name);
    return id >= 0 ? id : Append(entry);
}

// The id indexes m_entries, m_seenInRun and m_favoriteRefs alike, so the three must grow together.
int GamesModel::Append(const RomEntry& entry)
{
    const int id = int(m_entries.size());
    m_entries.append(entry);
    m_seenInRun.push_back(0);
    m_favoriteRefs.push_back(0);
    m_idsByName.insert(m_entries.last().name, id);
    return id;
}

// The entry is in the view's list (shown unless the filter leaves it out).
bool GamesModel::Shown(int id) const
{
    switch (m_view) {
    case View::All:
        return m_entries.at(id).inLibrary;
    case View::Favorites:
        return m_favoriteRefs[size_t(id)] > 0;
    case View::Recent:
        return m_recentIds.contains(id);
    }
    return false;
}

// Each word must occur in the title or the file name, not all in the same one: "world smc" finds
// the title "Mario World" in "mw.smc". Without words everything matches.
bool GamesModel::Matches(int id) const
{
    const RomEntry& entry = m_entries.at(id);
    for (const QString& word : m_words)
        if (!entry.title.contains(word, Qt::CaseInsensitive) && !entry.name.contains(word, Qt::CaseInsensitive))
            return false;
    return true;
}

bool GamesModel::Less(int column, int a, int b) const
{
    const RomEntry& x = m_entries.at(a);
    const RomEntry& y = m_entries.at(b);
    int order = 0;
    switch (column) {
    case FavoriteColumn:
        order = int(m_favoriteRefs[size_t(b)] > 0) - int(m_favoriteRefs[size_t(a)] > 0); // favourites first
        break;
    case TitleColumn:
        order = Compare(x.title, y.title);
        break;
    // Left at 0, so that the comparison of names below decides.
    case FileColumn:
        break;
    case FolderColumn:
        order = Compare(x.folder, y.folder);
        break;
    case SizeColumn:
        // Compared rather than subtracted, since the difference of two 64-bit sizes may not fit an
        // int.
        order = x.size < y.size ? -1 : x.size > y.size ? 1 : 0;
        break;
    case MapColumn:
        order = int(x.map) - int(y.map);
        break;
    case RegionColumn:
        order = RegionRank(x.destination) - RegionRank(y.destination);
        break;
    }
    if (order == 0)
        order = Compare(x.name, y.name);
    return order < 0;
}

// Positions from..to-1 of Base() in sort order; rows that compare alike
// keep their order.
std::vector<int> GamesModel::SortedPositions(int from, int to) const
{
    std::vector<int> positions(size_t(to - from));
    for (int i = from; i < to; ++i)
        positions[size_t(i - from)] = i;
    if (m_sortColumn < 0)
        return positions;
    const QList<int>& base = Base();
    const int column = m_sortColumn;
    // Descending order swaps the arguments. Negating Less would call equal rows less than each
    // other, which std::stable_sort does not allow, and would lose their order.
    if (m_sortOrder == Qt::AscendingOrder)
        std::stable_sort(positions.begin(), positions.end(),
                         [&](int a, int b) { return Less(column, base.at(a), base.at(b)); });
    else
        std::stable_sort(positions.begin(), positions.end(),
                         [&](int a, int b) { return Less(column, base.at(b), base.at(a)); });
    return positions;
}

// Run it only between the begin and end signals of a reset or a layout change, as the views hold
// row numbers that it makes stale. m_sorted keeps the rows the filter hides, so that a wider
// filter needs no new sort.
void GamesModel::Rebuild()
{
    const std::vector<int> sorted = SortedPositions(0, int(Base().size()));
    m_sorted = QList<int>(sorted.begin(), sorted.end());
    m_rows.clear();
    m_rows.reserve(m_sorted.size());
    const QList<int>& base = Base();
    for (const int position : m_sorted)
        if (Matches(base.at(position)))
            m_rows << position;
}

void GamesModel::Reset()
{
    beginResetModel();
    Rebuild();
    endResetModel();
}

// The same rows in a new order: the views keep their selection.
void GamesModel::Relayout()
{
    // Sent before anything moves: on this signal views save their selection as persistent indexes,
    // which are then carried over below.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QList<int> oldRows = m_rows;
    Rebuild();
    std::vector<int> rowOf(size_t(Base().size()), -1);
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        rowOf[size_t(m_rows.at(row))] = int(row);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // An index leads from its old row to a position in Base() and on to the new row. If the rows
    // were {2, 0} and are now {0, 2}, the index at row 0 stood for position 2 and moves to row 1.
    // This needs the same rows before and after, so neither the list nor the filter may change
    // here.
    for (const QModelIndex& index : before)
        after << this->index(rowOf[size_t(oldRows.at(index.row()))], index.column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void GamesModel::sort(int column, Qt::SortOrder order)
{
    // Column -1 is allowed and means unsorted: the rows follow the list's own order.
    if (column < -1 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    Relayout();
}

void GamesModel::SetView(View view)
{
    if (view == m_view)
        return;
    m_view = view;
    Reset();
}

void GamesModel::SetFilterText(const QString& text)
{
    m_filterText = text;
    const QStringList words = WordsOf(text);
    // "mario" and "mario " give the same words, so the text is kept but the rows stay as they are.
    if (words == m_words)
        return;
    // Typing on only narrows the rows shown: each word holds the one before.
    bool narrows = words.size() >= m_words.size();
    // From "ma" to "mar wo" the rows only get fewer, so those on show are filtered again; from
    // "mar" to "ma" hidden rows may return, so all of m_sorted is gone through. Both are in sort
    // order already.
    for (qsizetype i = 0; narrows && i < m_words.size(); ++i)
        narrows = words.at(i).contains(m_words.at(i), Qt::CaseInsensitive);
    m_words = words;
    beginResetModel();
    const QList<int>& base = Base();
    const QList<int>& from = narrows ? m_rows : m_sorted;
    QList<int> rows;
    rows.reserve(from.size());
    for (const int position : from)
        if (Matches(base.at(position)))
            rows << position;
    m_rows = std::move(rows);
    endResetModel();
}

// Call it once for each scan: a second call would connect everything again and handle each signal
// twice.
void GamesModel::FollowScan(const RomLibraryScan& scan)
{
    connect(&scan, &RomLibraryScan::Started, this, &GamesModel::BeginLibrary);
    connect(&scan, &RomLibraryScan::RowsFound, this,
            [this](const QList<RomEntry>& entries, const RomScanProgress&) { AddEntries(entries); });
    connect(&scan, &RomLibraryScan::FilesChecked, this, &GamesModel::AddEntries);
    connect(&scan, &RomLibraryScan::Finished, this,
            [this](const RomScanReport& report) { EndLibrary(!report.stopped); });
}

// A new number for each run makes the marks in m_seenInRun out of date without clearing them.
void GamesModel::BeginLibrary() { ++m_run; }

void GamesModel::AddEntries(const QList<RomEntry>& entries)
{
    const int libraryBefore = int(m_library.size());
    bool changedShown = false;
    for (const RomEntry& found : entries) {
        int id = Find(found.folder, found.name);
        if (id < 0) {
            id = Append(found);
            // Append copied the flag from the scan; it is cleared so that the block below sees the
            // entry as new and adds it to m_library.
            m_entries[id].inLibrary = false;
        } else if (found.presence != RomPresence::Present) {
            // Gone or unreadable: what was known of it still shows.
            if (m_entries.at(id).presence != found.presence) {
                m_entries[id].presence = found.presence;
                changedShown = changedShown || Shown(id);
            }
        } else if (!SameFacts(m_entries.at(id), found)) {
            // Copied field by field, leaving inLibrary as it was: the block below needs the old
            // value to tell whether the id is in m_library already.
            RomEntry& entry = m_entries[id];
            entry.title = found.title;
            entry.size = found.size;
            entry.map = found.map;
            entry.copierHeader = found.copierHeader;
            entry.destination = found.destination;
            entry.presence = found.presence;
            changedShown = changedShown || Shown(id);
        }
        if (found.inLibrary) {
            // Marked even when the entry is in the library already, or EndLibrary would take it
            // out.
            m_seenInRun[size_t(id)] = m_run;
            if (!m_entries.at(id).inLibrary) {
                m_entries[id].inLibrary = true;
                m_library << id;
            }
        }
    }
    if (changedShown) {
        // Facts of rows on show changed: their filter and order may too.
        if (m_words.isEmpty() && m_sortColumn < 0) {
            // With no filter and no sorting a row cannot move or vanish, so a repaint is enough.
            // New library rows are still inserted below.
            if (!m_rows.isEmpty())
                Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
        } else {
            // Rebuilds from the whole list, which includes the entries this batch added, so they
            // must not be inserted again.
            Reset();
            return;
        }
    }
    if (m_view == View::All && m_library.size() > libraryBefore)
        ShowNewLibraryRows(libraryBefore);
}

// Library positions from..end are new: the rows of those that the filter
// takes are inserted, in their place in the order.
void GamesModel::ShowNewLibraryRows(int from)
{
    // Works on Base(), so this method may run only while the library is the view. Only the new
    // positions are sorted; the old ones are merged in below.
    const std::vector<int> added = SortedPositions(from, int(m_library.size()));
    std::vector<int> shown;
    shown.reserve(added.size());
    for (const int position : added)
        if (Matches(m_library.at(position)))
            shown.push_back(position);

    // Unsorted rows follow the library's order, and new positions are higher than all old ones, so
    // they go to the end.
    if (m_sortColumn < 0) {
        m_sorted.append(QList<int>(added.begin(), added.end()));
        if (!shown.empty()) {
            beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + shown.size()) - 1);
            m_rows.append(QList<int>(shown.begin(), shown.end()));
            endInsertRows();
        }
        return;
    }

    const int column = m_sortColumn;
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    // Must order exactly as SortedPositions does, or the lists given to std::merge would not count
    // as sorted.
    const auto less = [&](int a, int b) {
        return ascending ? Less(column, m_library.at(a), m_library.at(b))
                         : Less(column, m_library.at(b), m_library.at(a));
    };
    QList<int> sorted(m_sorted.size() + qsizetype(added.size()));
    // On a tie std::merge takes the old position first. That is the lower one, so the result is
    // what a full stable sort would give.
    std::merge(m_sorted.begin(), m_sorted.end(), added.begin(), added.end(), sorted.begin(), less);
    m_sorted = std::move(sorted);
    if (shown.empty())
        return;

    // Inserted at the end first, then moved into their places: two signals
    // for the batch, whatever its size, and the views keep their selection.
    const int before = int(m_rows.size());
    // The last row is inclusive: 3 rows added to 10 are announced as 10 to 12.
    beginInsertRows(QModelIndex(), before, before + int(shown.size()) - 1);
    m_rows.append(QList<int>(shown.begin(), shown.end()));
    endInsertRows();

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<int> rows(m_rows.size());
    std::merge(m_rows.begin(), m_rows.begin() + before, shown.begin(), shown.end(), rows.begin(), less);
    std::vector<int> rowOf(size_t(m_library.size()), -1);
    for (qsizetype row = 0; row < rows.size(); ++row)
        rowOf[size_t(rows.at(row))] = int(row);
    const QModelIndexList old = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(old.size());
    // Looks up m_rows in its old order, so it must be replaced only after this loop. With rows {4,
    // 1} and the new position 5 merged to {4, 5, 1}, the index that stood at row 1 moves to row 2.
    for (const QModelIndex& index : old)
        moved << this->index(rowOf[size_t(m_rows.at(index.row()))], index.column());
    m_rows = std::move(rows);
    changePersistentIndexList(old, moved);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void GamesModel::EndLibrary(bool complete)
{
    // A scan that was stopped has not seen every file, so a missing mark proves nothing and the
    // library stays as it is.
    if (!complete)
        return;
    const qsizetype before = m_library.size();
    m_library.removeIf([this](int id) {
        if (m_seenInRun[size_t(id)] == m_run)
            return false;
        // Only the flag and the place in m_library go; the entry keeps its id, which favourites or
        // recent ROMs may use.
        m_entries[id].inLibrary = false;
        return true;
    });
    // The removal shifted the positions that m_sorted and m_rows hold, so both are rebuilt. For
    // another view SetView does this when it returns to the library.
    if (m_library.size() != before && m_view == View::All)
        Reset();
}

// Takes the list without sending FavoritesEdited; edits made through this model go by
// ApplyFavorites, which does.
void GamesModel::SetFavorites(const QStringList& favorites)
{
    m_favorites = favorites;
    std::fill(m_favoriteRefs.begin(), m_favoriteRefs.end(), 0);
    m_favoriteIds.clear();
    m_favoriteIds.reserve(favorites.size());
    for (const QString& path : favorites) {
        const int id = IdOf(path);
        m_favoriteIds << id;
        // Counted, not just flagged, since two paths in the list may lead to the same entry.
        ++m_favoriteRefs[size_t(id)];
    }
    MarksChanged();
}

void GamesModel::SetRecent(const QStringList& recent)
{
    m_recent = recent;
    m_recentIds.clear();
    m_recentIds.reserve(recent.size());
    for (const QString& path : recent)
        m_recentIds << IdOf(path);
    if (m_view == View::Recent)
        Reset();
}

void GamesModel::MarksChanged()
{
    // Here the star decides which rows there are or their order, so a repaint of the column would
    // not do.
    if (m_view == View::Favorites || m_sortColumn == FavoriteColumn)
        Reset();
    else if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, FavoriteColumn), index(int(m_rows.size()) - 1, FavoriteColumn));
}

void GamesModel::ApplyFavorites(const QStringList& favorites)
{
    // An unchanged list causes neither a reset nor a signal.
    if (favorites == m_favorites)
        return;
    // The model is brought up to date before the signal, so receivers that read it back see the
    // new list.
    SetFavorites(favorites);
    Q_EMIT FavoritesEdited(m_favorites);
}

void GamesModel::ApplyRecent(const QStringList& recent)
{
    if (recent == m_recent)
        return;
    SetRecent(recent);
    Q_EMIT RecentEdited(m_recent);
}

bool GamesModel::SetFavorite(int row, bool favorite)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    const int id = IdAt(row);
    if ((m_favoriteRefs[size_t(id)] > 0) == favorite)
        return false;
    QStringList favorites;
    if (favorite) {
        favorites = m_favorites;
        favorites << m_entries.at(id).Path();
    } else {
        // Leaves out every path with this id, so a file listed twice is gone from the favourites
        // at once.
        for (qsizetype i = 0; i < m_favorites.size(); ++i)
            if (m_favoriteIds.at(i) != id)
                favorites << m_favorites.at(i);
    }
    ApplyFavorites(favorites);
    return true;
}

bool GamesModel::Locate(int row, const QString& newPath)
{
    if (row < 0 || row >= m_rows.size() || newPath.isEmpty())
        return false;
    // The row is turned into an id before any list changes, since the row may stand for another
    // game afterwards.
    const int id = IdAt(row);
    const int newId = IdOf(newPath);
    if (newId == id)
        return false;
    QStringList favorites = m_favorites;
    for (qsizetype i = 0; i < favorites.size(); ++i)
        if (m_favoriteIds.at(i) == id)
            favorites[i] = newPath;
    RecentRomList recent(m_recent);
    // Runs over m_recent, whose places match m_recentIds, while the changes go to the copy.
    for (qsizetype i = 0; i < m_recent.size(); ++i)
        if (m_recentIds.at(i) == id)
            recent.Replace(m_recent.at(i), newPath);
    // Must be worked out before the two calls below, which make the members equal to the new
    // lists.
    const bool changed = favorites != m_favorites || recent.Paths() != m_recent;
    ApplyFavorites(favorites);
    ApplyRecent(recent.Paths());
    return changed;
}

// Edits only the favourites or recent list, whichever is on show, and returns how many paths went.
// In the library view it does nothing and returns 0, since there a complete scan takes out what is
// gone.
qsizetype GamesModel::RemoveMissing()
{
    const auto keep = [this](const QStringList& paths, const QList<int>& ids) {
        QStringList kept;
        for (qsizetype i = 0; i < paths.size(); ++i)
            if (m_entries.at(ids.at(i)).presence != RomPresence::Missing)
                kept << paths.at(i);
        return kept;
    };
    if (m_view == View::Favorites) {
        const QStringList kept = keep(m_favorites, m_favoriteIds);
        // Counted before ApplyFavorites replaces m_favorites.
        const qsizetype removed = m_favorites.size() - kept.size();
        ApplyFavorites(kept);
        return removed;
    }
    if (m_view == View::Recent) {
        const QStringList kept = keep(m_recent, m_recentIds);
        const qsizetype removed = m_recent.size() - kept.size();
        ApplyRecent(kept);
        return removed;
    }
    return 0;
}

} // namespace lumarc
