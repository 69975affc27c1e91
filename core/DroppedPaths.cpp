#include "core/DroppedPaths.h"

#include <QDir>
#include <QFileInfo>

namespace lumarc {

namespace {

template <class Wanted> QStringList LocalPaths(const QList<QUrl>& urls, Wanted wanted)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // "file:///roms/dir/" names the folder "/roms/dir".
        const QString path = QDir::cleanPath(url.toLocalFile());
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
