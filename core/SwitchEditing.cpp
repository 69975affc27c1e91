#include "core/SwitchEditing.h"

#include "core/Switches.h"
#include "core/TextRules.h"

#include <algorithm>

namespace lumarc {

namespace {

// The pairs of switches of which the emulator takes only one.
constexpr std::pair<char16_t, char16_t> kExclusivePairs[] = {
    {u'h', u'l'}, // Force HiROM, Force LoROM
    {u't', u'u'}, // Force NTSC, Force PAL
};

constexpr qsizetype kGammaSwitchLength = 4; // "-g 3"

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

QChar UpperLetter(QChar c) { return (c >= u'a' && c <= u'z') ? QChar(char16_t(c.unicode() - u'a' + u'A')) : c; }

bool IsGammaSwitchAt(const QString& s, qsizetype at)
{
    return s[at] == u'-' && (s[at + 1] == u'g' || s[at + 1] == u'G') && s[at + 2] == u' ' && IsDigit(s[at + 3]);
}

// The text as RemoveSwitch would leave it, applied to the first occurrence
// again and again until there is none, in one pass: the text is copied
// character by character, and a switch is taken out as soon as the blank
// behind it is copied. Everything copied before it holds no occurrence, so
// this is the first one; taking it out can only make a new one end at the
// blank it leaves, which is looked at next. `matches` tells whether the
// `length` characters at `at` are the switch (any case); at the end of the
// text the switch needs no blank behind it.
template <typename Matches> QString RemoveEveryOccurrence(const QString& text, qsizetype length, const Matches& matches)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        out.append(c);
        while (c == u' ' && out.size() > length && matches(out, out.size() - 1 - length)) {
            out.chop(length + 1);
            // The blank behind stays only to keep the words apart.
            if (out.isEmpty() || out.back().unicode() <= 32)
                break;
            out.append(u' ');
        }
    }
    // Each removal trims the text, which can leave a switch at its end.
    for (;;) {
        while (!out.isEmpty() && out.back().unicode() <= 32)
            out.chop(1);
        if (out.size() < length || !matches(out, out.size() - length))
            break;
        out.chop(length);
    }
    return TrimText(out);
}

} // namespace

QString SwitchOf(QStringView letters) { return u'-' + letters.toString(); }

bool SwitchOn(const QString& text, QStringView letters) { return SwitchPresent(text, SwitchOf(letters)); }

QString ExcludedSwitch(QStringView letters)
{
    if (letters.size() != 1)
        return QString();
    const char16_t letter = letters.front().toLower().unicode();
    for (const auto& [first, second] : kExclusivePairs) {
        if (letter == first)
            return QString(QChar(second));
        if (letter == second)
            return QString(QChar(first));
    }
    return QString();
}

QString RemoveEverySwitch(const QString& text, const QString& aSwitch)
{
    if (aSwitch.isEmpty() || !SwitchPresent(text, aSwitch))
        return text;
    const QString upper = UpperText(aSwitch);
    return RemoveEveryOccurrence(text, aSwitch.size(), [&upper](const QString& s, qsizetype at) {
        for (qsizetype i = 0; i < upper.size(); ++i)
            if (UpperLetter(s[at + i]) != upper[i])
                return false;
        return true;
    });
}

QString TickSwitch(const QString& text, QStringView letters, bool on)
{
    if (letters.isEmpty())
        return text;
    const QString aSwitch = SwitchOf(letters);
    if (!on)
        return RemoveEverySwitch(text, aSwitch);
    if (SwitchPresent(text, aSwitch))
        return text;
    QString result = AddSwitch(text, aSwitch);
    const QString excluded = ExcludedSwitch(letters);
    if (!excluded.isEmpty())
        result = RemoveEverySwitch(result, SwitchOf(excluded));
    return result;
}

std::optional<GammaSwitch> FindGammaSwitch(const QString& text)
{
    const qsizetype size = text.size();
    for (qsizetype at = 0; at + kGammaSwitchLength <= size; ++at) {
        if (!IsGammaSwitchAt(text, at))
            continue;
        if (at + kGammaSwitchLength < size && text[at + kGammaSwitchLength] != u' ')
            continue;
        return GammaSwitch{at, text[at + 3].unicode() - u'0'};
    }
    return std::nullopt;
}

int GammaOfText(const QString& text)
{
    const std::optional<GammaSwitch> gamma = FindGammaSwitch(text);
    return gamma ? gamma->value : 0;
}

QString SetGamma(const QString& text, int value)
{
    value = std::clamp(value, 0, 9);
    if (value == 0) {
        if (!FindGammaSwitch(text))
            return text;
        return RemoveEveryOccurrence(text, kGammaSwitchLength, IsGammaSwitchAt);
    }
    const QChar digit(char16_t(u'0' + value));
    if (const std::optional<GammaSwitch> gamma = FindGammaSwitch(text)) {
        QString result = text;
        result[gamma->at + 3] = digit;
        return result;
    }
    return AddSwitch(text, QStringLiteral("-g ") + digit);
}

} // namespace lumarc
