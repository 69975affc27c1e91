#pragma once
// ROM image fixtures: sparse files with an internal header that the title
// reader recognises.
#include <QByteArray>
#include <QString>

namespace lumarc::test {

// A sparse image of `size` bytes (512 more for a copier header) with a valid
// LoROM or HiROM header holding the title (its bytes as the header keeps
// them) and the destination code; the folders are made.
void WriteRomImage(const QString& path, const QByteArray& title, bool hiRom = false, int destination = 1,
                   qint64 size = 0x80000);

} // namespace lumarc::test
