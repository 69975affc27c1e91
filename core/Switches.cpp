#include "core/Switches.h"

#include "core/TextRules.h"

namespace lumarc {

QString SwitchText(const EmulatorSwitch& aSwitch) { return u'-' + QLatin1String(aSwitch.letters); }

qsizetype SwitchPosition(const QString& text, const QString& aSwitch)
{
    // The added blank lets a switch match at the very end, and keeps "-c" from matching "-cc".
    const QString haystack = UpperText(text + u' ');
    const QString needle = UpperText(aSwitch + u' ');
    return haystack.indexOf(needle) + 1;
}

QString AddSwitch(const QString& text, const QString& aSwitch)
{
    if (SwitchPresent(text, aSwitch))
        return text;
    return TrimText(text + u' ' + aSwitch);
}

QString RemoveSwitch(const QString& text, const QString& aSwitch)
{
    const qsizetype position = SwitchPosition(text, aSwitch);
    if (position == 0)
        return text;
    // The blank behind the switch goes with it when a blank (or the start
    // of the text) stands in front, so that "-c -d -h" without "-d" is
    // "-c -h"; behind other text it stays and keeps the words apart ("x-d -h"
    // without "-d" is "x -h").
    const qsizetype at = position - 1;
    QString rest = text;
    rest.remove(at, aSwitch.size());
    if (at < rest.size() && rest[at] == u' ' && (at == 0 || rest[at - 1].unicode() <= 32))
        rest.remove(at, 1);
    return TrimText(rest);
}

} // namespace lumarc
