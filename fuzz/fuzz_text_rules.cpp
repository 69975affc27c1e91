// The small text rules on arbitrary bytes:
//  - the integer rule agrees with a plain reference reading;
//  - splitting and joining comma lists is stable;
//  - the switch sync never changes the text: adding a present switch and
//    removing an absent one give the text back unchanged (one switch per
//    input).
#include "core/EmulatorSettings.h"
#include "core/Switches.h"
#include "core/TextRules.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The integer rule, written out the slow and obvious way.
std::optional<qint32> ReferenceInteger(const QByteArray& text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (text[0] == '$') {
        if (text.size() == 1)
            return std::nullopt;
        quint64 value = 0;
        for (qsizetype i = 1; i < text.size(); ++i) {
            const int d = HexDigit(text[i]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + quint64(d);
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        return qint32(quint32(value));
    }
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return qint32(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    Check(lumarc::ParseIntegerText(QByteArrayView(bytes)) == ReferenceInteger(bytes));

    const QList<QByteArray> items = lumarc::SplitCommaList(bytes);
    const QByteArray joined = lumarc::JoinCommaList(items);
    // A list of one empty item joins to the empty text, which is no item.
    if (!(items.size() == 1 && items[0].isEmpty()))
        Check(lumarc::SplitCommaList(joined) == items);
    Check(lumarc::JoinCommaList(lumarc::SplitCommaList(joined)) == joined);

    // One of the switches per input, picked by its length and last byte:
    // each switch call copies the whole text, and over many inputs every
    // switch has its turn.
    const QString text = QString::fromLatin1(bytes);
    const auto switches = lumarc::EmulatorSwitchTable();
    const QString aSwitch = lumarc::SwitchText(switches[(size + (size > 0 ? data[size - 1] : 0)) % switches.size()]);
    if (lumarc::SwitchPresent(text, aSwitch)) {
        Check(lumarc::AddSwitch(text, aSwitch) == text);
        const QString removed = lumarc::RemoveSwitch(text, aSwitch);
        Check(removed.size() < text.size());
    } else {
        Check(lumarc::RemoveSwitch(text, aSwitch) == text);
        Check(lumarc::SwitchPresent(lumarc::AddSwitch(text, aSwitch), aSwitch));
    }
    return 0;
}
