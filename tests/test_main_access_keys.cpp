// The access keys of the assembled main window: on each page, one press of a
// letter does one thing, the same every time; the menu titles, the toolbar,
// the tabs and Apply have their letters on every page (Alt+F is File), and
// the page's controls theirs.
#include "forms/dialogs/FAbout.h"
#include "forms/dialogs/FFavorites.h"
#include "forms/dialogs/FJoyMap.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/dialogs/FScanKey.h"
#include "support/ExpectWindow.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "support/TimerTurns.h"
#include "widgets/AccessKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

#include "widgets/ExplorerButton.h"

using namespace lumarc;
using namespace lumarc::test;

namespace {

// What the window holds that a press may change.
struct Snapshot {
    QString page;
    QMap<QString, bool> checked;
    QMap<QString, QString> texts;
    qsizetype asked = 0;

    static Snapshot Of(const TMainForm& form, const ScriptedPlatform& scripted)
    {
        Snapshot s;
        s.page = form.findChild<QTabWidget*>(QStringLiteral("PageControl"))->currentWidget()->objectName();
        for (const QAbstractButton* button : form.findChildren<QAbstractButton*>())
            if (button->isCheckable() && !button->objectName().isEmpty())
                s.checked.insert(button->objectName(), button->isChecked());
        for (const QLineEdit* edit : form.findChildren<QLineEdit*>())
            if (!edit->objectName().isEmpty())
                s.texts.insert(edit->objectName(), edit->text());
        s.asked = scripted.asked.size();
        return s;
    }
};

// The changes from before to after, in a fixed order: the page shown, boxes
// toggled, edits changed, what the program asked the platform for.
QStringList Changes(const Snapshot& before, const Snapshot& after, const ScriptedPlatform& scripted)
{
    QStringList changes;
    if (after.page != before.page)
        changes << QStringLiteral("page ") + after.page;
    for (auto it = after.checked.cbegin(); it != after.checked.cend(); ++it)
        if (before.checked.value(it.key()) != it.value())
            changes << QStringLiteral("toggle ") + it.key();
    for (auto it = after.texts.cbegin(); it != after.texts.cend(); ++it)
        if (before.texts.value(it.key()) != it.value())
            changes << QStringLiteral("text ") + it.key();
    for (qsizetype i = before.asked; i < scripted.asked.size(); ++i)
        changes << QStringLiteral("asked ") + scripted.asked.at(i).kind;
    return changes;
}

// What a press opens.
enum class Opens { Nothing, Menu, Dialog };

// Presses Alt + key in the main window and notes the menu or dialog that
// opens, closing it at once: the one expected is waited for; where none is
// expected, both are looked for a moment. False when the expected one did
// not come, another came, or anything was left open.
bool PressAltKey(TMainForm& form, Qt::Key key, Opens opens, QStringList& windows)
{
    constexpr int kMomentMs = 100;
    std::optional<ExpectWindow<QMenu>> menu;
    std::optional<ExpectWindow<QDialog>> dialog;
    if (opens != Opens::Dialog)
        menu.emplace(
            [&windows](QMenu& popup) {
                windows << QStringLiteral("menu ") + popup.objectName();
                popup.close();
            },
            opens == Opens::Menu ? kWindowTimeoutMs : kMomentMs);
    if (opens != Opens::Menu)
        dialog.emplace(
            [&windows](QDialog& modal) {
                QString seen = QStringLiteral("dialog ") + modal.windowTitle();
                if (auto* keys = qobject_cast<TScanKeyDialog*>(&modal))
                    seen += QStringLiteral(" of player %1").arg(keys->Tag() + 1);
                windows << seen;
                modal.reject();
            },
            opens == Opens::Dialog ? kWindowTimeoutMs : kMomentMs);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, key, Qt::AltModifier);
    const bool menuCame = menu && menu->Wait();
    const bool dialogCame = dialog && dialog->Wait();
    const QStringList left = CloseBlockingWindows();
    if (!left.isEmpty())
        qWarning("left open: %s", qPrintable(left.join(QStringLiteral(", "))));
    // The window manager gives the window back its activation when a dialog
    // closes; the offscreen platform has none.
    form.activateWindow();
    const bool asExpected = opens == Opens::Nothing ? !menuCame && !dialogCame
        : opens == Opens::Menu                      ? menuCame
                                                    : dialogCame;
    return QTest::qWaitForWindowActive(&form) && left.isEmpty() && asExpected;
}

