#include "core/RomTitle.h"

#include "core/TextEdge.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace lumarc {

namespace {

// The internal cartridge header, as far as it is read here.
constexpr qint64 kHeaderLength = 0x20;
constexpr qsizetype kMapModeAt = 0x15;
constexpr qsizetype kDestinationAt = 0x19;
constexpr qsizetype kComplementAt = 0x1C; // little-endian, 16 bits
constexpr qsizetype kChecksumAt = 0x1E;   // little-endian, 16 bits
constexpr qint64 kCopierHeaderLength = 0x200;

// Both candidates of a layout, without and with a copier header, are read
// in one piece: from the first header to the end of the second.
constexpr qint64 kPieceLength = kCopierHeaderLength + kHeaderLength;

// Evidence that a candidate is the real header. The weights are distinct
// powers of two, so two candidates only tie on the same evidence. A stale
// checksum pair is common in patched images, so it weighs most but is not
// required.
constexpr int kChecksumPairScore = 4;
constexpr int kPrintableTitleScore = 2;
constexpr int kMapModeScore = 1;

struct Layout {
    qint64 headerAt;
    std::uint8_t mapModes[2]; // slow and fast ROM
    RomMapMode map;
};

// In order of preference when two candidates score alike.
constexpr std::array<Layout, 3> kLayouts{{
    {0x7FC0, {0x20, 0x30}, RomMapMode::LoRom},
    {0xFFC0, {0x21, 0x31}, RomMapMode::HiRom},
    {0x40FFC0, {0x25, 0x35}, RomMapMode::ExHiRom},
}};

// The fixed title offset is the copier LoROM candidate's title, so the
// LoROM piece holds it.
static_assert(kRomTitleOffset >= kLayouts[0].headerAt
              && kRomTitleOffset + kRomTitleLength <= kLayouts[0].headerAt + kPieceLength);

using Piece = std::array<char, kPieceLength>;

QByteArray TitleBytes(const char* bytes, qint64 count)
{
    qsizetype length = 0;
    while (length < count && bytes[length] != '\0')
        ++length;
    return QByteArray(bytes, length);
}

// Printable ASCII from the first byte on, then nothing but zero bytes as padding.
bool IsPrintableTitle(const char* header)
{
    const auto printable = [](char c) { return std::uint8_t(c) >= 0x20 && std::uint8_t(c) <= 0x7E; };
    qsizetype i = 0;
    while (i < kRomTitleLength && printable(header[i]))
        ++i;
    if (i == 0)
        return false;
    while (i < kRomTitleLength && header[i] == '\0')
        ++i;
    return i == kRomTitleLength;
}

int Word(const char* header, qsizetype at) { return std::uint8_t(header[at]) | std::uint8_t(header[at + 1]) << 8; }

int Score(const char* header, const Layout& layout)
{
    int score = 0;
    if (Word(header, kComplementAt) + Word(header, kChecksumAt) == 0xFFFF)
        score += kChecksumPairScore;
    if (IsPrintableTitle(header))
        score += kPrintableTitleScore;
    const auto mapMode = std::uint8_t(header[kMapModeAt]);
    if (mapMode == layout.mapModes[0] || mapMode == layout.mapModes[1])
        score += kMapModeScore;
    return score;
}

// The bytes of a ROM image, read a piece at a time wherever they are kept.
class RomBytes {
public:
    virtual qint64 Size() const = 0;
    // Up to count bytes at offset at into out; answers how many were read
    // (fewer where the image ends, none past its end or on an error).
    virtual qint64 Read(qint64 at, qint64 count, char* out) = 0;

protected:
    ~RomBytes() = default;
};

class FileBytes final : public RomBytes {
public:
    FileBytes(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    qint64 Size() const override { return m_size; }
    qint64 Read(qint64 at, qint64 count, char* out) override
    {
        for (;;) {
            const ssize_t got = ::pread(m_fd, out, size_t(count), off_t(at));
            if (got >= 0)
                return got;
            if (errno != EINTR)
                return 0;
        }
    }

private:
    int m_fd;
    qint64 m_size;
};

class BufferBytes final : public RomBytes {
public:
    explicit BufferBytes(QByteArrayView bytes) : m_bytes(bytes) {}
    qint64 Size() const override { return m_bytes.size(); }
    qint64 Read(qint64 at, qint64 count, char* out) override
    {
        if (at < 0 || at >= m_bytes.size() || count <= 0)
            return 0;
        const qint64 got = std::min(count, m_bytes.size() - at);
        std::memcpy(out, m_bytes.data() + at, size_t(got));
        return got;
    }

private:
    QByteArrayView m_bytes;
};

// The best-scoring header candidate; of candidates that score alike, the one
// whose copier header (or its absence) agrees with the file size wins, then
// the earlier layout. Without one, the title at the fixed offset.
RomHeader HeaderOf(RomBytes& rom)
{
    const qint64 size = rom.Size();
    // A dump behind a copier header is 512 bytes over a whole number of KB.
    const bool copierLikely = size % 1024 == kCopierHeaderLength;

    struct Best {
        int score = 0;
        bool copierAgrees = false;
        const Layout* layout = nullptr;
        bool copier = false;
        std::array<char, kHeaderLength> header{};
    } best;
    Piece loRomPiece{};
    qint64 loRomRead = 0;
    for (const Layout& layout : kLayouts) {
        if (layout.headerAt >= size)
            break; // the layouts lie in ascending order
        Piece other;
        const bool loRom = &layout == &kLayouts[0];
        Piece& piece = loRom ? loRomPiece : other;
        const qint64 got = rom.Read(layout.headerAt, std::min(kPieceLength, size - layout.headerAt), piece.data());
        if (loRom)
            loRomRead = got;
        for (const bool copier : {false, true}) {
            const qint64 offset = copier ? kCopierHeaderLength : 0;
            if (offset + kHeaderLength > got)
                continue;
            const char* header = piece.data() + offset;
            const int score = Score(header, layout);
            const bool copierAgrees = copier == copierLikely;
            if (score > best.score || (score > 0 && score == best.score && copierAgrees && !best.copierAgrees)) {
                best = {score, copierAgrees, &layout, copier, {}};
                std::copy_n(header, kHeaderLength, best.header.begin());
            }
        }
    }

    RomHeader result;
    if (best.score > 0) {
        result.titleBytes = TitleBytes(best.header.data(), kRomTitleLength);
        result.map = best.layout->map;
        result.copierHeader = best.copier;
        result.destination = std::uint8_t(best.header[kDestinationAt]);
        return result;
    }
    const qint64 titleAt = kRomTitleOffset - kLayouts[0].headerAt;
    if (loRomRead > titleAt)
        result.titleBytes = TitleBytes(loRomPiece.data() + titleAt, std::min(kRomTitleLength, loRomRead - titleAt));
    return result;
}

int OpenForReading(const char* nativePath)
{
    // Opened without waiting, so that a FIFO does not block on a writer.
    for (;;) {
        const int fd = ::open(nativePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

std::optional<RomHeader> HeaderOfOpenFile(int fd, qint64 size)
{
    FileBytes rom(fd, size);
    RomHeader header = HeaderOf(rom);
    ::close(fd);
    return header;
}

} // namespace

QString RomHeader::Title() const { return RomTitleText(titleBytes); }

std::optional<RomHeader> ReadRomHeader(const QString& path)
{
    const int fd = OpenForReading(QFile::encodeName(path).constData());
    if (fd < 0)
        return std::nullopt;
    // Only a regular file is read, never a device or a FIFO.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return HeaderOfOpenFile(fd, info.st_size);
}

std::optional<RomHeader> ReadRomHeaderAt(int folderFd, const char* name, struct stat& info)
{
    int fd;
    do
        fd = ::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return std::nullopt;
    }
    return HeaderOfOpenFile(fd, info.st_size);
}

std::optional<RomHeader> ReadListedRomHeader(const char* nativePath, qint64 listedSize)
{
    const int fd = OpenForReading(nativePath);
    if (fd < 0)
        return std::nullopt;
    return HeaderOfOpenFile(fd, listedSize);
}

RomHeader RomHeaderOfBytes(QByteArrayView image)
{
    BufferBytes rom(image);
    return HeaderOf(rom);
}

QString RomTitleText(QByteArrayView bytes)
{
    static const std::array<char16_t, 256> kCharacters = [] {
        std::array<char16_t, 256> characters{};
        for (int byte = 0; byte < 256; ++byte) {
            const char c = char(byte);
            characters[size_t(byte)] = byte >= 0xA1 && byte <= 0xDF
                ? char16_t(0xFF61 + (byte - 0xA1))
                : TextFromWindows1252(QByteArrayView(&c, 1)).at(0).unicode();
        }
        return characters;
    }();
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char c : bytes)
        *out++ = kCharacters[std::uint8_t(c)];
    return text;
}

QString ReadRomTitle(const QString& path)
{
    const std::optional<RomHeader> header = ReadRomHeader(path);
    return header ? header->Title() : path;
}

QString RomTitleOfBytes(QByteArrayView image) { return RomHeaderOfBytes(image).Title(); }

QString MapModeText(RomMapMode map)
{
    switch (map) {
    case RomMapMode::LoRom:
        return QStringLiteral("LoROM");
    case RomMapMode::HiRom:
        return QStringLiteral("HiROM");
    case RomMapMode::ExHiRom:
        return QStringLiteral("ExHiROM");
    case RomMapMode::Unknown:
        break;
    }
    return QString();
}

namespace {
struct Region {
    const char* name;
    TvSystem tv;
};
// By destination code.
constexpr std::array<Region, 0x12> kRegions{{
    {"Japan", TvSystem::Ntsc},         // 0x00
    {"North America", TvSystem::Ntsc}, // 0x01
    {"Europe", TvSystem::Pal},         // 0x02
    {"Scandinavia", TvSystem::Pal},    // 0x03
    {"Finland", TvSystem::Pal},        // 0x04
    {"Denmark", TvSystem::Pal},        // 0x05
    {"France", TvSystem::Pal},         // 0x06
    {"Netherlands", TvSystem::Pal},    // 0x07
    {"Spain", TvSystem::Pal},          // 0x08
    {"Germany", TvSystem::Pal},        // 0x09
    {"Italy", TvSystem::Pal},          // 0x0A
    {"China", TvSystem::Pal},          // 0x0B
    {"Indonesia", TvSystem::Pal},      // 0x0C
    {"South Korea", TvSystem::Ntsc},   // 0x0D
    {"International", TvSystem::Ntsc}, // 0x0E
    {"Canada", TvSystem::Ntsc},        // 0x0F
    {"Brazil", TvSystem::Ntsc},        // 0x10: PAL-M, at NTSC's 60 Hz
    {"Australia", TvSystem::Pal},      // 0x11
}};
} // namespace

TvSystem TvSystemOf(int destination)
{
    if (destination < 0 || destination >= int(kRegions.size()))
        return TvSystem::Unknown;
    return kRegions[size_t(destination)].tv;
}

QString RegionText(int destination)
{
    if (destination < 0 || destination >= int(kRegions.size()))
        return QString();
    const Region& region = kRegions[size_t(destination)];
    return QLatin1String(region.name)
        + (region.tv == TvSystem::Pal ? QStringLiteral(" (PAL)") : QStringLiteral(" (NTSC)"));
}

} // namespace lumarc
