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
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPair>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSet>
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

// A caption with the underline on the character at `at` of its plain text
// (the caption as drawn, "&&" shown as "&").
QString WithUnderlineAt(const QString& plain, qsizetype at)
{
    QString caption;
    caption.reserve(plain.size() + 4);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (i == at)
            caption += u'&';
        if (plain.at(i) == u'&')
            caption += u'&';
        caption += plain.at(i);
    }
    return caption;
}

// The key of a letter or digit of a caption, as an access key: Alt and the
// upper-case letter; empty for any other character.
QKeySequence KeyOf(QChar c)
{
    const QChar upper = c.toUpper();
    if ((upper >= u'A' && upper <= u'Z') || (upper >= u'0' && upper <= u'9'))
        return QKeySequence(Qt::ALT | Qt::Key(upper.unicode()));
    return {};
}

// The letters a control could be given, best first: the first letters of
// the words of its caption, then its other letters and digits, each once,
// with where it stands in the plain caption.
struct Candidate {
    QKeySequence key;
    qsizetype at = -1;
};
QList<Candidate> CandidatesOf(const QString& plain)
{
    QList<Candidate> found;
    QList<QKeySequence> seen;
    for (const bool initials : {true, false}) {
        for (qsizetype i = 0; i < plain.size(); ++i) {
            const QKeySequence key = KeyOf(plain.at(i));
            const bool initial = i == 0 || !plain.at(i - 1).isLetterOrNumber();
            if (key.isEmpty() || seen.contains(key) || (initials && !initial))
                continue;
            seen << key;
            found << Candidate{key, i};
        }
    }
    return found;
}

// One control that shows a letter or may be given one: its place in the
// tab order, its caption, whether it can take a press now (visible and
// enabled), whether it takes part at all (not hidden by the program), and
// what a press does to it. A label without a control to go to takes none.
struct Owner {
    QPointer<QObject> object; // the control, or the tab bar or menu bar of a tab or title
    int item = -1;            // the tab or title within it
    qsizetype place = 0;
    std::function<QString()> caption;
    std::function<void(const QString&)> setCaption;
    std::function<bool()> usable;
    std::function<bool()> present = [] { return true; };
    std::function<void()> act = {}; // empty: takes no letter
    bool chooses = false;           // given a letter when its caption marks none
    bool onPage = false;
    QString name = {};
    QString original = {}; // the caption as the program set it
    QString shown = {};    // the caption as shown
    QKeySequence key = {}; // the letter it has
    qsizetype at = -1;     // where that letter stands in the plain caption

    QKeySequence Designed() const { return QKeySequence::mnemonic(original); }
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
                m_pages << page;
        } else if (auto* bar = qobject_cast<QMenuBar*>(area)) {
            AddTitles(bar, m_place.value(bar));
        } else {
            AddControls(area, false);
        }
    }

    // The owners of the areas, then those of the pages on show; a control
    // that two areas hold is the first one's.
    QList<Owner> Take()
    {
        for (QWidget* page : std::as_const(m_pages))
            AddControls(page, true);
        QList<Owner> owners;
        QSet<QPair<const QObject*, int>> seen;
        for (Owner& owner : m_owners) {
            if (!seen.contains({owner.object.data(), owner.item})) {
                seen.insert({owner.object.data(), owner.item});
                owners << std::move(owner);
            }
        }
        return owners;
    }

