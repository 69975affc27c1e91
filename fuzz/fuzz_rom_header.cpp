// The ROM header on arbitrary images: the title and header facts read from
// the bytes in memory are those read from a file of the same bytes (whole,
// and as a listing would hand it over), and the reading from memory touches
// no byte outside the image (the memory after it is poisoned,
// so AddressSanitizer stops at the first such read).
//
// The headers are looked for up to 4 MiB into an image, further than an
// input reaches, so the input describes the image in pieces:
//   2 bytes       zero bytes after the last piece (little-endian, 0 to 1023)
//   then pieces:  1 byte place, 1 byte length n, n bytes
// The place's low 3 bits pick where the piece starts: at the start of the
// image, at one of the six places a header is looked for, or right after the
// previous piece; its high 5 bits move it by -16 to +15 bytes (not before the
// start). A piece that would end more than 270 bytes after the last header
// place is left out. Later pieces overwrite earlier ones; the rest of the
// image is zero.
#include "core/RomTitle.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <sanitizer/asan_interface.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr qint64 kAfterPrevious = -1;
constexpr qint64 kPlaces[8] = {0, 0x7FC0, 0x81C0, 0xFFC0, 0x101C0, 0x40FFC0, 0x4101C0, kAfterPrevious};
// Pieces that would end further than this are left out.
constexpr qint64 kPiecesEnd = 0x4101C0 + 15 + 255;
constexpr qint64 kLargestImage = kPiecesEnd + 1023;

struct Piece {
    qint64 at;
    QByteArrayView bytes;
};

// The image in memory, zero but for the pieces of one input, with a poisoned
// guard before it.
class Image {
public:
    Image() : m_memory(kGuard + kLargestImage + kGuard, '\0') { ASAN_POISON_MEMORY_REGION(m_memory.data(), kGuard); }

    // The image of this size with these pieces; the bytes after it stay
    // poisoned until Clear.
    QByteArrayView Fill(const std::vector<Piece>& pieces, qint64 size)
    {
        for (const Piece& piece : pieces)
            std::memcpy(Begin() + piece.at, piece.bytes.data(), size_t(piece.bytes.size()));
        m_size = size;
        ASAN_POISON_MEMORY_REGION(Begin() + size, size_t(kLargestImage + kGuard - size));
        return QByteArrayView(Begin(), size);
    }

    void Clear(const std::vector<Piece>& pieces)
    {
        ASAN_UNPOISON_MEMORY_REGION(Begin() + m_size, size_t(kLargestImage + kGuard - m_size));
        for (const Piece& piece : pieces)
            std::memset(Begin() + piece.at, 0, size_t(piece.bytes.size()));
    }

private:
    static constexpr qint64 kGuard = 64;
    char* Begin() { return m_memory.data() + kGuard; }

    std::vector<char> m_memory;
    qint64 m_size = 0;
};

// The same image as a file: a sparse file in memory, reached by its path.
class ImageFile {
public:
    ImageFile() : m_fd(memfd_create("rom", 0))
    {
        Check(m_fd >= 0);
        m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    }

    const QString& Write(const std::vector<Piece>& pieces, qint64 size)
    {
        Check(ftruncate(m_fd, 0) == 0);
        for (const Piece& piece : pieces)
            Check(pwrite(m_fd, piece.bytes.data(), size_t(piece.bytes.size()), piece.at) == piece.bytes.size());
        Check(ftruncate(m_fd, size) == 0);
        return m_path;
    }

private:
    int m_fd;
    QString m_path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Image image;
    static ImageFile file;

    if (size < 2)
        return 0;
    const qint64 padding = (data[0] | data[1] << 8) & 1023;
    std::vector<Piece> pieces;
    qint64 end = 0;
    for (size_t i = 2; i + 2 <= size;) {
        const uint8_t place = data[i];
        const size_t length = std::min<size_t>(data[i + 1], size - i - 2);
        const qint64 base = kPlaces[place & 7] == kAfterPrevious
            ? (pieces.empty() ? 0 : pieces.back().at + pieces.back().bytes.size())
            : kPlaces[place & 7];
        const qint64 at = std::max<qint64>(0, base + (place >> 3) - 16);
        if (at + qint64(length) <= kPiecesEnd) {
            pieces.push_back({at, QByteArrayView(reinterpret_cast<const char*>(data) + i + 2, qsizetype(length))});
            end = std::max(end, at + qint64(length));
        }
        i += 2 + length;
    }
    const qint64 imageSize = end + padding;
    Check(imageSize <= kLargestImage);

    const lumarc::RomHeader fromMemory = lumarc::RomHeaderOfBytes(image.Fill(pieces, imageSize));
    image.Clear(pieces);
    const QString& path = file.Write(pieces, imageSize);
    const std::optional<lumarc::RomHeader> fromFile = lumarc::ReadRomHeader(path);
    const std::optional<lumarc::RomHeader> listed =
        lumarc::ReadListedRomHeader(QFile::encodeName(path).constData(), imageSize);

    Check(fromFile && *fromFile == fromMemory);
    Check(listed && *listed == fromMemory);
    Check(lumarc::ReadRomTitle(path) == fromMemory.Title());
    Check(fromMemory.titleBytes.size() <= lumarc::kRomTitleLength);
    Check((fromMemory.map == lumarc::RomMapMode::Unknown) == (fromMemory.destination == -1));
    return 0;
}
