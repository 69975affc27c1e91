#pragma once
// Whole files for test fixtures.
#include <QByteArray>
#include <QFileDevice>
#include <QMap>
#include <QString>

namespace lumarc::test {

// The bytes of the file. A file that cannot be read gives the text
// "<cannot read PATH>", which no fixture holds, so that a missing file never
// passes for an empty one.
QByteArray ReadAll(const QString& path);
// Writes the bytes, replacing the file and making its directory when
// needed; a fixture that cannot be written ends the test run.
void WriteAll(const QString& path, const QByteArray& bytes);
// The same, the file then given exactly these permissions.
void WriteAll(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions);

// Every file and folder below the folder, by its path from there, with the
// bytes of each file (a folder's are empty, a link's its target).
QMap<QString, QByteArray> Tree(const QString& folder);

} // namespace lumarc::test
