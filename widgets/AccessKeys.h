#pragma once
// Access keys that do one thing per press.
//
// Qt hands an Alt+letter that several visible controls show to each of them
// in turn and then only moves the focus, so a letter that a toolbar button
// and a menu title share would never press anything. AccessKeys takes every
// access-key press in its window and acts on one owner of the letter, the
// same one every time: the first visible, enabled owner in the window's
// order. That order is the window's areas as given, top to bottom, and
// within an area the window's tab order:
//   - a tab widget's area is its tabs, then the controls of the page on show;
//   - a menu bar's area is its titles;
//   - any other area is the widget itself and the controls inside it.
// Without areas the whole window is one area (a dialog).
//
// What a press does to its owner:
//   - a button is pressed: a push button clicked, a check box toggled, a
//     radio button chosen, a toolbar button with a drop-down menu drops it;
//   - a label gives the focus to its buddy, in the buddy's place in the tab
//     order; a label without a buddy takes no letter;
//   - a group box gives the focus to its checked radio button, or else its
//     first control;
//   - a tab shows its page; a menu title drops its menu.
// The letter of each is the one its caption marks with "&", as Qt draws it.
// A letter is underlined only where its press acts: a later owner of the
// same letter, and a label without a buddy, show their caption without the
// underline (their accessible names keep the whole caption), and get it back
// when they become the first again.
// One filter on the window's widgets sees the presses; the list of owners is
// made again only when the widget tree or a page on show changes, and whether
// an owner is visible and enabled is asked at the press.
// The key of a letter is the key that shows it on the layout in use, as Qt
// matches shortcuts; where no layout in use has Latin letters, or a digit
// sits on a shifted level, it is the key that has the letter on a US layout.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>

class QWidget;

namespace lumarc {

class AccessKeys : public QObject {
    Q_OBJECT

public:
    // Dispatches the access keys of window, which owns the object.
    explicit AccessKeys(QWidget* window, QList<QWidget*> areas = {});
    ~AccessKeys() override;

    // Acts on the owner of the key (Alt + one key) now; false when nothing
    // visible and enabled in the window owns it.
    bool Press(const QKeySequence& key);

    // How often the list of owners was made, and how often the underlines
    // were looked over (for tests).
    int Rebuilds() const { return m_rebuilds; }
    int Passes() const { return m_passes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct OwnerList;
    void Watch(QObject* object);
    void Recompute();
    void Schedule(bool rebuild);
    void Rebuild();
    void ShowHonestUnderlines();

    QWidget* m_window;
    QList<QPointer<QWidget>> m_areas;
    std::unique_ptr<OwnerList> m_owners;
    bool m_stale = true;
    bool m_updatePending = false;
    bool m_settingCaptions = false; // a caption is being set here
    QSet<const QObject*> m_watched; // the window's widgets with the filter
    int m_rebuilds = 0;
    int m_passes = 0;
};

} // namespace lumarc
