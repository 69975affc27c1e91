#pragma once
#include <QByteArrayView>
#include <QString>

namespace lumarc {

// Where the title is read when no internal header can be recognised: the
// title field of a LoROM image behind a 512-byte copier header.
inline constexpr qint64 kRomTitleOffset = 33216; // 512-byte copier header + 32704
inline constexpr qint64 kRomTitleLength = 21;

// The internal title of a ROM image, up to the first zero byte, each byte one
// character of the platform's 8-bit text (TextFromWindows1252; blanks kept).
//
// The internal cartridge header is looked for where the common dump layouts
// keep it: 0x7FC0 (LoROM), 0xFFC0 (HiROM) and 0x40FFC0 (ExHiROM), each also
// 0x200 further on for an image behind a 512-byte copier header. Every
// candidate that lies wholly within the file is scored on its checksum pair,
// its map-mode byte and its title bytes; the best one gives the title. When
// none scores, the title is read at kRomTitleOffset (up to 21 bytes, fewer
// when the file ends sooner, none when it ends at or before it).
//
// Only a few small reads are made, whatever the size of the file.
// The path itself when the file cannot be opened.
QString ReadRomTitle(const QString& path);

// The title that ReadRomTitle gives for a file holding exactly these bytes.
// Reads none outside them.
QString RomTitleOfBytes(QByteArrayView image);

} // namespace lumarc
