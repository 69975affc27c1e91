// The URL list of a drop on arbitrary bytes, read as the drop targets read
// it (text/uri-list through QMimeData): every file and folder taken is
//  - an absolute path, already clean;
//  - named by a file URL of this machine (no host, "localhost" or the
//    machine's name), in the order of the list;
//  - there, as a file or as a folder respectively.
#include "core/DroppedPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QString>
#include <QSysInfo>
#include <QUrl>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool NamesThisMachine(const QUrl& url)
{
    const QString host = url.host();
    return url.isLocalFile()
        && (host.isEmpty() || host.compare(u"localhost", Qt::CaseInsensitive) == 0
            || host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0);
}

template <class Exists> void CheckTaken(const QStringList& taken, const QList<QUrl>& urls, Exists exists)
{
    qsizetype next = 0;
    for (const QString& path : taken) {
        Check(QDir::isAbsolutePath(path) && path.startsWith(u'/'));
        Check(QDir::cleanPath(path) == path);
        Check(exists(QFileInfo(path)));
        while (next < urls.size()
               && !(NamesThisMachine(urls[next]) && QDir::cleanPath(urls[next].path(QUrl::FullyDecoded)) == path))
            ++next;
        Check(next < urls.size());
        ++next;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QList<QUrl> urls = mime.urls();

    CheckTaken(lumarc::LocalFiles(urls), urls, [](const QFileInfo& info) { return info.isFile(); });
    CheckTaken(lumarc::LocalFolders(urls), urls, [](const QFileInfo& info) { return info.isDir(); });
    return 0;
}