private:
    // The controls inside the area, each in its place in the tab order.
    void AddControls(QWidget* area, bool page)
    {
        QList<Owner> found;
        const QWidget* window = area->window();
        const auto present = [window](QWidget* widget) {
            return [widget = QPointer<QWidget>(widget), window] { return widget && widget->isVisibleTo(window); };
        };
        for (QWidget* widget : m_chain) {
            if (!Inside(area, widget) || AccessKeys::IsData(widget))
                continue;
            const qsizetype place = m_place.value(widget);
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                Owner owner{button,
                            -1,
                            place,
                            [button] { return button->text(); },
                            [button](const QString& text) { button->setText(text); },
                            [button] { return Usable(button); },
                            present(button),
                            [button] { PressButton(button); }};
                // A radio button in a group box with a letter is reached
                // through the group.
                const auto* group = qobject_cast<QGroupBox*>(button->parentWidget());
                owner.chooses = page
                    && !(qobject_cast<QRadioButton*>(button) && group
                         && !QKeySequence::mnemonic(group->title()).isEmpty());
                found << owner;
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                QWidget* buddy = label->buddy();
                if ((!buddy || buddy == label) && !QKeySequence::mnemonic(label->text()).isEmpty()) {
                    // A label that marks a letter names the control it
                    // stands before: it becomes that control's label, for
                    // Qt and for screen readers too.
                    buddy = NextControl(label);
                    if (buddy)
                        label->setBuddy(buddy);
                }
                Owner owner{
                    label,
                    -1,
                    buddy ? m_place.value(buddy, place) : place,
                    [label] { return label->text(); },
                    [label](const QString& text) { label->setText(text); },
                    [label, buddy = QPointer<QWidget>(buddy)] { return Usable(label) && buddy && Usable(buddy); },
                    present(label)};
                if (buddy)
                    owner.act = [buddy] { buddy->setFocus(Qt::ShortcutFocusReason); };
                // Only a label that names a control is given a letter:
                // pictures and texts are labels too.
                owner.chooses = page && buddy && buddy != label;
                found << owner;
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                const QWidget* target = GroupFocusTarget(m_chain, group);
                found << Owner{group,
                               -1,
                               target ? m_place.value(target) : place,
                               [group] { return group->title(); },
                               [group](const QString& text) { group->setTitle(text); },
                               [group] { return Usable(group); },
                               present(group),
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
        for (Owner& owner : found) {
            owner.onPage = page;
            if (owner.object && owner.item < 0)
                owner.name = owner.object->objectName();
        }
        m_owners << found;
    }

    void AddTabs(QTabBar* tabs, qsizetype place, QList<Owner>* into = nullptr)
    {
        for (int i = 0; i < tabs->count(); ++i) {
            Owner owner{tabs,
                        i,
                        place,
                        [tabs, i] { return tabs->tabText(i); },
                        [tabs, i](const QString& text) { tabs->setTabText(i, text); },
                        [tabs, i] {
                            return Usable(tabs) && i < tabs->count() && tabs->isTabEnabled(i) && tabs->isTabVisible(i);
                        },
                        [tabs, i] { return i < tabs->count() && tabs->isTabVisible(i); },
                        [tabs, i] { tabs->setCurrentIndex(i); }};
            owner.name = WithoutUnderline(tabs->tabText(i));
            (into ? *into : m_owners) << owner;
        }
    }

    void AddTitles(QMenuBar* bar, qsizetype place, QList<Owner>* into = nullptr)
    {
        const QList<QAction*> titles = bar->actions();
        for (int i = 0; i < titles.size(); ++i) {
            QAction* title = titles.at(i);
            if (title->isSeparator())
                continue;
            Owner owner{bar,
                        i,
                        place,
                        [title] { return title->text(); },
                        [title](const QString& text) { title->setText(text); },
                        [bar, title] { return Usable(bar) && title->isVisible() && title->isEnabled(); },
                        [title] { return title->isVisible(); },
                        [bar, title] { DropMenu(bar, title); }};
            owner.name = WithoutUnderline(title->text());
            (into ? *into : m_owners) << owner;
        }
    }

    // The control a label without a buddy stands before: the first control
    // that takes the focus by Tab in the layout items after the label's own,
    // in the tab order; none when a label or group box comes first.
    QWidget* NextControl(const QLabel* label) const
    {
        QLayout* holder = nullptr;
        int index = -1;
        if (label->parentWidget() && label->parentWidget()->layout())
            FindInLayout(label->parentWidget()->layout(), label, holder, index);
        for (int i = index + 1; holder && i < holder->count(); ++i) {
            QList<QWidget*> widgets;
            WidgetsOf(holder->itemAt(i), widgets);
            if (std::any_of(widgets.cbegin(), widgets.cend(), [](const QWidget* w) {
                    return qobject_cast<const QLabel*>(w) || qobject_cast<const QGroupBox*>(w);
                }))
                return nullptr; // another label's or group's control
            QWidget* first = nullptr;
            for (QWidget* widget : widgets)
                if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isVisibleTo(label->window())
                    && (!first || m_place.value(widget) < m_place.value(first)))
                    first = widget;
            if (first)
                return first;
        }
        return nullptr;
    }

    static bool FindInLayout(QLayout* layout, const QWidget* widget, QLayout*& holder, int& index)
    {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->widget() == widget) {
                holder = layout;
                index = i;
                return true;
            }
            if (item->layout() && FindInLayout(item->layout(), widget, holder, index))
                return true;
        }
        return false;
    }

    // The widget of a layout item and all widgets inside it.
    static void WidgetsOf(QLayoutItem* item, QList<QWidget*>& widgets)
    {
        if (QWidget* widget = item->widget()) {
            widgets << widget;
            widgets << widget->findChildren<QWidget*>();
        } else if (QLayout* layout = item->layout()) {
            for (int i = 0; i < layout->count(); ++i)
                WidgetsOf(layout->itemAt(i), widgets);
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
    QList<QWidget*> m_pages;
};

// Gives each owner its letter (Owner::key, Owner::at). First every owner
// that takes part keeps the letter its caption marks, in the window's order,
// while nobody before took it; then those left, whose letter was taken or
// that choose one, are given free letters of their captions, best first; an
// owner that finds none free takes one from another owner of this second
// round that can move to a third (a matching with the most owners served).
void AssignLetters(QList<Owner>& owners)
{
    QHash<QKeySequence, qsizetype> holder; // letter -> owner
    QList<qsizetype> second;
    QList<QList<Candidate>> candidates(owners.size());
    for (qsizetype i = 0; i < owners.size(); ++i) {
        Owner& owner = owners[i];
        owner.key = {};
        owner.at = -1;
        if (!owner.object || !owner.act || !owner.present())
            continue;
        const QKeySequence designed = owner.Designed();
        if (!designed.isEmpty() && !holder.contains(designed)) {
            owner.key = designed;
            holder.insert(designed, i);
            continue;
        }
        if (!designed.isEmpty() || owner.chooses) {
            candidates[i] = CandidatesOf(WithoutUnderline(owner.original));
            second << i;
        }
    }
    QSet<qsizetype> movable(second.cbegin(), second.cend());
    // Tries to give owner i a letter, moving owners of the second round
    // that hold one it could have to another (Kuhn's augmenting path).
    std::function<bool(qsizetype, QSet<QKeySequence>&)> give = [&](qsizetype i, QSet<QKeySequence>& visited) {
        for (const Candidate& c : std::as_const(candidates[i])) {
            if (visited.contains(c.key))
                continue;
            visited.insert(c.key);
            const auto held = holder.constFind(c.key);
            if (held == holder.cend() || (movable.contains(*held) && give(*held, visited))) {
                owners[i].key = c.key;
                owners[i].at = c.at;
                holder.insert(c.key, i);
                return true;
            }
        }
        return false;
    };
    // The best free letter first, in the window's order; then the owners
    // left without one try to make room.
    for (qsizetype i : std::as_const(second)) {
        for (const Candidate& c : std::as_const(candidates[i])) {
            if (!holder.contains(c.key)) {
                owners[i].key = c.key;
                owners[i].at = c.at;
                holder.insert(c.key, i);
                break;
            }
        }
    }
    for (qsizetype i : std::as_const(second)) {
        if (owners[i].key.isEmpty()) {
            QSet<QKeySequence> visited;
            give(i, visited);
        }
    }
}

// The caption an owner shows: its own where the letter is the one it marks
// and can be pressed now; the letter underlined where it was given one; no
// underline where it has none or cannot be pressed now.
QString ShownCaption(const Owner& owner)
{
    const QString plain = WithoutUnderline(owner.original);
    if (owner.key.isEmpty() || !owner.usable())
        return plain;
    if (owner.key == owner.Designed())
        return owner.original;
    return WithUnderlineAt(plain, owner.at);
}

} // namespace

