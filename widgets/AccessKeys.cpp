#include "widgets/AccessKeys.h"

#include "platform/KeyTranslation.h"
#include "widgets/ExplorerButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QChildEvent>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShortcutEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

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

// The letters and digits of a US layout, by the scan code (set 1) of the key
// that carries them.
struct LatinRow {
    quint16 first;
    const char* letters;
};
constexpr LatinRow kUsLatinRows[] = {
    {0x02, "1234567890"},
    {0x10, "QWERTYUIOP"},
    {0x1E, "ASDFGHJKL"},
    {0x2C, "ZXCVBNM"},
};

QChar UsLatinOf(quint16 code)
{
    for (const LatinRow& row : kUsLatinRows) {
        const auto length = quint16(qstrlen(row.letters));
        if (code >= row.first && code < row.first + length)
            return QLatin1Char(row.letters[code - row.first]);
    }
    return {};
}

// Alt and the letter or digit of the pressed key: its own when it is one of
// A to Z or 0 to 9, else the one a US layout has on that key; empty when
// there is none.
QKeySequence LatinAccessKey(const QKeyEvent& event)
{
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return {};
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QKeySequence(Qt::ALT | Qt::Key(key));
    const QChar latin = UsLatinOf(ScanCodeFromKeyEvent(event));
    if (latin.isNull())
        return {};
    return QKeySequence(Qt::ALT | Qt::Key(latin.unicode()));
}

// A caption without the underline of its letter: every single "&" goes,
// "&&" (a drawn ampersand) stays.
QString WithoutUnderline(const QString& caption)
{
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && i + 1 < caption.size()) {
            if (caption.at(i + 1) == u'&')
                plain += caption.at(++i);
            continue;
        }
        plain += caption.at(i);
    }
    return plain;
}

// One control that shows a letter: its place in the tab order, its caption,
// whether it can take a press now (visible and enabled), and what a press
// does to it. A label without a buddy shows a letter but takes none.
struct Owner {
    QPointer<QObject> object; // the control, or the tab bar or menu bar of a tab or title
    int item = -1;            // the tab or title within it
    qsizetype place = 0;
    std::function<QString()> caption;
    std::function<void(const QString&)> setCaption;
    std::function<bool()> usable;
    std::function<void()> act = {}; // empty: takes no letter
    QString original = {};          // the caption as the program set it
    QString shown = {};             // the caption as shown

    QKeySequence Key() const { return QKeySequence::mnemonic(original); }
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

