/*
 * Trims, upper-cases and reads integers from text, with fixed ASCII rules that do not depend on
 * the locale. The 8-bit and QString versions follow the same rules. Number reading ends in the
 * byte version of ParseIntegerText: the QString version narrows its text first, and
 * ParseRegistryCount rewrites a "0x" prefix to "$" before calling it.
 */
#include "core/TextRules.h"

namespace lumarc {

// The result points into the caller's bytes, so those must outlive it. For a text of blanks alone,
// begin reaches end and the view is empty.
QByteArrayView TrimmedView(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsTrimmable(text[begin]))
        ++begin;
    while (end > begin && IsTrimmable(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QByteArray TrimText(QByteArrayView text) { return TrimmedView(text).toByteArray(); }

QString TrimText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.sliced(begin, end - begin);
}

QByteArray UpperText(QByteArrayView text)
{
    QByteArray result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        result[i] = UpperChar(text[i]);
    return result;
}

// One character is replaced by one, so positions found in the result also hold in the source;
// SwitchPosition's callers need this.
QString UpperText(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(char16_t(u - u'a' + u'A'));
    }
    return result;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

} // namespace

std::optional<qint32> ParseIntegerText(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (text[0] == '$') {
        if (text.size() < 2)
            return std::nullopt;
        quint64 value = 0;
        for (qsizetype i = 1; i < text.size(); ++i) {
            const int digit = HexDigitValue(text[i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + quint64(digit);
            // Checked after each digit, so the 64-bit value cannot overflow however long the text
            // is. Leading zeros do no harm.
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        // The digits are a 32-bit pattern: "$FFFFFFFF" is -1.
        return static_cast<qint32>(static_cast<quint32>(value));
    }
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    // A sign without digits is not a number.
    if (i == text.size())
        return std::nullopt;
    // The negative range reaches one further: "-2147483648" converts, "2147483648" does not.
    const quint64 limit = negative ? 2147483648ull : 2147483647ull;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
        if (value > limit)
            return std::nullopt;
    }
    // The negation is done in 64 bits, as 2147483648 does not fit in a qint32.
    return negative ? static_cast<qint32>(-static_cast<qint64>(value)) : static_cast<qint32>(value);
}

std::optional<qint32> ParseIntegerText(const QString& text)
{
    // Every character that can make a number is ASCII; anything else fails.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Without this test the narrowing below could turn another character into a digit: U+0131
        // would become 0x31, which is "1".
        if (u > 127)
            return std::nullopt;
        bytes[i] = char(u);
    }
    return ParseIntegerText(QByteArrayView(bytes));
}

qint32 ParseRegistryCount(const QString& text)
{
    std::optional<qint32> value;
    // "0x1F" becomes "$1F" and gives 31, and "0xFFFFFFFF" gives -1, so the count can be negative.
    // A bare "0x" takes the other branch, fails there and gives 0.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        value = ParseIntegerText(QString(u'$') + text.sliced(2));
    else
        value = ParseIntegerText(text);
    return value.value_or(0);
}

} // namespace lumarc
