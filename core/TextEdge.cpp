/*
 * Converts between stored bytes and displayed text. TextFromBytes and BytesFromText form a pair:
 * the second repeats the first's decoding to see whether the text was edited. TextFromWindows1252
 * stands apart and uses its own table.
 */
#include "core/TextEdge.h"

#include <QStringDecoder>

#include <cstdint>

namespace lumarc {

QString TextFromBytes(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end count as an error, and ConvertInitialBom keeps
    // a leading byte order mark in the text.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QByteArray BytesFromText(const QString& text, const QByteArray& original)
{
    // A lone byte 0xE9 shows as one Latin-1 character; without this test it would go back as the
    // two bytes 0xC3 0xA9.
    if (text == TextFromBytes(original))
        return original;
    return text.toUtf8();
}

QString TextFromWindows1252(QByteArrayView bytes)
{
    // 0x80 to 0x9F; 0 marks an unassigned code. Built in: a Qt without ICU
    // has no decoder for the code page.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 0x88
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 0x98
    };
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        // A plain char may be signed, which would make 0x80 negative and miss the range below.
        const auto byte = std::uint8_t(c);
        if (byte >= 0x80 && byte <= 0x9F)
            *out++ = kHigh[byte - 0x80] ? QChar(kHigh[byte - 0x80]) : QChar(u'?');
        else
            *out++ = QChar(char16_t(byte));
    }
    return text;
}

} // namespace lumarc
