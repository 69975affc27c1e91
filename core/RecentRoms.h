#pragma once
// The ROMs last started with "Run...", newest first, and how they are kept in
// registry.reg: beside the Favorites subkey, in a subkey "Recent" laid out as
// the favourites are (a value "Count" and the values "0" to Count - 1, each a
// full path), read by the same rules.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace lumarc {

inline constexpr qsizetype kRecentRomLimit = 20;
inline constexpr char kRecentSection[] = "Recent";

class RecentRomList {
public:
    RecentRomList() = default;
    // The paths newest first: empty ones and later repeats are left out,
    // and only the first kRecentRomLimit are kept.
    explicit RecentRomList(const QStringList& paths);

    const QStringList& Paths() const { return m_paths; }

    // The ROM was started: it comes first, and leaves its older place; the
    // oldest beyond the limit goes.
    void Played(const QString& path);
    // The ROM at `from` is now at `to` (a ROM located after a move): it keeps
    // its place, and an older entry of `to` goes. Whether anything changed.
    bool Replace(const QString& from, const QString& to);
    // Removes every entry the predicate holds for; how many went.
    qsizetype RemoveIf(const std::function<bool(const QString&)>& predicate);

    friend bool operator==(const RecentRomList&, const RecentRomList&) = default;

private:
    QStringList m_paths;
};

// The entries of a list kept as numbered values ("0" to count - 1, as the
// favourites are): the values of the numbers below count that are stored,
// in numeric order, empty ones left out. Only canonical decimal names count
// ("17", not "017"), so no loop over a huge count is needed. value reads a
// stored value by name.
QStringList StoredNumberedList(const QStringList& valueNames, qint32 count,
                               const std::function<QString(const QString& name)>& value);

// The values that keep the entries: "Count", then "0" to count - 1. Written
// into an emptied section, no entry of a longer list is left behind.
QList<QPair<QString, QString>> NumberedListValues(const QStringList& entries);

} // namespace lumarc
