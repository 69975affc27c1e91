#pragma once
// The Games list's own file in Lumarc's state folder (the cache of ROM
// titles and header facts): the one place where it meets the disk.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace lumarc {

// The file's name in the state folder.
inline constexpr char kRomCacheFileName[] = "rom-headers.cache";

// The bytes of the named file in the state folder; nullopt when it is not
// there or cannot be read (the cache is then only made again).
std::optional<QByteArray> ReadGamesStateFile(const QString& name);

// Saves the bytes as the named file in the state folder, making the folder
// when needed; answers why it could not, as one sentence (empty when saved).
QString SaveGamesStateFile(const QString& name, QByteArrayView bytes);

} // namespace lumarc
