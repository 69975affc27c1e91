#pragma once
// ROM images for tests of what Lumarc reads from a ROM: its header (title,
// map mode, region) and its identity (the image's contents).
#include <QByteArray>
#include <QString>

namespace lumarc::test {

// A LoROM image of `size` bytes (a whole number of KB, at least 32 KB) with
// a header that the title reader takes: the title, the map-mode byte 0x20,
// the destination code (0 Japan, 1 North America, 2 Europe...) and a checksum
// pair that adds up. The other bytes come from the seed: two seeds, two
// images.
QByteArray LoRomImage(const QByteArray& title, int destination, quint32 seed, int size = 64 * 1024);

// The image behind a 512-byte copier header, as copiers wrote it.
QByteArray WithCopierHeader(const QByteArray& image);

// A sparse image file of `size` bytes (512 more for a copier header) with a
// valid LoROM or HiROM header holding the title (its bytes as the header
// keeps them) and the destination code; the folders are made.
void WriteRomImage(const QString& path, const QByteArray& title, bool hiRom = false, int destination = 1,
                   qint64 size = 0x80000);

} // namespace lumarc::test
