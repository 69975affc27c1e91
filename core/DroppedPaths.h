#pragma once
// The paths that a drag-and-drop carries, as the targets that take files or
// folders see them.
#include <QList>
#include <QStringList>
#include <QUrl>

namespace lumarc {

// The existing local files (not folders) that the URLs name, in their
// order. Folders, paths that do not exist and URLs that are not local files
// are left out.
QStringList LocalFiles(const QList<QUrl>& urls);
// The existing local folders that the URLs name, in their order.
QStringList LocalFolders(const QList<QUrl>& urls);

} // namespace lumarc
