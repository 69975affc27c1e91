#pragma once
// The text rules used throughout: 8-bit text, trimming of codes 0 to 32,
// upper-casing of a to z only, and the integer text rule.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace lumarc {

inline bool IsTrimmable(char c) { return static_cast<unsigned char>(c) <= 32; }
inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The text without its leading and trailing codes 0 to 32, as a view.
QByteArrayView TrimmedView(QByteArrayView text);
QByteArray TrimText(QByteArrayView text);
QString TrimText(const QString& text);
QByteArray UpperText(QByteArrayView text);
QString UpperText(const QString& text);

// A 32-bit signed decimal number with an optional sign, or "$" and one or
// more hexadecimal digits whose value fits in 32 bits (read as a bit
// pattern). Nothing else may stand before or after. nullopt when the text
// does not convert.
std::optional<qint32> ParseIntegerText(QByteArrayView text);
// The value of a hexadecimal digit (either case), or -1.
int HexDigitValue(char c);
std::optional<qint32> ParseIntegerText(const QString& text);

// The registry's Count rule: a text longer than two characters starting with
// "0x" or "0X" is hexadecimal after those two; anything else follows
// ParseIntegerText. A text that does not convert gives 0.
qint32 ParseRegistryCount(const QString& text);

// The choice functions: a when the flag is set, else b.
inline qint32 ChooseInt(bool flag, qint32 a, qint32 b) { return flag ? a : b; }
inline QString ChooseText(bool flag, const QString& a, const QString& b) { return flag ? a : b; }

} // namespace lumarc
