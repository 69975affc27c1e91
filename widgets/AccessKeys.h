#pragma once
// Access keys that do one thing per press, and no two controls one letter.
//
// Qt hands an Alt+letter that several visible controls show to each of them
// in turn and then only moves the focus, so a letter that a toolbar button
// and a menu title share would never press anything. AccessKeys takes every
// access-key press in its window and acts on the one control that owns the
// letter: it gives each control its own. The order of the window decides
// who keeps a letter that several captions mark: the window's areas as
// given, the fixed ones before the pages, and within an area the window's
// tab order:
//   - a tab widget's area is its tabs; the controls of the page on show come
//     after all the areas, so that the window's fixed controls keep their
//     letters on every page;
//   - a menu bar's area is its titles;
//   - any other area is the widget itself and the controls inside it.
// Without areas the whole window is one area (a dialog).
//
// How letters are chosen. A control keeps the letter its caption marks with
// "&" unless one before it took that letter; then it is given another of its
// caption's letters or digits that nothing else has (the first letters of
// its words first). A control on a page whose caption marks none is given
// one the same way (a page made from a table, a control added later), except
// a radio button in a group box with a letter, which the group's letter
// reaches. Where the free letters do not go round, the choice is the one
// that leaves the fewest controls without a letter. A letter is the
// control's while it is there (disabled too), so letters do not move while
// the player works; a control the program hid, or one on a page not shown,
// takes none.
//
// What a press does to its owner:
//   - a button is pressed: a push button clicked, a check box toggled, a
//     radio button chosen, a toolbar button with a drop-down menu drops it;
//   - a label gives the focus to its buddy, in the buddy's place in the tab
//     order; a label without a buddy that marks a letter is made the label
//     (buddy) of the control it stands before in its layout;
//   - a group box gives the focus to its checked radio button, or else its
//     first control;
//   - a tab shows its page; a menu title drops its menu.
// The caption shows the letter underlined only while its press acts: a
// disabled control shows none (its accessible name keeps the whole caption).
// One filter on the window's widgets sees the presses; the letters are
// chosen again only when the widget tree, a page on show or a caption
// changes, and whether an owner is visible and enabled is asked at the press.
// A widget that shows data (a ROM's path or title, a pad's name, a file's
// problem) rather than a caption is marked with MarkAsData: an "&" in it is a
// character like any other, so it takes no letter, its text is never changed
// here, and a label of it names no control. Data put into a caption that Qt
// reads for a letter (a menu item, a button) goes through LiteralCaption.
// The key of a letter is the key that shows it on the layout in use, as Qt
// matches shortcuts; where no layout in use has Latin letters, or a digit
// sits on a shifted level, it is the key that has the letter on a US layout.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class QWidget;

namespace lumarc {

// The caption that shows the text as it stands in a menu item or on a
// button: every "&" doubled, so that none marks a letter.
QString LiteralCaption(const QString& text);

class AccessKeys : public QObject {
    Q_OBJECT

public:
    // Dispatches the access keys of window, which owns the object.
    explicit AccessKeys(QWidget* window, QList<QWidget*> areas = {});
    ~AccessKeys() override;

    // Marks the widget as one that shows data; see above.
    static void MarkAsData(QWidget* widget);
    static bool IsData(const QWidget* widget);

    // Acts on the owner of the key (Alt + one key) now; false when nothing
    // visible and enabled in the window owns it.
    bool Press(const QKeySequence& key);

    // How often the list of owners was made, and how often the underlines
    // were looked over (for tests).
    int Rebuilds() const { return m_rebuilds; }
    int Passes() const { return m_passes; }

    // The letters as they stand now, in the window's order: every control
    // that shows a letter or could take one.
    struct Letter {
        QString name;             // the control's object name; a tab's or title's caption
        QString caption;          // the caption as the program set it
        QKeySequence designed;    // the letter that caption marks; empty for none
        QKeySequence key;         // the letter it has; empty for none
        bool takesPress = false;  // a press can act on it (a label with no control to go to cannot)
        bool wantsLetter = false; // it marks a letter, or is one that is given a letter
        bool usable = false;      // visible and enabled now
        bool onPage = false;      // on the page on show, not one of the fixed areas
        QObject* object = nullptr;
        int item = -1; // the tab or title within object
    };
    QList<Letter> Letters();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct OwnerList;
    void Watch(QObject* object);
    void Recompute();
    void Schedule(bool rebuild);
    void Rebuild();
    void Assign();
    void ShowUnderlines();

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
