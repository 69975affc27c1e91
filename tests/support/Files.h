#pragma once
// Whole files for test fixtures.
#include <QByteArray>
#include <QString>

namespace lumarc::test {

// The bytes of the file; empty when it cannot be read.
QByteArray ReadAll(const QString& path);
// Writes the bytes, making the directory when needed; a fixture that cannot
// be written ends the test run.
void WriteAll(const QString& path, const QByteArray& bytes);

} // namespace lumarc::test
