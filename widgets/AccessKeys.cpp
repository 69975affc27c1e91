#include "widgets/AccessKeys.h"

#include "core/ScanCodes.h"
#include "platform/KeyTranslation.h"
#include "widgets/ExplorerButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QShortcutEvent>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <functional>

namespace lumarc {

namespace {

bool Usable(const QWidget* widget) { return widget && widget->isVisible() && widget->isEnabled(); }

bool Inside(const QWidget* area, const QWidget* widget) { return widget == area || area->isAncestorOf(widget); }

// The window's widgets in its tab order.
QList<QWidget*> TabOrder(QWidget* window)
{
    QList<QWidget*> chain;
    const qsizetype most = window->findChildren<QWidget*>().size() + 1;
    QWidget* widget = window;
    do {
        chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget && widget != window && chain.size() <= most);
    return chain;
}

bool IsAccessKey(const QKeySequence& key) { return key.count() == 1 && key[0].keyboardModifiers() == Qt::AltModifier; }

// Alt and the letter or digit that a US layout has on the pressed key, for a
// key whose own letter is not one of A to Z or 0 to 9; empty for others.
QKeySequence LatinAccessKey(const QKeyEvent& event)
{
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return {};
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return {};
    const quint16 code = ScanCodeFromKeyEvent(event);
    const char* name = code < ScanCodeNames.size() ? ScanCodeNames[code] : nullptr;
    if (!name || !name[0] || name[1])
        return {};
    const QChar latin = QLatin1Char(name[0]);
    if (!((latin >= u'A' && latin <= u'Z') || (latin >= u'0' && latin <= u'9')))
        return {};
    return QKeySequence(Qt::ALT | Qt::Key(latin.unicode()));
}

// One owner of an access key: its place in the tab order and what a press
// does to it.
struct Owner {
    QKeySequence key;
    qsizetype place = 0;
    std::function<void()> act;
};

class Owners {
public:
    explicit Owners(QWidget* window) : m_chain(TabOrder(window))
    {
        for (qsizetype i = 0; i < m_chain.size(); ++i)
            m_place.insert(m_chain.at(i), i);
    }

    void AddArea(QWidget* area)
    {
        if (!Usable(area))
            return;
        if (auto* pages = qobject_cast<QTabWidget*>(area)) {
            AddTabs(pages->tabBar(), m_place.value(pages->tabBar()));
            if (QWidget* page = pages->currentWidget())
                AddControls(page);
        } else if (auto* bar = qobject_cast<QMenuBar*>(area)) {
            AddTitles(bar, m_place.value(bar));
        } else {
            AddControls(area);
        }
    }

