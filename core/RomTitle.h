#pragma once
#include <QString>

namespace lumarc {

inline constexpr qint64 kRomTitleOffset = 33216; // 512-byte copier header + 32704
inline constexpr qint64 kRomTitleLength = 21;

// The internal title of a ROM image: up to 21 bytes at offset 33216, up to
// the first zero byte, each byte one character (Latin-1, untranslated).
// The path itself when the file cannot be opened.
QString ReadRomTitle(const QString& path);

} // namespace lumarc
