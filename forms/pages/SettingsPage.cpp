#include "forms/pages/SettingsPage.h"

namespace lumarc {

SettingsPage::SettingsPage(IMessageBoxes& messages, const QString& errorCaption, QWidget* parent)
    : QWidget(parent), m_bindings(this), m_messages(messages), m_errorCaption(errorCaption)
{
    connect(&m_bindings, &SettingBindings::Changed, this, &SettingsPage::Changed);
}

QList<QWidget*> SettingsPage::TabStops() const
{
    // The page's own focus chain, as its form set it. A control whose focus
    // goes to a part of its own (the edit of a spin box) stands for it.
    QList<QWidget*> stops;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w))
            continue;
        QWidget* stop = w;
        if (QWidget* owner = w->parentWidget(); owner && owner != this && owner->focusProxy() == w)
            stop = owner;
        if ((stop->focusPolicy() & Qt::TabFocus) && !stops.contains(stop))
            stops << stop;
    }
    return stops;
}

} // namespace lumarc