    const QList<Owner>& List() const { return m_owners; }

private:
    // The controls inside the area, each in its place in the tab order.
    void AddControls(QWidget* area)
    {
        QList<Owner> found;
        for (QWidget* widget : m_chain) {
            if (!Inside(area, widget) || !Usable(widget))
                continue;
            const qsizetype place = m_place.value(widget);
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                found << Owner{QKeySequence::mnemonic(button->text()), place, [button] { PressButton(button); }};
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                QWidget* buddy = label->buddy();
                if (buddy && buddy != label && Usable(buddy))
                    found << Owner{QKeySequence::mnemonic(label->text()), m_place.value(buddy, place),
                                   [buddy] { buddy->setFocus(Qt::ShortcutFocusReason); }};
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                QWidget* target = GroupFocusTarget(group);
                found << Owner{QKeySequence::mnemonic(group->title()), target ? m_place.value(target) : place,
                               [group, target] {
                                   if (group->isCheckable())
                                       group->setChecked(!group->isChecked());
                                   if (target)
                                       target->setFocus(Qt::ShortcutFocusReason);
                               }};
            } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
                AddTabs(tabs, place, &found);
            } else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
                AddTitles(bar, place, &found);
            }
        }
        std::stable_sort(found.begin(), found.end(), [](const Owner& a, const Owner& b) { return a.place < b.place; });
        m_owners << found;
    }

    void AddTabs(QTabBar* tabs, qsizetype place, QList<Owner>* into = nullptr)
    {
        if (!Usable(tabs))
            return;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabEnabled(i) && tabs->isTabVisible(i))
                (into ? *into : m_owners)
                    << Owner{QKeySequence::mnemonic(tabs->tabText(i)), place, [tabs, i] { tabs->setCurrentIndex(i); }};
    }

    void AddTitles(QMenuBar* bar, qsizetype place, QList<Owner>* into = nullptr)
    {
        if (!Usable(bar))
            return;
        for (QAction* title : bar->actions())
            if (title->isVisible() && title->isEnabled() && !title->isSeparator())
                (into ? *into : m_owners)
                    << Owner{QKeySequence::mnemonic(title->text()), place, [bar, title] { DropMenu(bar, title); }};
    }

    // The control a group box's letter gives the focus to: its checked radio
    // button, or else its first control that takes the focus by Tab.
    QWidget* GroupFocusTarget(const QGroupBox* group) const
    {
        QWidget* first = nullptr;
        for (QWidget* widget : m_chain) {
            if (widget == group || !group->isAncestorOf(widget) || !Usable(widget)
                || (widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
                continue;
            if (auto* radio = qobject_cast<QRadioButton*>(widget); radio && radio->isChecked())
                return radio;
            if (!first)
                first = widget;
        }
        return first;
    }

    static void PressButton(QAbstractButton* button)
    {
        if (auto* explorer = qobject_cast<ExplorerButton*>(button); explorer && explorer->dropDownMenu()) {
            explorer->DropDown();
            return;
        }
        if ((button->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            button->setFocus(Qt::ShortcutFocusReason);
        button->click();
    }

    static void DropMenu(QMenuBar* bar, QAction* title)
    {
        bar->setActiveAction(title);
        // As with the mouse, the menu opens; as with the keyboard, its first
        // item is marked, so the arrow keys go on from there.
        if (QMenu* menu = title->menu()) {
            const QList<QAction*> items = menu->actions();
            const auto first = std::find_if(items.begin(), items.end(), [](const QAction* item) {
                return item->isVisible() && item->isEnabled() && !item->isSeparator();
            });
            if (first != items.end())
                menu->setActiveAction(*first);
        }
    }

    QList<QWidget*> m_chain;
    QHash<const QWidget*, qsizetype> m_place;
    QList<Owner> m_owners;
};

} // namespace

AccessKeys::AccessKeys(QWidget* window, QList<QWidget*> areas) : QObject(window), m_window(window)
{
    for (QWidget* area : areas)
        m_areas << area;
    qApp->installEventFilter(this);
}

bool AccessKeys::Press(const QKeySequence& key)
{
    Owners owners(m_window);
    if (m_areas.isEmpty()) {
        owners.AddArea(m_window);
    } else {
        for (QWidget* area : m_areas)
            if (area)
                owners.AddArea(area);
    }
    for (const Owner& owner : owners.List()) {
        if (owner.key == key) {
            owner.act();
            return true;
        }
    }
    return false;
}

bool AccessKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Shortcut && event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    if (event->type() == QEvent::Shortcut) {
        // Qt delivers one shortcut event per press, to one of the letter's
        // owners in turn; whichever it picked, the press goes to the owner
        // the order names. Qt has matched the key to the letter, also on a
        // layout whose letters are not Latin when another layout in use has
        // Latin letters.
        const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
        return IsAccessKey(key) && Press(key);
    }
    // A key press with Alt that no shortcut took. On a layout without Latin
    // letters (Russian alone, say) or for a digit that the layout puts on a
    // shifted level (French), the letter is the one a US layout has on the
    // same key, as printed beside the layout's own on most such keyboards.
    const QKeySequence key = LatinAccessKey(*static_cast<QKeyEvent*>(event));
    return !key.isEmpty() && Press(key);
}

} // namespace lumarc
