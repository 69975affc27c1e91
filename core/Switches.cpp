#include "core/Switches.h"

#include "core/TextRules.h"

namespace lumarc {

QString SwitchText(const EmulatorSwitch& aSwitch) { return u'-' + QLatin1String(aSwitch.letters); }

qsizetype SwitchPosition(const QString& text, const QString& aSwitch)
{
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
    QString rest = text;
    rest.remove(position - 1, aSwitch.size());
    return TrimText(rest);
}

} // namespace lumarc