    QList<Owner> Take() { return std::move(m_owners); }

private:
    // The controls inside the area, each in its place in the tab order.
    void AddControls(QWidget* area)
    {
        QList<Owner> found;
        for (QWidget* widget : m_chain) {
            if (!Inside(area, widget))
                continue;
            const qsizetype place = m_place.value(widget);
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                found << Owner{button,
                               -1,
                               place,
                               [button] { return button->text(); },
                               [button](const QString& text) { button->setText(text); },
                               [button] { return Usable(button); },
                               [button] { PressButton(button); }};
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                QWidget* buddy = label->buddy();
                const bool linked = buddy && buddy != label;
                Owner owner{label,
                            -1,
                            linked ? m_place.value(buddy, place) : place,
                            [label] { return label->text(); },
                            [label](const QString& text) { label->setText(text); },
                            [label, buddy = QPointer<QWidget>(linked ? buddy : nullptr)] {
                                return Usable(label) && (!buddy || Usable(buddy));
                            }};
                if (linked)
                    owner.act = [buddy] { buddy->setFocus(Qt::ShortcutFocusReason); };
                found << owner;
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                const QWidget* target = GroupFocusTarget(m_chain, group);
                found << Owner{group,
                               -1,
                               target ? m_place.value(target) : place,
                               [group] { return group->title(); },
                               [group](const QString& text) { group->setTitle(text); },
                               [group] { return Usable(group); },
                               [group, chain = m_chain] {
                                   if (group->isCheckable())
                                       group->setChecked(!group->isChecked());
                                   if (QWidget* focus = GroupFocusTarget(chain, group))
                                       focus->setFocus(Qt::ShortcutFocusReason);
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
        for (int i = 0; i < tabs->count(); ++i)
            (into ? *into : m_owners) << Owner{tabs,
                                               i,
                                               place,
                                               [tabs, i] { return tabs->tabText(i); },
                                               [tabs, i](const QString& text) { tabs->setTabText(i, text); },
                                               [tabs, i] {
                                                   return Usable(tabs) && i < tabs->count() && tabs->isTabEnabled(i)
                                                       && tabs->isTabVisible(i);
                                               },
                                               [tabs, i] { tabs->setCurrentIndex(i); }};
    }

    void AddTitles(QMenuBar* bar, qsizetype place, QList<Owner>* into = nullptr)
    {
        const QList<QAction*> titles = bar->actions();
        for (int i = 0; i < titles.size(); ++i) {
            QAction* title = titles.at(i);
            if (!title->isSeparator())
                (into ? *into : m_owners)
                    << Owner{bar,
                             i,
                             place,
                             [title] { return title->text(); },
                             [title](const QString& text) { title->setText(text); },
                             [bar, title] { return Usable(bar) && title->isVisible() && title->isEnabled(); },
                             [bar, title] { DropMenu(bar, title); }};
        }
    }

    // The control a group box's letter gives the focus to: its checked radio
    // button, or else its first control that takes the focus by Tab.
    static QWidget* GroupFocusTarget(const QList<QWidget*>& chain, const QGroupBox* group)
    {
        QWidget* first = nullptr;
        for (QWidget* widget : chain) {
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

struct AccessKeys::OwnerList {
    QList<Owner> owners;
};

AccessKeys::AccessKeys(QWidget* window, QList<QWidget*> areas)
    : QObject(window), m_window(window), m_owners(std::make_unique<OwnerList>())
{
    for (QWidget* area : areas)
        m_areas << area;
    Watch(window);
    Schedule(true);
}

AccessKeys::~AccessKeys() = default;

void AccessKeys::Watch(QObject* object)
{
    // The filter goes on every widget of the window, and on those added
    // later, as the press is delivered to the widget that has the focus or
    // the letter. Windows of the window's own (a dialog, a menu) have their
    // own letters; the objects a style or a control keeps for itself
    // (animations, layouts) have none.
    if (!object->isWidgetType() || (object != m_window && static_cast<QWidget*>(object)->isWindow()))
        return;
    object->installEventFilter(this);
    m_watched.insert(static_cast<QWidget*>(object));
    for (QObject* child : object->children())
        Watch(child);
}

void AccessKeys::Recompute() { Schedule(true); }

void AccessKeys::Schedule(bool rebuild)
{
    m_stale = m_stale || rebuild;
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, this, [this] {
        m_updatePending = false;
        if (m_stale)
            Rebuild();
        ShowHonestUnderlines();
    });
}

void AccessKeys::Rebuild()
{
    // An owner that was in the list before keeps the caption the program
    // gave it while it still shows what was set here; the captions are not
    // put back and taken away again, which would only repaint them.
    QList<Owner> before = std::move(m_owners->owners);
    Owners owners(m_window);
    if (m_areas.isEmpty()) {
        owners.AddArea(m_window);
    } else {
        for (QWidget* area : m_areas)
            if (area)
                owners.AddArea(area);
    }
    m_owners->owners = owners.Take();
    for (Owner& owner : m_owners->owners) {
        owner.original = owner.shown = owner.caption();
        const auto known = std::find_if(before.cbegin(), before.cend(), [&owner](const Owner& old) {
            return old.object == owner.object && old.item == owner.item && old.shown == owner.shown;
        });
        if (known != before.cend())
            owner.original = known->original;
    }
    // A page of its own on show changes the owners.
    for (QTabWidget* pages : m_window->findChildren<QTabWidget*>())
        connect(pages, &QTabWidget::currentChanged, this, &AccessKeys::Recompute, Qt::UniqueConnection);
    // The widgets that count for the list: those of the window itself.
    m_watched.clear();
    for (QWidget* widget : m_window->findChildren<QWidget*>())
        if (widget->window() == m_window)
            m_watched.insert(widget);
    m_stale = false;
    ++m_rebuilds;
}

void AccessKeys::ShowHonestUnderlines()
{
    // A letter is underlined only on the control that a press of it acts
    // on: the first usable owner in the order. A later owner of the same
    // letter, a label that passes its letter to nobody, and a hidden or
    // disabled owner of a letter that another takes, show their caption
    // without the underline.
    QList<QKeySequence> taken;
    for (Owner& owner : m_owners->owners) {
        if (!owner.object)
            continue;
        const QString now = owner.caption();
        if (now != owner.shown) // the program changed the caption
            owner.original = now;
        if (owner.act && owner.usable() && !owner.Key().isEmpty())
            taken << owner.Key();
    }
    QList<QKeySequence> used;
    for (Owner& owner : m_owners->owners) {
        if (!owner.object)
            continue;
        const QKeySequence key = owner.Key();
        bool underlined = true;
        if (!key.isEmpty()) {
            if (!owner.usable()) {
                underlined = !taken.contains(key);
            } else if (!owner.act) {
                underlined = false;
            } else {
                underlined = !used.contains(key);
                used << key;
            }
        }
        const QString now = owner.caption();
        owner.shown = underlined ? owner.original : WithoutUnderline(owner.original);
        if (now != owner.shown) {
            // What the caption's change sends back (an action changed, a
            // style's animation come and gone) is this object's own doing.
            const QScopedValueRollback<bool> own(m_settingCaptions, true);
            owner.setCaption(owner.shown);
        }
    }
    ++m_passes;
}

bool AccessKeys::Press(const QKeySequence& key)
{
    if (m_stale) {
        Rebuild();
        ShowHonestUnderlines();
    }
    for (const Owner& owner : m_owners->owners) {
        if (owner.object && owner.act && owner.usable() && owner.Key() == key) {
            owner.act();
            return true;
        }
    }
    return false;
}

bool AccessKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (!child->isWidgetType() || static_cast<QWidget*>(child)->isWindow())
            return false;
        Watch(child);
        if (!m_settingCaptions)
            Schedule(true);
        return false;
    }
    case QEvent::ChildRemoved:
        // The child may be half destroyed: only whether it was one of the
        // window's widgets is asked.
        if (m_watched.remove(static_cast<QChildEvent*>(event)->child()) && !m_settingCaptions)
            Schedule(true);
        return false;
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
        if (!m_settingCaptions)
            Schedule(true);
        return false;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::EnabledChange:
    case QEvent::ActionChanged:
        if (!m_settingCaptions)
            Schedule(false); // who takes a letter may change, not the list
        return false;
    case QEvent::Shortcut:
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_window)
        return false; // a menu or another window of the window's own
    if (event->type() == QEvent::Shortcut) {
        // Qt delivers one shortcut event per press, to one of the letter's
        // owners in turn; whichever it picked, the press goes to the owner
        // the order names. Qt has matched the key to the letter, also on a
        // layout whose letters are not Latin when another layout in use has
        // Latin letters.
        const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
        return IsAccessKey(key) && Press(key);
    }
    // A key press with Alt that no shortcut took: a letter whose underline
    // is not shown yet, or a key of a layout without Latin letters (Russian
    // alone, say) or a digit that the layout puts on a shifted level
    // (French), whose letter is the one a US layout has on the same key, as
    // printed beside the layout's own on most such keyboards.
    const QKeySequence key = LatinAccessKey(*static_cast<QKeyEvent*>(event));
    return !key.isEmpty() && Press(key);
}

} // namespace lumarc
