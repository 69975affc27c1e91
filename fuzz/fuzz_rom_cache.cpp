// The ROM library's cache file on arbitrary bytes: parsing reads nothing
// outside them and hands over only records whose fields are in their
// ranges, every block with as many records as it says; and bytes that parse
// are written again byte for byte from what was parsed.
#include "core/RomCacheFile.h"

#include <QByteArrayView>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Block {
    QByteArrayView folder;
    quint32 count = 0;
    std::vector<lumarc::RomCacheRecord> records;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<Block> blocks;
    const bool whole = lumarc::ParseRomCache(
        bytes,
        [&](QByteArrayView folder, quint32 count) {
            blocks.push_back({folder, count, {}});
        },
        [&](const lumarc::RomCacheRecord& record) {
            Check(!blocks.empty() && blocks.back().records.size() < blocks.back().count);
            Check(!record.name.isEmpty() && record.titleBytes.size() <= lumarc::kRomTitleLength);
            Check(record.destination >= -1 && record.destination <= 255);
            Check(record.map >= lumarc::RomMapMode::Unknown && record.map <= lumarc::RomMapMode::ExHiRom);
            blocks.back().records.push_back(record);
        });
    if (!whole)
        return 0;
    lumarc::RomCacheWriter out;
    for (const Block& block : blocks) {
        Check(block.records.size() == block.count);
        out.Folder(block.folder, block.count);
        for (const lumarc::RomCacheRecord& record : block.records)
            out.Record(record);
    }
    Check(QByteArrayView(out.Bytes()) == bytes);
    return 0;
}
