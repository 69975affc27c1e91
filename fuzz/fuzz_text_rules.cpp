// The small text rules on arbitrary bytes:
//  - the integer rule agrees with a plain reference reading;
//  - splitting and joining comma lists is stable;
//  - the switch sync never changes the text: adding a present switch and
//    removing an absent one give the text back unchanged, and setting a box
//    or the gamma box to what the text already says changes nothing (one
//    switch per input);
//  - a click leaves the text as its box shows it, and clearing a box takes
//    out what RemoveSwitch over and over would;
//  - a game without choices runs with the line for all games as it is, and
//    a game's choices are all in the line composed for it;
//  - a game's record and a ROM identity read back as they were written.
#include "core/EmulatorSettings.h"
#include "core/GameSwitches.h"
#include "core/RomIdentity.h"
#include "core/SwitchComposition.h"
#include "core/SwitchEditing.h"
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

// RemoveSwitch applied until the switch is gone, the slow and obvious way.
QString ReferenceRemoveEvery(QString text, const QString& aSwitch)
{
    while (lumarc::SwitchPresent(text, aSwitch))
        text = lumarc::RemoveSwitch(text, aSwitch);
    return text;
}

// Every gamma switch taken out by RemoveSwitch, one after the other.
QString ReferenceRemoveGamma(QString text)
{
    while (const std::optional<lumarc::GammaSwitch> gamma = lumarc::FindGammaSwitch(text))
        text = lumarc::RemoveSwitch(text, text.mid(gamma->at, 4));
    return text;
}

// A game's choices made from the first bytes of the input: two bits per
// switch (as for all games, on, off) and a gamma.
lumarc::GameSwitchChoices ChoicesOf(const uint8_t* data, size_t size)
{
    lumarc::GameSwitchChoices choices;
    if (size < 4)
        return choices;
    const quint32 bits = quint32(data[0]) | quint32(data[1]) << 8 | quint32(data[2]) << 16;
    const auto table = lumarc::EmulatorSwitchTable();
    for (std::size_t n = 0; n < table.size() && n < 12; ++n) {
        const quint32 choice = (bits >> (2 * n)) & 3;
        if (choice == 1 || choice == 2)
            choices.switches.insert(QLatin1String(table[n].letters),
                                    choice == 1 ? lumarc::SwitchChoice::On : lumarc::SwitchChoice::Off);
    }
    if (data[3] % 8 <= lumarc::kGammaMax)
        choices.gamma = data[3] % 8;
    return choices;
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
    const lumarc::EmulatorSwitch& picked = switches[(size + (size > 0 ? data[size - 1] : 0)) % switches.size()];
    const QString aSwitch = lumarc::SwitchText(picked);
    if (lumarc::SwitchPresent(text, aSwitch)) {
        Check(lumarc::AddSwitch(text, aSwitch) == text);
        const QString removed = lumarc::RemoveSwitch(text, aSwitch);
        Check(removed.size() < text.size());
    } else {
        Check(lumarc::RemoveSwitch(text, aSwitch) == text);
        Check(lumarc::SwitchPresent(lumarc::AddSwitch(text, aSwitch), aSwitch));
    }

    // The Switches page on the same text and switch.
    const QString letters = QLatin1String(picked.letters);
    const bool on = lumarc::SwitchOn(text, letters);
    Check(lumarc::TickSwitch(text, letters, on) == text);
    const QString cleared = lumarc::TickSwitch(text, letters, false);
    Check(cleared == ReferenceRemoveEvery(text, aSwitch));
    Check(!lumarc::SwitchOn(cleared, letters));
    const QString ticked = lumarc::TickSwitch(text, letters, true);
    Check(lumarc::SwitchOn(ticked, letters));
    if (const QString excluded = lumarc::ExcludedSwitch(letters); !on && !excluded.isEmpty())
        Check(!lumarc::SwitchOn(ticked, excluded));

    const std::optional<lumarc::GammaSwitch> gamma = lumarc::FindGammaSwitch(text);
    if (!gamma || gamma->value != 0)
        Check(lumarc::SetGamma(text, lumarc::GammaOfText(text)) == text);
    const int value = int(size % 10);
    Check(lumarc::GammaOfText(lumarc::SetGamma(text, value)) == value);
    Check(lumarc::SetGamma(text, 0) == ReferenceRemoveGamma(text));

    // The line for one game.
    Check(lumarc::ComposeCommandLine(text, {}) == text);
    const lumarc::GameSwitchChoices choices = ChoicesOf(data, size);
    const QString line = lumarc::ComposeCommandLine(text, choices);
    for (auto it = choices.switches.cbegin(); it != choices.switches.cend(); ++it) {
        const bool wanted = it.value() == lumarc::SwitchChoice::On;
        Check(lumarc::SwitchOn(line, it.key()) == wanted);
        const QString excluded = lumarc::ExcludedSwitch(it.key());
        if (wanted && !excluded.isEmpty() && choices.Choice(excluded) != lumarc::SwitchChoice::On)
            Check(!lumarc::SwitchOn(line, excluded));
    }
    if (choices.gamma)
        Check(lumarc::GammaOfText(line) == *choices.gamma && (*choices.gamma > 0 || !lumarc::FindGammaSwitch(line)));

    // What is stored reads back as it was.
    const lumarc::GameSwitchRecord record = lumarc::ParseGameSwitchRecord(text);
    Check(lumarc::ParseGameSwitchRecord(lumarc::FormatGameSwitchRecord(record)) == record);
    if (const std::optional<lumarc::RomIdentity> identity = lumarc::RomIdentity::FromText(text)) {
        Check(identity->Text().compare(text, Qt::CaseInsensitive) == 0);
        Check(lumarc::RomIdentity::FromText(identity->Text()) == identity);
    }
    return 0;
}
