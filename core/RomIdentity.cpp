#include "core/RomIdentity.h"

#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

namespace lumarc {

namespace {

constexpr quint32 kPolynomial = 0xEDB88320; // reflected
constexpr qint64 kCopierHeaderLength = 512;

// Sixteen bytes at a time: table k gives the CRC of a byte followed by k
// zero bytes.
using CrcTables = std::array<std::array<quint32, 256>, 16>;

constexpr CrcTables MakeTables()
{
    CrcTables tables{};
    for (quint32 byte = 0; byte < 256; ++byte) {
        quint32 crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ kPolynomial : crc >> 1;
        tables[0][byte] = crc;
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::size_t byte = 0; byte < 256; ++byte)
            tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
    return tables;
}

constexpr CrcTables kTables = MakeTables();

// a(x) * b(x) modulo the polynomial, in the reflected order (bit 31 is x^0).
quint32 MultiplyModulo(quint32 a, quint32 b)
{
    quint32 product = 0;
    for (quint32 mask = 1u << 31; mask != 0; mask >>= 1) {
        if (a & mask)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x^(2^n) modulo the polynomial, for n from 0 to 63.
std::array<quint32, 64> MakePowers()
{
    std::array<quint32, 64> powers{};
    quint32 power = 1u << 30; // x^1
    for (quint32& entry : powers) {
        entry = power;
        power = MultiplyModulo(power, power);
    }
    return powers;
}

quint32 LoadLittleEndian(const uchar* bytes) { return qFromLittleEndian<quint32>(bytes); }

// Reads up to count bytes at offset, retrying after a signal; -1 on an error.
qint64 ReadAt(int fd, char* buffer, qint64 count, qint64 offset)
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, buffer + done, std::size_t(count - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// The next offset at or after `from` where data may stand, and where that
// data ends, within [from, end). Without a file system's answer, all of it
// is data.
struct Extent {
    qint64 data;
    qint64 hole;
};
Extent NextData(int fd, qint64 from, qint64 end)
{
    const off_t data = ::lseek(fd, off_t(from), SEEK_DATA);
    if (data < 0)
        return errno == ENXIO ? Extent{end, end} : Extent{from, end};
    if (data >= end)
        return {end, end};
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    return {qint64(data), hole < 0 ? end : std::min<qint64>(hole, end)};
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

QString RomIdentity::Text() const
{
    return QStringLiteral("%1-%2").arg(crc32, 8, 16, QLatin1Char('0')).toUpper().arg(size);
}

std::optional<RomIdentity> RomIdentity::FromText(QStringView text)
{
    const qsizetype dash = 8;
    if (text.size() < dash + 2 || text[dash] != u'-')
        return std::nullopt;
    RomIdentity identity;
    for (qsizetype i = 0; i < dash; ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        if (digit < 0)
            return std::nullopt;
        identity.crc32 = identity.crc32 << 4 | quint32(digit);
    }
    const QStringView size = text.sliced(dash + 1);
    if (size.size() > 18 || (size.size() > 1 && size.front() == u'0'))
        return std::nullopt;
    for (const QChar c : size) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        identity.size = identity.size * 10 + (c.unicode() - u'0');
    }
    return identity;
}

quint32 Crc32(QByteArrayView data, quint32 crc)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.data());
    qsizetype count = data.size();
    crc = ~crc;
    const auto& t = kTables;
    while (count >= 16) {
        const quint32 a = LoadLittleEndian(bytes) ^ crc;
        const quint32 b = LoadLittleEndian(bytes + 4);
        const quint32 c = LoadLittleEndian(bytes + 8);
        const quint32 d = LoadLittleEndian(bytes + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF]
            ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF]
            ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF]
            ^ t[0][d >> 24];
        bytes += 16;
        count -= 16;
    }
    while (count-- > 0)
        crc = t[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

quint32 Crc32OfZeros(quint32 crc, qint64 count)
{
    // Zero bytes multiply the register by x^8 each: by x^(8 * count) in all,
    // which is the product of the powers x^(2^n) for the bits of 8 * count.
    static const std::array<quint32, 64> powers = MakePowers();
    if (count <= 0)
        return crc;
    quint32 factor = 1u << 31; // x^0
    quint64 bits = quint64(count);
    for (std::size_t n = 3; bits != 0 && n < powers.size(); ++n, bits >>= 1)
        if (bits & 1)
            factor = MultiplyModulo(powers[n], factor);
    return ~MultiplyModulo(factor, ~crc);
}

qint64 CopierHeaderLength(qint64 fileSize)
{
    // The rule of the title reader (RomTitle.cpp): a dump behind a copier
    // header is 512 bytes over a whole number of KB.
    return fileSize % 1024 == kCopierHeaderLength ? kCopierHeaderLength : 0;
}

std::optional<RomIdentity> RomIdentityOfBytes(QByteArrayView file)
{
    const QByteArrayView image = file.sliced(CopierHeaderLength(file.size()));
    if (image.isEmpty())
        return std::nullopt;
    return RomIdentity{Crc32(image), image.size()};
}

std::optional<RomIdentity> ReadRomIdentity(const QString& path, const RomReadProgress& progress)
{
    // Opened without waiting, as the title reader opens it, so a FIFO cannot
    // block; only a regular file is read.
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int fd = file.get();
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const qint64 end = info.st_size;
    const qint64 begin = CopierHeaderLength(end);
    if (end <= begin)
        return std::nullopt;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    constexpr qint64 kBufferSize = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    const qint64 total = end - begin;
    quint32 crc = 0;
    qint64 at = begin;
    while (at < end) {
        const Extent extent = NextData(fd, at, end);
        crc = Crc32OfZeros(crc, extent.data - at);
        at = extent.data;
        if (progress && !progress(at - begin, total))
            return std::nullopt;
        while (at < extent.hole) {
            const qint64 wanted = std::min(kBufferSize, extent.hole - at);
            if (ReadAt(fd, buffer.get(), wanted, at) != wanted)
                return std::nullopt; // an error, or the file got shorter
            crc = Crc32(QByteArrayView(buffer.get(), wanted), crc);
            at += wanted;
            if (progress && !progress(at - begin, total))
                return std::nullopt;
        }
    }
    struct stat after {};
    if (::fstat(fd, &after) != 0 || after.st_size != info.st_size)
        return std::nullopt;
    return RomIdentity{crc, total};
}

} // namespace lumarc
