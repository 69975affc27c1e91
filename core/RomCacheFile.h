#pragma once
// The bytes of the ROM library's cache file (RomLibrary.h): a magic and a
// format number, then blocks, one per folder:
//   u32 length, the folder's path, u32 count, then count records of
//   u16 length, the file name, i64 size, i64 modification time (ns),
//   u32 mode, u8 map mode, u8 copier header, i16 destination code,
//   u8 length, the title's bytes.
// Numbers are little-endian; paths are in the file system's encoding. Every
// byte of a whole file belongs to a field, so a file that parses is written
// again byte for byte from its records.
#include "core/RomTitle.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace lumarc {

// Raised whenever the header reader decides otherwise, so that facts read by
// an older one are read again.
inline constexpr quint32 kRomCacheFormat = 1;

struct RomCacheRecord {
    QByteArrayView name; // not empty
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint32 mode = 0;
    RomMapMode map = RomMapMode::Unknown;
    bool copierHeader = false;
    qint16 destination = -1;   // -1 to 255
    QByteArrayView titleBytes; // at most kRomTitleLength
    friend bool operator==(const RomCacheRecord&, const RomCacheRecord&) = default;
};

// Hands each folder block (its path and count) and each of its records to
// the callbacks, in file order; the views point into bytes. False when the
// bytes are not a whole cache of this format; the callbacks may then have
// seen a part of them, which is not to be trusted.
bool ParseRomCache(QByteArrayView bytes, const std::function<void(QByteArrayView folder, quint32 count)>& folder,
                   const std::function<void(const RomCacheRecord&)>& record);

class RomCacheWriter {
public:
    RomCacheWriter();
    // A folder block of count records, which follow.
    void Folder(QByteArrayView folder, quint32 count);
    void Record(const RomCacheRecord& record);
    const QByteArray& Bytes() const { return m_bytes; }

private:
    template <typename T> void Number(T value);
    QByteArray m_bytes;
};

} // namespace lumarc
