/*
 * Turns cache bytes into callbacks and records back into bytes. Parsing runs straight through the
 * input: the magic and format number first, then folder blocks until the bytes run out, with views
 * into the input handed on uncopied. Writing appends to one buffer, so the caller's order of
 * Folder and Record calls becomes the file's order.
 */
#include "core/RomCacheFile.h"

#include <QtEndian>

namespace lumarc {

namespace {

constexpr char kMagic[8] = {'L', 'M', 'R', 'C', 'R', 'O', 'M', 'S'};

// A cursor whose first failed read makes every later one fail too, giving zero or an empty view,
// so several fields can be read before one check of Ok().
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {}
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_at == m_end; }

    template <typename T> T Number()
    {
        if (!Have(sizeof(T)))
            return T{};
        const T value = qFromLittleEndian<T>(m_at);
        m_at += sizeof(T);
        return value;
    }
    QByteArrayView Bytes(qsizetype length)
    {
        if (!Have(length))
            return {};
        const QByteArrayView bytes(m_at, length);
        m_at += length;
        return bytes;
    }

private:
    bool Have(qsizetype length)
    {
        if (m_ok && m_end - m_at >= length)
            return true;
        m_ok = false;
        return false;
    }
    const char* m_at;
    const char* m_end;
    bool m_ok = true;
};

} // namespace

bool ParseRomCache(QByteArrayView bytes, const std::function<void(QByteArrayView folder, quint32 count)>& folder,
                   const std::function<void(const RomCacheRecord&)>& record)
{
    Reader in(bytes);
    if (in.Bytes(sizeof kMagic) != QByteArrayView(kMagic, sizeof kMagic) || in.Number<quint32>() != kRomCacheFormat)
        return false;
    while (in.Ok() && !in.AtEnd()) {
        const QByteArrayView path = in.Bytes(in.Number<quint32>());
        const quint32 count = in.Number<quint32>();
        if (!in.Ok())
            return false;
        folder(path, count);
        // count comes from the input and reserves nothing; one that is too large ends at the first
        // record that runs out of bytes.
        for (quint32 i = 0; i < count; ++i) {
            RomCacheRecord read;
            read.name = in.Bytes(in.Number<quint16>());
            read.size = in.Number<qint64>();
            read.modifiedNs = in.Number<qint64>();
            read.mode = in.Number<quint32>();
            // Held as raw bytes until the check below, so that no out-of-range number is cast to a
            // RomMapMode.
            const auto map = in.Number<quint8>();
            const auto copier = in.Number<quint8>();
            read.destination = in.Number<qint16>();
            read.titleBytes = in.Bytes(in.Number<quint8>());
            if (!in.Ok() || read.name.isEmpty() || map > quint8(RomMapMode::ExHiRom) || copier > 1
                || read.destination < -1 || read.destination > 255 || read.titleBytes.size() > kRomTitleLength)
                return false;
            read.map = RomMapMode(map);
            read.copierHeader = copier != 0;
            record(read);
        }
    }
    return in.Ok();
}

RomCacheWriter::RomCacheWriter()
{
    m_bytes.append(kMagic, sizeof kMagic);
    Number(kRomCacheFormat);
}

// Exactly count calls of Record must follow, since the parser takes the next bytes as that many
// records.
void RomCacheWriter::Folder(QByteArrayView folder, quint32 count)
{
    Number(quint32(folder.size()));
    m_bytes.append(folder);
    Number(count);
}

// The fixed fields take 27 bytes, so a 5-byte name with a 10-byte title makes a record of 42.
void RomCacheWriter::Record(const RomCacheRecord& record)
{
    Number(quint16(record.name.size()));
    m_bytes.append(record.name);
    Number(record.size);
    Number(record.modifiedNs);
    Number(record.mode);
    Number(quint8(record.map));
    Number(quint8(record.copierHeader));
    Number(record.destination);
    Number(quint8(record.titleBytes.size()));
    m_bytes.append(record.titleBytes);
}

// The argument's type sets the width written, hence the casts at the calls; each must match the
// type the parser reads.
template <typename T> void RomCacheWriter::Number(T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    m_bytes.append(bytes, sizeof bytes);
}

} // namespace lumarc
