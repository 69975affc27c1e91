/*
 * Turns a DOS-style folder text into a path on a file system where case counts.
 * GameDirectoryFolder makes the text absolute first, then ResolvePathCase walks it from the root
 * and lists a folder only where the next component does not exist as written. A path that cannot
 * be resolved still comes back, cleaned, so a result does not prove that the folder exists.
 */
#include "core/FolderCase.h"

#include "core/TextRules.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace lumarc {

namespace {

bool SameBesidesCase(const QString& a, const QString& b)
{
    return a.size() == b.size() && UpperText(a) == UpperText(b);
}

} // namespace

QString ResolvePathCase(const QString& path)
{
    if (path.isEmpty() || QDir::isRelativePath(path))
        return path;
    const QString clean = QDir::cleanPath(path);
    if (QFileInfo::exists(clean))
        return clean;
    const QStringList components = clean.split(u'/', Qt::SkipEmptyParts);
    QString resolved = QStringLiteral("/");
    for (const QString& component : components) {
        const QString exact = QDir(resolved).filePath(component);
        if (QFileInfo::exists(exact)) {
            resolved = exact;
            continue;
        }
        const QStringList entries =
            QDir(resolved).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QString match;
        for (const QString& entry : entries) {
            if (!SameBesidesCase(entry, component))
                continue;
            if (!match.isEmpty())
                return clean; // more than one: no guess
            match = entry;
        }
        if (match.isEmpty())
            return clean;
        resolved = QDir(resolved).filePath(match);
    }
    return resolved;
}

QString GameDirectoryFolder(const QString& gameDirectory, const QString& emulatorFolder)
{
    QString text = gameDirectory;
    if (text.isEmpty())
        return {};
    if (!text.contains(u'/'))
        text.replace(u'\\', u'/');
    // Drive C: is the emulator's folder, as DOSBox mounts it. Another
    // drive has no place here: its path is the emulator's folder's, and not
    // there.
    if (text.size() >= 2 && (text.at(0) == u'C' || text.at(0) == u'c') && text.at(1) == u':') {
        // By now "C:\GAMES\ROMS" reads "C:/GAMES/ROMS" and ends as "GAMES/ROMS"; a slash left in
        // front would make it absolute and bypass the emulator's folder.
        text = text.mid(2);
        while (text.startsWith(u'/'))
            text.remove(0, 1);
        // The drive alone, "C:" or "C:\", means the emulator's folder itself; cleanPath below
        // drops the dot.
        if (text.isEmpty())
            text = QStringLiteral(".");
    }
    if (QDir::isRelativePath(text)) {
        if (emulatorFolder.isEmpty() || QDir::isRelativePath(emulatorFolder))
            return {};
        text = emulatorFolder + u'/' + text;
    }
    return ResolvePathCase(QDir::cleanPath(text));
}

} // namespace lumarc
