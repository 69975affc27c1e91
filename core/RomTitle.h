#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

struct stat;

namespace lumarc {

// Where the title is read when no internal header can be recognised: the
// title field of a LoROM image behind a 512-byte copier header.
inline constexpr qint64 kRomTitleOffset = 33216; // 512-byte copier header + 32704
inline constexpr qint64 kRomTitleLength = 21;

// How the cartridge maps its ROM, as told by where its header lies.
enum class RomMapMode : quint8 { Unknown, LoRom, HiRom, ExHiRom };

// What the internal cartridge header of a ROM image says.
//
// The header is looked for where the common dump layouts keep it: 0x7FC0
// (LoROM), 0xFFC0 (HiROM) and 0x40FFC0 (ExHiROM), each also 0x200 further on
// for an image behind a 512-byte copier header. Every candidate that lies
// wholly within the file is scored on its checksum pair, its map-mode byte
// and its title bytes; the best one is the header. When none scores, there
// is no header, and the title is read at kRomTitleOffset (up to 21 bytes,
// fewer when the file ends sooner, none when it ends at or before it).
struct RomHeader {
    // The title's bytes as the image holds them, up to the first zero byte
    // (at most 21; blanks kept).
    QByteArray titleBytes;
    // The layout of the header found; Unknown when none was.
    RomMapMode map = RomMapMode::Unknown;
    // The header found lies behind a 512-byte copier header.
    bool copierHeader = false;
    // The header's destination code (its region), 0 to 255; -1 when no
    // header was found.
    int destination = -1;

    QString Title() const;
    friend bool operator==(const RomHeader&, const RomHeader&) = default;
};

// The header of the ROM image at path; nullopt when the file cannot be
// opened or is no regular file (a device, a FIFO: never waited for).
// One open, one fstat, at most three small reads (one per layout, both of
// its candidates and the fixed title in one) and one close, whatever the
// size of the file.
std::optional<RomHeader> ReadRomHeader(const QString& path);

// The same for a file that a listing has just found to be a regular file of
// listedSize bytes, by its path in the file system's encoding: one open, the
// reads and one close. errno is left as the open's when nullopt.
std::optional<RomHeader> ReadListedRomHeader(const char* nativePath, qint64 listedSize);

// The same for a file named relative to an open folder, for a listing: one
// openat, one fstat (its answer left in info, so that the listing needs no
// stat of its own), the reads and one close. nullopt when the file cannot be
// opened or is no regular file, errno then telling why (EISDIR, ENODEV for
// other kinds).
std::optional<RomHeader> ReadRomHeaderAt(int folderFd, const char* name, struct stat& info);

// The header that ReadRomHeader gives for a file holding exactly these bytes.
// Reads none outside them.
RomHeader RomHeaderOfBytes(QByteArrayView image);

// The text of title bytes in the header's own character set: half-width
// katakana for 0xA1 to 0xDF (JIS X 0201: U+FF61 to U+FF9F), and elsewhere
// each byte one character of the platform's 8-bit text (TextFromWindows1252).
QString RomTitleText(QByteArrayView bytes);

// The internal title of a ROM image (RomHeader::Title). The path itself when
// the file cannot be opened.
QString ReadRomTitle(const QString& path);

// The title that ReadRomTitle gives for a file holding exactly these bytes.
QString RomTitleOfBytes(QByteArrayView image);

// "LoROM", "HiROM", "ExHiROM"; empty for Unknown.
QString MapModeText(RomMapMode map);

enum class TvSystem : quint8 { Unknown, Ntsc, Pal };
// The TV system of the region a destination code names.
TvSystem TvSystemOf(int destination);
// The region a destination code names with its TV system, as the Games list
// shows it: "Japan (NTSC)", "Europe (PAL)"; empty for a code that names none
// (and for -1, no header).
QString RegionText(int destination);

} // namespace lumarc
