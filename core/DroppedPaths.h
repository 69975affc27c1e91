#pragma once
// The paths that a drag-and-drop carries, as the targets that take files or
// folders see them.
#include <QList>
#include <QStringList>
#include <QUrl>

namespace lumarc {

// The existing local files (not folders) that the URLs name, in their
// order, as absolute, cleaned paths. Folders, paths that do not exist and
// URLs that are not local files are left out; a local file is a file URL
// with an absolute path and no host, "localhost" or this machine's name.
QStringList LocalFiles(const QList<QUrl>& urls);
// The existing local folders that the URLs name, in their order.
QStringList LocalFolders(const QList<QUrl>& urls);

} // namespace lumarc
