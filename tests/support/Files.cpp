/*
 * Reads and writes whole fixture files: a failed read shows in the returned bytes, while a failed
 * write ends the process through qFatal().
 */
#include "support/Files.h"

#include <QDir>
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
    // Opening a file for writing does not create its missing parent folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
}

void WriteAll(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    // The bytes go in first, since permissions without write access could make the open fail.
    WriteAll(path, bytes);
    if (!QFile::setPermissions(path, permissions))
        qFatal("cannot set the permissions of the fixture %s", qPrintable(path));
}

} // namespace lumarc::test