namespace {
const char kDataProperty[] = "lumarcShowsData";
} // namespace

QString LiteralCaption(const QString& text) { return QString(text).replace(u'&', QStringLiteral("&&")); }

void AccessKeys::MarkAsData(QWidget* widget) { widget->setProperty(kDataProperty, true); }

bool AccessKeys::IsData(const QWidget* widget) { return widget->property(kDataProperty).toBool(); }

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
        ShowUnderlines();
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
    Assign();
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

void AccessKeys::Assign() { AssignLetters(m_owners->owners); }

void AccessKeys::ShowUnderlines()
{
    // A caption the program changed since is taken as its own, and the
    // letters are chosen again.
    bool changed = false;
    for (Owner& owner : m_owners->owners) {
        if (!owner.object)
            continue;
        const QString now = owner.caption();
        if (now != owner.shown) {
            owner.original = now;
            changed = true;
        }
    }
    if (changed)
        Assign();
    for (Owner& owner : m_owners->owners) {
        if (!owner.object)
            continue;
        owner.shown = ShownCaption(owner);
        if (owner.caption() != owner.shown) {
            // What the caption's change sends back (an action changed, a
            // style's animation come and gone) is this object's own doing.
            const QScopedValueRollback<bool> own(m_settingCaptions, true);
            owner.setCaption(owner.shown);
        }
    }
    ++m_passes;
}

QList<AccessKeys::Letter> AccessKeys::Letters()
{
    if (m_stale)
        Rebuild();
    ShowUnderlines();
    QList<Letter> letters;
    for (const Owner& owner : m_owners->owners) {
        if (!owner.object || !owner.present())
            continue;
        Letter letter;
        letter.name = owner.name;
        letter.caption = owner.original;
        letter.designed = owner.Designed();
        letter.key = owner.key;
        letter.takesPress = bool(owner.act);
        letter.wantsLetter = !letter.designed.isEmpty() || owner.chooses;
        letter.usable = owner.usable();
        letter.onPage = owner.onPage;
        letter.object = owner.object;
        letter.item = owner.item;
        letters << letter;
    }
    return letters;
}

bool AccessKeys::Press(const QKeySequence& key)
{
    if (m_stale)
        Rebuild();
    ShowUnderlines(); // a caption the program changed since counts
    for (const Owner& owner : m_owners->owners) {
        if (owner.object && owner.act && owner.key == key) {
            if (!owner.usable())
                return false; // its letter, greyed: nothing is pressed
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
        // A control the program shows or hides takes or gives up a letter;
        // the window minimised and restored changes nothing.
        if (!m_settingCaptions && !event->spontaneous() && watched != m_window)
            Schedule(true);
        return false;
    case QEvent::EnabledChange:
    case QEvent::ActionChanged:
        if (!m_settingCaptions)
            Schedule(false); // whose underline shows may change, not the letters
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
        // of the letter. Qt has matched the key to the letter, also on a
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
