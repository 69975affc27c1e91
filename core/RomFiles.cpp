/*
 * Matches the end of a name against one table of extensions, which also feeds the list and the
 * pattern text. Both HasRomExtension overloads run the same two templates: one cuts the extension
 * off, the other looks it up.
 */
#include "core/RomFiles.h"

#include <algorithm>
#include <array>
#include <string>

namespace lumarc {

namespace {
// Lower case only: the lookup folds the letters of the name, not these.
constexpr std::array<const char*, 9> kExtensions{"smc", "sfc", "swc", "fig", "058", "078", "1", "usa", "jap"};
// Must cover the longest entry above, as ExtensionOf looks no further back for the dot.
constexpr qsizetype kLongestExtension = 3;

// Through uchar, so that a byte above 0x7F is not sign-extended where char is signed.
char16_t Unit(char c) { return char16_t(uchar(c)); }
char16_t Unit(QChar c) { return c.unicode(); }

// The extension after the last dot, when the name has one after a first
// character of its own.
template <typename View> View ExtensionOf(View name)
{
    // For "game.smc" the scan goes from index 7 back to 4 and finds the dot; for "game.html" it
    // ends at 5, on the h, so there is no extension.
    qsizetype dot = name.size() - 1;
    const qsizetype stop = std::max<qsizetype>(0, name.size() - kLongestExtension - 1);
    while (dot > stop && Unit(name[dot]) != u'.' && Unit(name[dot]) != u'/')
        --dot;
    // dot is -1 for an empty name, so its range is tested before any indexing.
    if (dot <= 0 || Unit(name[dot]) != u'.' || Unit(name[dot - 1]) == u'/')
        return View();
    return name.sliced(dot + 1);
}

template <typename View> bool IsRomExtension(View extension)
{
    if (extension.isEmpty())
        return false;
    for (const char* known : kExtensions) {
        const qsizetype length = qsizetype(std::char_traits<char>::length(known));
        if (length != extension.size())
            continue;
        qsizetype i = 0;
        for (; i < length; ++i) {
            const char16_t c = Unit(extension[i]);
            const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
            if (lower != char16_t(known[i]))
                break;
        }
        if (i == length)
            return true;
    }
    return false;
}
} // namespace

const QStringList& RomFileExtensions()
{
    static const QStringList extensions = [] {
        QStringList list;
        for (const char* extension : kExtensions)
            list << QLatin1String(extension);
        return list;
    }();
    return extensions;
}

QString RomFilePatterns()
{
    QStringList patterns;
    for (const QString& extension : RomFileExtensions())
        patterns << QStringLiteral("*.") + extension;
    return patterns.join(u' ');
}

bool HasRomExtension(QByteArrayView name) { return IsRomExtension(ExtensionOf(name)); }

bool HasRomExtension(QStringView name) { return IsRomExtension(ExtensionOf(name)); }

} // namespace lumarc
