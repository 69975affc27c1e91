#include "core/DroppedPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace lumarc {

namespace {

// The absolute path that a file URL of this machine names, cleaned
// ("file:///roms/dir/" names the folder "/roms/dir"); empty for any other URL.
// The host is empty, "localhost" or this machine's name (as some drag sources
// write it); a file URL of another host, or one with a relative path
// ("file:roms"), names nothing here.
QString LocalPathOf(const QUrl& url)
{
    if (!url.isLocalFile())
        return QString();
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0
        && host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
        return QString();
    // Only a path from the root (QDir also counts ":/..." as absolute, which
    // names Qt's resources), and none with a NUL ("%00"): no file has one in
    // its name, and QFileInfo would warn of it.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')))
        return QString();
    return QDir::cleanPath(path);
}

template <class Wanted> QStringList LocalPaths(const QList<QUrl>& urls, Wanted wanted)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        const QString path = LocalPathOf(url);
        if (!path.isEmpty() && wanted(QFileInfo(path)))
            paths << path;
    }
    return paths;
}

} // namespace

QStringList LocalFiles(const QList<QUrl>& urls)
{
    return LocalPaths(urls, [](const QFileInfo& info) { return info.isFile(); });
}

QStringList LocalFolders(const QList<QUrl>& urls)
{
    return LocalPaths(urls, [](const QFileInfo& info) { return info.isDir(); });
}

} // namespace lumarc
