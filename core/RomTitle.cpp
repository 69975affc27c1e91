#include "core/RomTitle.h"

#include "core/TextEdge.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace lumarc {

namespace {

// The internal cartridge header, as far as it is read here.
constexpr qint64 kHeaderLength = 0x20;
constexpr qsizetype kMapModeAt = 0x15;
constexpr qsizetype kComplementAt = 0x1C; // little-endian, 16 bits
constexpr qsizetype kChecksumAt = 0x1E;   // little-endian, 16 bits
constexpr qint64 kCopierHeaderLength = 0x200;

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
};

// In order of preference when two candidates score alike.
constexpr std::array<Layout, 3> kLayouts{{
    {0x7FC0, {0x20, 0x30}},   // LoROM
    {0xFFC0, {0x21, 0x31}},   // HiROM
    {0x40FFC0, {0x25, 0x35}}, // ExHiROM
}};

QString TitleOf(const char* bytes, qint64 count)
{
    qsizetype length = 0;
    while (length < count && bytes[length] != '\0')
        ++length;
    return TextFromWindows1252(QByteArrayView(bytes, length));
}

// Printable ASCII from the first byte on, then nothing but zero bytes as padding.
bool IsPrintableTitle(const QByteArray& header)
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

int Word(const QByteArray& header, qsizetype at)
{
    return std::uint8_t(header[at]) | std::uint8_t(header[at + 1]) << 8;
}

int Score(const QByteArray& header, const Layout& layout)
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

// The bytes of a ROM image, read a few at a time wherever they are kept.
class RomBytes {
public:
    virtual qint64 Size() const = 0;
    // Up to count bytes at offset at: fewer where the image ends, none past
    // its end or when they cannot be read.
    virtual QByteArray Read(qint64 at, qint64 count) = 0;

protected:
    ~RomBytes() = default;
};

class FileBytes final : public RomBytes {
public:
    explicit FileBytes(QFile& file) : m_file(file) {}
    qint64 Size() const override { return m_file.size(); }
    QByteArray Read(qint64 at, qint64 count) override
    {
        if (!m_file.seek(at))
            return QByteArray();
        return m_file.read(count);
    }

private:
    QFile& m_file;
};

class BufferBytes final : public RomBytes {
public:
    explicit BufferBytes(QByteArrayView bytes) : m_bytes(bytes) {}
    qint64 Size() const override { return m_bytes.size(); }
    QByteArray Read(qint64 at, qint64 count) override
    {
        if (at < 0 || at >= m_bytes.size() || count <= 0)
            return QByteArray();
        return m_bytes.sliced(at, std::min(count, m_bytes.size() - at)).toByteArray();
    }

private:
    QByteArrayView m_bytes;
};

// The title of the best-scoring header candidate; nothing when none scores.
// Of candidates that score alike, the one whose copier header (or its absence)
// agrees with the file size wins, then the earlier layout.
std::optional<QString> HeaderTitle(RomBytes& rom)
{
    const qint64 size = rom.Size();
    // A dump behind a copier header is 512 bytes over a whole number of KB.
    const bool copierLikely = size % 1024 == kCopierHeaderLength;

    struct Best {
        int score = 0;
        bool copierAgrees = false;
        QByteArray header;
    } best;
    for (const Layout& layout : kLayouts) {
        for (const bool copier : {false, true}) {
            const qint64 at = layout.headerAt + (copier ? kCopierHeaderLength : 0);
            if (at + kHeaderLength > size)
                continue;
            const QByteArray header = rom.Read(at, kHeaderLength);
            if (header.size() != kHeaderLength)
                continue;
            const int score = Score(header, layout);
            const bool copierAgrees = copier == copierLikely;
            if (score > best.score || (score > 0 && score == best.score && copierAgrees && !best.copierAgrees))
                best = {score, copierAgrees, header};
        }
    }
    if (best.score == 0)
        return std::nullopt;
    return TitleOf(best.header.constData(), kRomTitleLength);
}

QString RomTitle(RomBytes& rom)
{
    if (std::optional<QString> title = HeaderTitle(rom))
        return *title;
    const QByteArray field = rom.Read(kRomTitleOffset, kRomTitleLength);
    if (field.isEmpty())
        return QString();
    return TitleOf(field.constData(), field.size());
}

} // namespace

QString ReadRomTitle(const QString& path)
{
    // Opened without waiting, so that a FIFO does not block on a writer; only
    // a regular file is read, never a device or a FIFO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return path;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return path;
    }
    QFile file;
    // Unbuffered: each read below asks the system for just the bytes it needs.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return path;
    FileBytes rom(file);
    return RomTitle(rom);
}

QString RomTitleOfBytes(QByteArrayView image)
{
    BufferBytes rom(image);
    return RomTitle(rom);
}

} // namespace lumarc
