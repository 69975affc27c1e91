#pragma once
// How the player left the Games window (its size, its columns' widths, the
// sort of each view) and the folders added to its list, as they are kept
// with Lumarc's settings: the subkey "Games" holds the values "Size"
// ("800,500"), "Columns" (the widths, "22,180,..."), "SortAll",
// "SortFavorites" and "SortRecent" (a column and an order, "1,0": the
// column's number, -1 for the view's own order, then 0 ascending or 1
// descending); the subkey "GameFolders" holds the added folders numbered as
// the favourites are. Sizes are in design pixels (at the design font), so a
// larger text makes the window larger alike. A value that cannot be read
// gives its default.
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace lumarc {

inline constexpr char kGamesSection[] = "Games";
inline constexpr char kGameFoldersSection[] = "GameFolders";

struct GamesSort {
    int column = -1; // -1: the view's own order
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const GamesSort&) const = default;
};

struct GamesWindowSettings {
    QSize size;              // invalid: the window's own
    QList<int> columnWidths; // by column; those missing take their defaults
    // By view: All (by title at first), Favorites and Recent (their own
    // order at first).
    std::array<GamesSort, 3> sorts = {GamesSort{1, Qt::AscendingOrder}, GamesSort{}, GamesSort{}};
    QStringList addedFolders;
    bool operator==(const GamesWindowSettings&) const = default;
};

// The values of the subkey "Games", by name.
QList<QPair<QString, QString>> GamesWindowValues(const GamesWindowSettings& settings);
// The settings from those values (value answers one by name, empty when it
// is missing), for a table of columnCount columns; the folders are not among
// them.
GamesWindowSettings GamesWindowFromValues(const std::function<QString(const QString& name)>& value, int columnCount);

} // namespace lumarc
