/*
 * Keeps a bounded, newest-first list of ROM paths without repeats, and converts path lists to and
 * from numbered values. RecentRomList edits its list in place, while StoredNumberedList and
 * NumberedListValues are the reading and writing halves and work on plain string lists.
 */
#include "core/RecentRoms.h"

#include <QSet>

#include <algorithm>

namespace lumarc {

RecentRomList::RecentRomList(const QStringList& paths)
{
    QSet<QString> seen;
    for (const QString& path : paths) {
        if (m_paths.size() == kRecentRomLimit)
            break;
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        m_paths << path;
    }
}

void RecentRomList::Played(const QString& path)
{
    if (path.isEmpty())
        return;
    // Removing before prepending keeps each path in the list once.
    m_paths.removeAll(path);
    m_paths.prepend(path);
    while (m_paths.size() > kRecentRomLimit)
        m_paths.removeLast();
}

bool RecentRomList::Replace(const QString& from, const QString& to)
{
    const qsizetype at = m_paths.indexOf(from);
    if (at < 0 || from == to || to.isEmpty())
        return false;
    m_paths[at] = to;
    // Runs downwards so that a removal shifts only entries already passed, the replaced one among
    // them.
    for (qsizetype i = m_paths.size() - 1; i >= 0; --i)
        if (i != at && m_paths.at(i) == to)
            m_paths.removeAt(i);
    return true;
}

qsizetype RecentRomList::RemoveIf(const std::function<bool(const QString&)>& predicate)
{
    return m_paths.removeIf(predicate);
}

QStringList StoredNumberedList(const QStringList& valueNames, qint32 count,
                               const std::function<QString(const QString& name)>& value)
{
    QList<qint32> numbers;
    for (const QString& name : valueNames) {
        // Ten digits are enough for the largest qint32 and cannot overflow the qint64 below.
        if (name.isEmpty() || name.size() > 10 || (name.size() > 1 && name.front() == u'0'))
            continue;
        if (!std::all_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        const qint64 n = name.toLongLong();
        // Compared before narrowing, so the cast cannot lose digits; a count of zero or less lets
        // nothing through.
        if (n < count)
            numbers << qint32(n);
    }
    std::sort(numbers.begin(), numbers.end());
    // std::unique drops only neighbouring repeats and so relies on the sort.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QStringList entries;
    for (const qint32 n : numbers)
        if (QString entry = value(QString::number(n)); !entry.isEmpty())
            entries << entry;
    return entries;
}

QList<QPair<QString, QString>> NumberedListValues(const QStringList& entries)
{
    QList<QPair<QString, QString>> values;
    values.reserve(entries.size() + 1);
    values.append({QStringLiteral("Count"), QString::number(entries.size())});
    for (qsizetype i = 0; i < entries.size(); ++i)
        values.append({QString::number(i), entries.at(i)});
    return values;
}

} // namespace lumarc
