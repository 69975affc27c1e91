#pragma once
// A ROM told by its contents, not by its path or title: the CRC-32 of the
// image without a copier header, with the image's size. A moved, renamed or
// headered copy of an image has the same identity; two images with the same
// title and other contents have two.
#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace lumarc {

struct RomIdentity {
    quint32 crc32 = 0;
    qint64 size = 0; // bytes of the image, without the copier header

    bool operator==(const RomIdentity&) const = default;

    // "1A2B3C4D-1048576": the CRC in eight upper-case hexadecimal digits, a
    // dash, the size in decimal.
    QString Text() const;
    // The identity that Text() spells; nullopt for any other text (lower-case
    // digits are read as well, nothing else: no blanks, signs or leading
    // zeros in the size), so that one identity has one name.
    static std::optional<RomIdentity> FromText(QStringView text);
};

inline size_t qHash(const RomIdentity& identity, size_t seed = 0) noexcept
{
    return qHashMulti(seed, identity.crc32, identity.size);
}

// The CRC-32 of zip and PNG (reflected polynomial 0xEDB88320) of data,
// continuing the CRC of what came before (0 for nothing).
quint32 Crc32(QByteArrayView data, quint32 crc = 0);
// The CRC-32 continued over count zero bytes, without reading them: a hole
// of a sparse file costs nothing.
quint32 Crc32OfZeros(quint32 crc, qint64 count);

// The length of the copier header in front of an image in a file of this
// size: 512 when the size is 512 bytes over a whole number of KB, else 0.
// The title reader decides the same way which header candidates agree with
// the size.
qint64 CopierHeaderLength(qint64 fileSize);

// The identity of a file holding exactly these bytes; nullopt when the image
// without its header is empty.
std::optional<RomIdentity> RomIdentityOfBytes(QByteArrayView file);

// Called as the image is read, with the bytes done and the image's size;
// false cancels the read.
using RomReadProgress = std::function<bool(qint64 done, qint64 total)>;

// The identity of the ROM file at path, in one sequential read of the file
// through a small buffer (holes of a sparse file are not read). Only a
// regular file is read, never a device or a FIFO. nullopt when the file
// cannot be opened or read, changes size while it is read, holds an empty
// image, or when progress cancels. Reads a large file for a while: call it
// from a worker.
std::optional<RomIdentity> ReadRomIdentity(const QString& path, const RomReadProgress& progress = {});

} // namespace lumarc
