/*
 * Compares a configuration file's bytes from before and after a run and decides whether it is to
 * be read again. RunConfigBaseline keeps one entry per file, with the bytes last known and a count
 * of the runs going on. RunStarted has to come first, as Known and RunEnded do nothing to the
 * baseline without an entry. RunEnded reads the file, hands both states to DecideConfigAfterRun,
 * then moves the baseline on or drops the entry.
 */
#include "core/RunConfigChanges.h"

#include "core/ConfigLines.h"
#include "core/WholeFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace lumarc {

namespace {

// The key comes from the path's text alone: "cfg/../KAVRO.CFG" and "KAVRO.CFG" give one key, but
// symbolic links are not resolved, so two link names stay two entries.
QString KeyOf(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

} // namespace

QString LineEndsOf(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    bool crLf = false, lf = false, cr = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                crLf = true;
                // The LF belongs to this CR and is stepped over; otherwise a plain CR LF text
                // would count as LF too and come out as "mixed".
                ++i;
            } else {
                cr = true;
            }
        } else if (bytes[i] == '\n') {
            lf = true;
        }
    }
    const int kinds = int(crLf) + int(lf) + int(cr);
    QString text = kinds > 1 ? QStringLiteral("mixed")
        : crLf               ? QStringLiteral("CR LF")
        : lf                 ? QStringLiteral("LF")
        : cr                 ? QStringLiteral("CR")
                             : QString();
    const char last = bytes.back();
    if (last != '\n' && last != '\r')
        text = text.isEmpty() ? QStringLiteral("no line end") : text + QStringLiteral(", the last line without an end");
    return text;
}

ConfigChanges CompareConfigBytes(QByteArrayView before, QByteArrayView after)
{
    ConfigLineList oldLines, newLines;
    oldLines.SetText(before);
    newLines.SetText(after);
    ConfigChanges changes = CompareConfigLines(oldLines, newLines);
    // LineEndsOf also tells of a last line without an end, so going from "a" with an LF to a bare
    // "a" sets this as well.
    changes.lineEndsChange = !before.isEmpty() && !after.isEmpty() && LineEndsOf(before) != LineEndsOf(after);
    return changes;
}

ConfigAfterRun DecideConfigAfterRun(const std::optional<QByteArray>& known, const std::optional<QByteArray>& now,
                                    bool unapplied)
{
    ConfigAfterRun result;
    // Two absent files are equal, but an absent file and an empty one are not, so a run that
    // creates an empty file still counts as a change.
    if (known == now)
        return result;
    result.changed = true;
    const QByteArray before = known.value_or(QByteArray());
    const QByteArray after = now.value_or(QByteArray());
    result.changes = CompareConfigBytes(before, after);
    QString lineEnds;
    if (result.changes.lineEndsChange)
        lineEnds = QStringLiteral("The line ends changed from %1 to %2.").arg(LineEndsOf(before), LineEndsOf(after));
    if (!known)
        result.text = QStringLiteral("KAVRO.CFG was created.\n\n");
    else if (!now)
        result.text = QStringLiteral("KAVRO.CFG was removed.\n\n");
    result.text += ConfigChangesText(result.changes, kMaxShownChanges, lineEnds);
    // For a removed file the action stays Nothing although changed is true.
    if (now)
        result.action = unapplied ? ConfigAfterRun::Ask : ConfigAfterRun::ReadAgain;
    return result;
}

std::optional<QByteArray> ReadConfigBytes(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    WholeFileRead read = ReadWholeFile(path);
    if (!read.error.isEmpty())
        return std::nullopt;
    return std::move(read.bytes);
}

RunConfigBaseline::Entry* RunConfigBaseline::Find(const QString& path)
{
    const QString key = KeyOf(path);
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.path == key; });
    return it == m_entries.end() ? nullptr : &*it;
}

void RunConfigBaseline::RunStarted(const QString& path)
{
    if (Entry* entry = Find(path)) {
        ++entry->runs;
        return;
    }
    m_entries.append(Entry{KeyOf(path), ReadConfigBytes(path), 1});
}

void RunConfigBaseline::Known(const QString& path, QByteArrayView bytes)
{
    if (Entry* entry = Find(path))
        entry->known = bytes.toByteArray();
}

ConfigAfterRun RunConfigBaseline::RunEnded(const QString& path, bool unapplied)
{
    Entry* entry = Find(path);
    const std::optional<QByteArray> now = ReadConfigBytes(path);
    if (!entry)
        return ConfigAfterRun{};
    ConfigAfterRun result = DecideConfigAfterRun(entry->known, now, unapplied);
    // With two runs going on, the first end lowers the count to 1 and makes the present bytes the
    // baseline; the second drops the entry. The lambda copies the key, as entry points into the
    // very list that removeIf alters.
    if (--entry->runs > 0)
        entry->known = now;
    else
        m_entries.removeIf([key = entry->path](const Entry& e) { return e.path == key; });
    return result;
}

bool RunConfigBaseline::Watching(const QString& path) const
{
    const QString key = KeyOf(path);
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.path == key; });
}

} // namespace lumarc