enum Page { GeneralPageIndex, DisplayPageIndex, InputPageIndex, SoundPageIndex, SwitchesPageIndex };

// A control that shows an underlined letter, and how to tell that a press
// acted on it.
struct Underlined {
    QString name;
    QKeySequence key;
    std::function<bool()> acted;
    bool enabled = true;       // a disabled control promises nothing: no control may act
    bool onShow = false;       // the tab on show acts by staying: it counts when nothing else acted
    QWidget* widget = nullptr; // the control; none for a tab or a menu title
};

// Every underlined letter that the window shows now: buttons, labels, group
// boxes, tabs and menu titles that are visible.
QList<Underlined> UnderlinedLetters(QWidget& window, QList<std::shared_ptr<QSignalSpy>>& spies)
{
    QList<Underlined> found;
    const auto shown = [&window](const QWidget* widget) { return widget->isVisible() && widget->window() == &window; };
    const auto spy = [&spies](auto* sender, auto signal) {
        spies << std::make_shared<QSignalSpy>(sender, signal);
        return [s = spies.last()] { return !s->isEmpty(); };
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!shown(widget))
            continue;
        if (auto* explorer = qobject_cast<ExplorerButton*>(widget); explorer && explorer->dropDownMenu()) {
            found << Underlined{explorer->objectName(),
                                QKeySequence::mnemonic(explorer->text()),
                                spy(explorer->dropDownMenu(), &QMenu::aboutToShow),
                                explorer->isEnabled(),
                                false,
                                explorer};
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            found << Underlined{button->objectName(),
                                QKeySequence::mnemonic(button->text()),
                                spy(button, &QAbstractButton::pressed),
                                button->isEnabled(),
                                false,
                                button};
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            QWidget* buddy = label->buddy();
            found << Underlined{label->objectName(),
                                QKeySequence::mnemonic(label->text()),
                                [buddy] { return buddy && QApplication::focusWidget() == buddy; },
                                label->isEnabled(),
                                false,
                                label};
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            found << Underlined{group->objectName(),
                                QKeySequence::mnemonic(group->title()),
                                [group] { return group->isAncestorOf(QApplication::focusWidget()); },
                                group->isEnabled(),
                                false,
                                group};
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const bool current = tabs->currentIndex() == i;
                found << Underlined{tabs->tabText(i), QKeySequence::mnemonic(tabs->tabText(i)),
                                    [tabs, i] { return tabs->currentIndex() == i; }, tabs->isTabEnabled(i), current};
            }
        } else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            for (QAction* title : bar->actions())
                if (title->menu())
                    found << Underlined{title->text(), QKeySequence::mnemonic(title->text()),
                                        spy(title->menu(), &QMenu::aboutToShow)};
        }
    }
    found.removeIf([](const Underlined& u) { return u.key.isEmpty(); });
    return found;
}

// Closes the popups and modal dialogs that a press opened over the window,
// the innermost first.
void CloseOthers(const QWidget& window)
{
    for (int guard = 0; guard < 10; ++guard) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        } else if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &window) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        } else {
            return;
        }
    }
}

// Shows the window and gives it the activation and the focus at rest.
bool Ready(QWidget& window, QWidget* rest)
{
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return false;
    rest->setFocus();
    return QTest::qWaitFor([rest] { return QApplication::focusWidget() == rest; });
}

