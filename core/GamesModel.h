#pragma once
// The table of the Games window: the player's ROMs with their titles and
// header facts, in three views (every ROM of the library, the favourites in
// their order, the ROMs last started, newest first), narrowed by typed words
// and sorted by any column. The entries come from the library scan
// (FollowScan); the favourites and the recent list are handed in, and the
// edits made here (a favourite marked, a ROM located, missing ones removed)
// are handed back through FavoritesEdited and RecentEdited.
//
// Memory: each ROM known costs one RomEntry (88 bytes) with the characters
// of its file name and title (the folder's are shared by the ROMs of one
// folder), an entry in the lookup by file name and a few ints of the views:
// about 380 bytes for a ROM with a 30-character file name and a title, 3.8 MB
// for 10,000 (bench_games measures it).
#include "core/RomLibrary.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <vector>

namespace lumarc {

class RomLibraryScan;

class GamesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int {
        FavoriteColumn, // "★" for a favourite
        TitleColumn,    // the internal title; "(missing)" after it for a ROM that is gone
        FileColumn,
        FolderColumn,
        SizeColumn,
        MapColumn,    // LoROM, HiROM, ExHiROM
        RegionColumn, // "Japan (NTSC)"
        ColumnCount
    };
    enum class View { All, Favorites, Recent };
    enum Role : int {
        PathRole = Qt::UserRole + 1, // QString: the ROM's full path
        MissingRole,                 // bool: there is no file at that path (show it greyed)
        FavoriteRole,                // bool
        OwnSwitchesRole,             // bool: the game has switches of its own (SetOwnSwitchesQuery)
    };

    explicit GamesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // column -1: the view's own order (the library as found, the lists as
    // they are). Rows that compare alike keep that order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    void SetView(View view);
    View CurrentView() const { return m_view; }

    // Shows only the rows whose title or file name holds each of the text's
    // words (split at blanks), ignoring case; every row for a blank text.
    void SetFilterText(const QString& text);
    const QString& FilterText() const { return m_filterText; }

    // Takes the scan's entries: its RowsFound and FilesChecked, and a run's
    // start and end, where the library entries that the run did not find
    // again leave (when it was not stopped).
    void FollowScan(const RomLibraryScan& scan);
    void BeginLibrary();
    void AddEntries(const QList<RomEntry>& entries);
    void EndLibrary(bool complete);

    // The lists of the other two views, as paths; a path that no entry has
    // yet shows its file name and folder until the scan or a check gives it.
    void SetFavorites(const QStringList& favorites);
    const QStringList& Favorites() const { return m_favorites; }
    void SetRecent(const QStringList& recent);
    const QStringList& Recent() const { return m_recent; }

    const RomEntry& EntryAt(int row) const;
    QString PathAt(int row) const { return EntryAt(row).Path(); }
    bool IsMissing(int row) const { return EntryAt(row).presence == RomPresence::Missing; }
    bool IsFavorite(int row) const;
    // The first row that shows the ROM at path; -1 when none does.
    int RowOfPath(const QString& path) const;
    // ROMs in the library (the All view before the filter).
    qsizetype LibrarySize() const { return m_library.size(); }
    // The paths of the view's list (before the filter) whose ROM is known
    // to be missing, in the list's order, as the list names them.
    QStringList MissingPaths() const;

    // Answers OwnSwitchesRole, by the ROM's full path, for the rows on show
    // (it is asked as they are drawn, so it should be quick); none: no row
    // has switches of its own. OwnSwitchesChanged() redraws the rows after
    // the answers changed.
    void SetOwnSwitchesQuery(std::function<bool(const QString& path)> query);
    void OwnSwitchesChanged();

    // Adds the row's ROM to the favourites (at their end) or removes every
    // entry of it from them; whether they changed.
    bool SetFavorite(int row, bool favorite);
    // The row's ROM is now at newPath: its entries in the favourites and the
    // recent list name that path instead, in their places. The new file is
    // not looked at here; hand it to RomLibraryScan::Check. Whether anything
    // changed.
    bool Locate(int row, const QString& newPath);
    // Drops the ROMs known to be missing from the favourites (in Favorites)
    // or the recent list (in Recent); how many entries went. None in All.
    qsizetype RemoveMissing();

Q_SIGNALS:
    void FavoritesEdited(const QStringList& favorites);
    void RecentEdited(const QStringList& recent);

private:
    const QList<int>& Base() const;
    int IdAt(int row) const { return Base().at(m_rows.at(row)); }
    int Find(const QString& folder, const QString& name) const;
    int IdOf(const QString& path);
    int Append(const RomEntry& entry);
    bool Shown(int id) const;
    bool Matches(int id) const;
    bool Less(int column, int a, int b) const;
    std::vector<int> SortedPositions(int from, int to) const;
    void Rebuild();
    void Reset();
    void Relayout();
    void ShowNewLibraryRows(int from);
    void ApplyFavorites(const QStringList& favorites);
    void ApplyRecent(const QStringList& recent);
    void MarksChanged();

    QList<RomEntry> m_entries;        // every ROM known, by id
    std::vector<quint32> m_seenInRun; // by id: the library run that last found it
    std::vector<int> m_favoriteRefs;  // by id: the favourites that name it
    QMultiHash<QString, int> m_idsByName;

    QList<int> m_library; // ids, as found
    QStringList m_favorites;
    QList<int> m_favoriteIds;
    QStringList m_recent;
    QList<int> m_recentIds;

    View m_view = View::All;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_filterText;
    QStringList m_words;
    QList<int> m_sorted; // positions in Base(), in sort order
    QList<int> m_rows;   // the positions shown: the filter's part of m_sorted
    quint32 m_run = 0;
    std::function<bool(const QString&)> m_ownSwitches;
};

} // namespace lumarc
