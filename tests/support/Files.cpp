/*
 * Fixture files are read and written whole, and a write that fails ends the run through qFatal(),
 * so callers have no result to check. Tree() builds on ReadAll() to turn a folder into a map that
 * two snapshots can be compared by.
 */
#include "support/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace lumarc::test {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read " + QFile::encodeName(path) + '>';
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    // A failure to make the directory shows up as a failed open just below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
}

void WriteAll(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    // The permissions come last, since a read-only mode set earlier could block the write.
    WriteAll(path, bytes);
    if (!QFile::setPermissions(path, permissions))
        qFatal("cannot set the permissions of the fixture %s", qPrintable(path));
}

QMap<QString, QByteArray> Tree(const QString& folder)
{
    QMap<QString, QByteArray> tree;
    QDirIterator all(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString path = all.next();
        const QFileInfo info = all.fileInfo();
        // Cuts the folder and one slash: below "/tmp/a", "/tmp/a/b/c" becomes "b/c", so the folder
        // must be given without a trailing slash. Links are tested first because isFile() follows
        // them to their target.
        tree.insert(path.mid(folder.size() + 1),
                    info.isSymLink()    ? info.symLinkTarget().toUtf8()
                        : info.isFile() ? ReadAll(path)
                                        : QByteArray());
    }
    return tree;
}

} // namespace lumarc::test