// Presses every underlined letter of the window in turn and answers, for
// each, what acted when it was not the control that shows it. prepare puts
// the window back as it was (the page on show) before each press; rest is
// where the focus waits.
QStringList Liars(QWidget& window, QWidget* rest, const std::function<void()>& prepare)
{
    QStringList liars;
    prepare();
    if (!Ready(window, rest))
        return {QStringLiteral("window not ready")};
    // A press that opens a dialog or menu of its own waits in its loop; this
    // closes it from there.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&window] { CloseOthers(window); });
    closer.start();
    QList<std::shared_ptr<QSignalSpy>> spies;
    const QStringList names = [&] {
        QStringList n;
        for (const Underlined& u : UnderlinedLetters(window, spies))
            n << u.name;
        return n;
    }();
    for (qsizetype i = 0; i < names.size(); ++i) {
        prepare();
        if (!Ready(window, rest))
            return liars << QStringLiteral("window not ready after ") + names.value(i - 1);
        spies.clear();
        const QList<Underlined> letters = UnderlinedLetters(window, spies);
        if (i >= letters.size() || letters.at(i).name != names.at(i))
            return liars << QStringLiteral("underlines changed at ") + names.at(i);
        const Underlined& pressed = letters.at(i);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(pressed.key[0].key()), Qt::AltModifier);
        CloseOthers(window);
        QStringList acted;
        for (const Underlined& u : letters)
            if (!u.onShow && u.acted())
                acted << u.name;
        // A group box counts only when none of its own controls acted.
        for (const Underlined& u : letters) {
            const auto* group = qobject_cast<QGroupBox*>(u.widget);
            if (group && std::any_of(letters.begin(), letters.end(), [&](const Underlined& other) {
                    return other.widget && other.widget != group && group->isAncestorOf(other.widget)
                        && acted.contains(other.name);
                }))
                acted.removeOne(u.name);
        }
        for (const Underlined& u : letters)
            if (u.onShow && acted.isEmpty() && u.acted())
                acted << u.name;
        if (acted != (pressed.enabled ? QStringList{pressed.name} : QStringList{}))
            liars << pressed.name + QStringLiteral(" (") + pressed.key.toString() + QStringLiteral("): ")
                    + (acted.isEmpty() ? QStringLiteral("nothing") : acted.join(QStringLiteral(", ")));
    }
    return liars;
}

} // namespace

class MainAccessKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    void onePressOneAction_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("changes"); // what changed, "; " between
        QTest::addColumn<QString>("window");  // the menu or dialog that opened
        QTest::addColumn<QString>("focus");   // where the focus went; "-" stays on the tabs

        // The window's own letters, the same on every page.
        QTest::newRow("General Alt+R runs") << int(GeneralPageIndex) << int(Qt::Key_R) << "asked Start"
                                            << ""
                                            << "-";
        for (int page : {int(GeneralPageIndex), int(DisplayPageIndex), int(SwitchesPageIndex)})
            QTest::addRow("page %d: Alt+F opens File", page) << page << int(Qt::Key_F) << ""
                                                             << "menu FileMenu"
                                                             << "-";
        QTest::newRow("General Alt+V drops the Favorites menu") << int(GeneralPageIndex) << int(Qt::Key_V) << ""
                                                                << "menu FavoritesMenu"
                                                                << "-";
        QTest::newRow("Input Alt+H drops the Help menu") << int(InputPageIndex) << int(Qt::Key_H) << ""
                                                         << "menu HelpMenu"
                                                         << "-";
        QTest::newRow("General Alt+D shows Display") << int(GeneralPageIndex) << int(Qt::Key_D) << "page DisplayTab"
                                                     << ""
                                                     << "-";
        QTest::newRow("General Alt+G stays") << int(GeneralPageIndex) << int(Qt::Key_G) << ""
                                             << ""
                                             << "-";
        QTest::newRow("Switches Alt+G shows General") << int(SwitchesPageIndex) << int(Qt::Key_G) << "page GeneralTab"
                                                      << ""
                                                      << "-";
        QTest::newRow("Sound Alt+S stays") << int(SoundPageIndex) << int(Qt::Key_S) << ""
                                           << ""
                                           << "-";
        QTest::newRow("General Alt+A applies") << int(GeneralPageIndex) << int(Qt::Key_A) << "asked MessageBox"
                                               << ""
                                               << "ApplyButton";
        // The pages' letters.
        QTest::newRow("General Alt+K edits the emulator folder") << int(GeneralPageIndex) << int(Qt::Key_K) << ""
                                                                 << ""
                                                                 << "KavroDirEdit";
        QTest::newRow("General Alt+C reads KAVRO.CFG") << int(GeneralPageIndex) << int(Qt::Key_C) << ""
                                                       << ""
                                                       << "ReadConfigButton";
        QTest::newRow("General Alt+L edits the savefile directory") << int(GeneralPageIndex) << int(Qt::Key_L) << ""
                                                                    << ""
                                                                    << "SaveDirEdit";
        QTest::newRow("General Alt+B browses for the savefile directory")
            << int(GeneralPageIndex) << int(Qt::Key_B) << "text SaveDirEdit; asked Browse"
            << ""
            << "BrowseButton2";
        QTest::newRow("General Alt+T edits the game directory") << int(GeneralPageIndex) << int(Qt::Key_T) << ""
                                                                << ""
                                                                << "GameDirEdit";
        QTest::newRow("General Alt+E browses for the game directory")
            << int(GeneralPageIndex) << int(Qt::Key_E) << "text GameDirEdit; asked Browse"
            << ""
            << "Button1";
        QTest::newRow("General Alt+U toggles Disable GUI")
            << int(GeneralPageIndex) << int(Qt::Key_U) << "toggle DisableGUICheck"
            << ""
            << "DisableGUICheck";
        QTest::newRow("Display Alt+K goes to the frame skip") << int(DisplayPageIndex) << int(Qt::Key_K) << ""
                                                              << ""
                                                              << "FrameSkipSpin";
        QTest::newRow("Display Alt+U toggles Auto Frame Skip")
            << int(DisplayPageIndex) << int(Qt::Key_U) << "toggle AutoFrameSkipCheck"
            << ""
            << "AutoFrameSkipCheck";
        QTest::newRow("Display Alt+E goes to the video mode") << int(DisplayPageIndex) << int(Qt::Key_E) << ""
                                                              << ""
                                                              << "VideoModeItem1";
        QTest::newRow("Input Alt+K opens player 1's keys") << int(InputPageIndex) << int(Qt::Key_K) << ""
                                                           << "dialog Keyboard ScanKeys of player 1"
                                                           << "ScanKey1Button";
        QTest::newRow("Input Alt+Y opens player 2's keys") << int(InputPageIndex) << int(Qt::Key_Y) << ""
                                                           << "dialog Keyboard ScanKeys of player 2"
                                                           << "ScanKey2Button";
        QTest::newRow("Sound Alt+8 picks 8000 Hz")
            << int(SoundPageIndex) << int(Qt::Key_8) << "toggle SoundRateItem0; toggle SoundRateItem2"
            << ""
            << "SoundRateItem0";
        QTest::newRow("Sound Alt+B toggles Force 8-bit sound")
            << int(SoundPageIndex) << int(Qt::Key_B) << "toggle Force8bitCheck"
            << ""
            << "Force8bitCheck";
        QTest::newRow("Switches Alt+C edits the command line") << int(SwitchesPageIndex) << int(Qt::Key_C) << ""
                                                               << ""
                                                               << "KAVROCmdLineEdit";
        // Gamma has no letter left: Alt+M is the Games button's on every page.
        QTest::newRow("Switches Alt+M opens Games") << int(SwitchesPageIndex) << int(Qt::Key_M) << ""
                                                    << "dialog Games"
                                                    << "-";
        QTest::newRow("Switches Alt+3 ticks the first switch")
            << int(SwitchesPageIndex) << int(Qt::Key_3) << "toggle SwitchCheck1; text KAVROCmdLineEdit"
            << ""
            << "SwitchCheck1";
        // A letter of a hidden page is nobody's.
        QTest::newRow("Switches Alt+J does nothing") << int(SwitchesPageIndex) << int(Qt::Key_J) << ""
                                                     << ""
                                                     << "-";
    }

    void onePressOneAction()
    {
        QFETCH(int, page);
        QFETCH(int, key);
        QFETCH(QString, changes);
        QFETCH(QString, window);
        QFETCH(QString, focus);

        QTemporaryDir kavroDir;
        QVERIFY(kavroDir.isValid());
        WriteAll(kavroDir.filePath(QStringLiteral("KAVRO.CFG")), {});

        MainWindow w;
        ScriptedPlatform& scripted = w.scripted;
        scripted.folderAnswers << QStringLiteral("/picked/folder");
        TMainForm& form = w.Build();
        form.UseKavroDir(kavroDir.path());
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl"));
        pages->setCurrentIndex(page);
        pages->tabBar()->setFocus();

        const Snapshot before = Snapshot::Of(form, scripted);
        QStringList windows;
        const Opens opens = window.isEmpty()            ? Opens::Nothing
            : window.startsWith(QLatin1String("menu ")) ? Opens::Menu
                                                        : Opens::Dialog;
        QVERIFY(PressAltKey(form, Qt::Key(key), opens, windows));
        QCOMPARE(Changes(before, Snapshot::Of(form, scripted), scripted).join(QStringLiteral("; ")), changes);
        QCOMPARE(windows.join(QStringLiteral("; ")), window);
        // A menu that closed hands the focus back once the window is active
        // again.
        const auto focusName = [pages] {
            const QWidget* focused = QApplication::focusWidget();
            return focused == pages->tabBar() ? QStringLiteral("-") : focused ? focused->objectName() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(focusName(), focus, 2000);
    }

    // An underline promises that Alt and that letter act on that very
    // control: on every page and in every dialog, each underlined letter is
    // pressed and only its own control may act.
    void everyUnderlineActsOnItsControl_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("page");
        for (int page : {GeneralPageIndex, DisplayPageIndex, InputPageIndex, SoundPageIndex, SwitchesPageIndex})
            QTest::addRow("main window, page %d", page) << "main" << page;
        for (const char* dialog : {"about", "location", "keys", "joystick", "favourites"})
            QTest::newRow(dialog) << dialog << 0;
    }

    void everyUnderlineActsOnItsControl()
    {
        QFETCH(QString, window);
        QFETCH(int, page);
        QTemporaryDir kavroDir;
        WriteAll(kavroDir.filePath(QStringLiteral("KAVRO.CFG")), {});
        MainWindow w;
        TMainForm& form = w.Build();
        form.UseKavroDir(kavroDir.path());

        QStringList liars;
        if (window == QLatin1String("main")) {
            auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl"));
            liars = Liars(form, pages->tabBar(), [pages, page] { pages->setCurrentIndex(page); });
        } else {
            std::unique_ptr<QDialog> dialog;
            if (window == QLatin1String("about"))
                dialog = std::make_unique<TAboutBox>(&form);
            else if (window == QLatin1String("location"))
                dialog = std::make_unique<TKavroDirDialog>(w.platform, w.state.AppTitle, &form);
            else if (window == QLatin1String("keys"))
                dialog = std::make_unique<TScanKeyDialog>(w.platform, w.state.AppTitle, &form);
            else if (window == QLatin1String("joystick"))
                dialog = std::make_unique<TJoyMapDialog>(w.platform, w.state.AppTitle, &form);
            else
                dialog = std::make_unique<TFavoritesDialog>(w.platform, w.state.AppTitle, &form);
            // The focus waits on a button that takes no letter of its own.
            QWidget* rest = nullptr;
            for (auto* button : dialog->findChildren<QPushButton*>())
                if (!rest || button->isDefault())
                    rest = button;
            QVERIFY(rest);
            liars = Liars(*dialog, rest, [] {});
        }
        QVERIFY2(liars.isEmpty(), qPrintable(liars.join(QStringLiteral("; "))));
    }

    // At rest the access keys do nothing: the captions they change
    // themselves, and the objects a style keeps under a control for a
    // moment, set off no further passes, on any page.
    void restWhenNothingHappens_data()
    {
        QTest::addColumn<int>("page");
        for (int page : {GeneralPageIndex, DisplayPageIndex, InputPageIndex, SoundPageIndex, SwitchesPageIndex})
            QTest::addRow("page %d", page) << page;
    }

    void restWhenNothingHappens()
    {
        QFETCH(int, page);
        MainWindow w;
        TMainForm& form = w.Build();
        QVERIFY(w.Show());
        form.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(page);
        auto* keys = form.findChild<AccessKeys*>();
        QVERIFY(keys);
        QVERIFY(TimersHadTurns(std::chrono::milliseconds(10), 3));
        const int passes = keys->Passes();
        const int rebuilds = keys->Rebuilds();
        QVERIFY(TimersHadTurns(std::chrono::milliseconds(10), 10));
        QCOMPARE(keys->Passes(), passes);
        QCOMPARE(keys->Rebuilds(), rebuilds);
    }

    // Qt would take turns among the owners of a shared letter; here every
    // press goes to the same one.
    void everyPressAlike()
    {
        MainWindow w;
        TMainForm& form = w.Build();
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl"));

        for (int press = 1; press <= 3; ++press) {
            QStringList windows;
            QVERIFY(PressAltKey(form, Qt::Key_R, Opens::Nothing, windows));
            QCOMPARE(w.scripted.AskedOf(QStringLiteral("Start")).size(), press);
        }
        pages->setCurrentIndex(InputPageIndex);
        for (int press = 1; press <= 2; ++press) {
            QStringList windows;
            QVERIFY(PressAltKey(form, Qt::Key_K, Opens::Dialog, windows));
            QCOMPARE(windows, QStringList{QStringLiteral("dialog Keyboard ScanKeys of player 1")});
        }
    }
};

QTEST_MAIN(MainAccessKeysTest)
#include "test_main_access_keys.moc"
