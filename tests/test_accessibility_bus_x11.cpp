// The program as a screen reader meets it: the sanitizer build of lumarc on
// an X server of the test's own, with a session bus and an accessibility
// bus of the test's own, read and worked through that bus. Every page shows
// its controls there with the names and roles the program's widgets give
// them; a page tab, a check box, an edit and Apply work through it, the
// question Apply asks is a window there with its text, answered there; the
// focus is where the keys go; Exit through the menu ends the run cleanly.
#include "core/AppIdentity.h"
#include "core/ConfigLines.h"
#include "core/ScanCodes.h"
#include "forms/StringTable.h"
#include "platform/ErrorBoundary.h"
#include "support/AccessibilityBus.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "support/RealLumarc.h"
#include "support/RomImages.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// A control as the bus gives it: its role and its name.
using Control = QPair<int, QString>;

bool TakesInput(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractButton*>(widget)
        || qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QTabBar*>(widget);
}

// What a screen reader should find on show in the window: each input control
// that is visible, and the page tabs and menu bar items, which are no widgets
// of their own; sorted.
QList<Control> ExpectedControls(const QWidget& window)
{
    QList<Control> controls;
    const auto add = [&controls](QAccessibleInterface* control) {
        if (BusRole(control->role()) == ATSPI_ROLE_INVALID)
            qWarning("BusRole() does not know Qt's role %d yet", int(control->role()));
        controls << Control{BusRole(control->role()), control->text(QAccessible::Name)};
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        if (!widget->isVisible() || !control)
            continue;
        if (TakesInput(widget))
            add(control);
        if (qobject_cast<QTabBar*>(widget) || qobject_cast<QMenuBar*>(widget)) {
            for (int i = 0; i < control->childCount(); ++i) {
                QAccessibleInterface* item = control->child(i);
                if (!item->state().invisible
                    && (item->role() == QAccessible::PageTab || item->role() == QAccessible::MenuItem))
                    add(item);
            }
        }
    }
    std::sort(controls.begin(), controls.end());
    return controls;
}

// The controls on show on the bus, sorted.
QList<Control> BusControls(const AccessibleNode& window)
{
    QList<Control> controls;
    for (const AccessibleNode* node : window.All(true))
        if (IsControlRole(node->role))
            controls << Control{node->role, node->name};
    std::sort(controls.begin(), controls.end());
    return controls;
}

// What is missing and what is there besides, each role named as the
// program names it where it shows one of that role.
QString Difference(const QList<Control>& expected, const AccessibleNode& window)
{
    QHash<int, QString> roleNames;
    for (const AccessibleNode* node : window.All())
        roleNames.insert(node->role, node->roleName);
    const auto describe = [&roleNames](const Control& control) {
        return roleNames.value(control.first, QStringLiteral("role %1").arg(control.first)) + QStringLiteral(" \"")
            + control.second + u'"';
    };
    QStringList lines;
    QList<Control> extra = BusControls(window);
    for (const Control& control : expected)
        if (!extra.removeOne(control))
            lines << QStringLiteral("missing: ") + describe(control);
    for (const Control& control : extra)
        lines << QStringLiteral("not expected: ") + describe(control);
    return lines.join(u'\n');
}

// The main window as the program makes it, in the test's own process with a
// scripted platform, on the same kind of emulator folder; not put on the
// screen, where it would take the focus from the program's.
struct Twin {
    QTemporaryDir emu;
    MainWindow main;
    TMainForm* form = nullptr;

    Twin()
    {
        WriteAll(emu.filePath(QStringLiteral("KAVRO.CFG")), {});
        StoreRegistryString(main.scripted, LumarcKey(), QStringLiteral("KavroDir"), emu.path());
        form = &main.Build();
        form->setAttribute(Qt::WA_DontShowOnScreen);
        Guarded(main.platform.messages, form, kAppTitle, [this] { form->FormCreate(); });
        form->show();
    }

    // What a screen reader says the control (or menu command) of that
    // object name is called.
    QString Name(const QString& objectName) const
    {
        QObject* object = form->findChild<QObject*>(objectName);
        QAccessibleInterface* control = nullptr;
        if (auto* action = qobject_cast<QAction*>(object)) {
            // An item of the menu that holds it.
            for (QObject* holder : action->associatedObjects())
                if (auto* menu = qobject_cast<QMenu*>(holder))
                    if (QAccessibleInterface* items = QAccessible::queryAccessibleInterface(menu))
                        control = items->child(int(menu->actions().indexOf(action)));
        } else if (object) {
            control = QAccessible::queryAccessibleInterface(object);
        }
        return control ? control->text(QAccessible::Name) : QStringLiteral("<no control %1>").arg(objectName);
    }
};

// The program started with the bus's environment, and found on the bus.
struct Run {
    AccessibilityBus bus;
    RealLumarc lumarc;
    AccessibleApp app;
    qint64 onTheBusMs = 0; // from the start

    bool Start()
    {
        QElapsedTimer clock;
        clock.start();
        app = bus.StartProgram(lumarc);
        onTheBusMs = clock.elapsed();
        return !app.IsNull();
    }
};

// The code the table names so ("D", "LEFT").
quint16 CodeNamed(const char* name)
{
    for (quint16 code = kFirstScanCode; code <= kLastScanCode; ++code)
        if (qstrcmp(ScanCodeNames[code], name) == 0)
            return code;
    return 0;
}

QByteArray ValueIn(const QByteArray& file, const char* key)
{
    ConfigLineList lines;
    lines.SetText(file);
    return lines.GetValue(key, "<none>");
}

} // namespace

class AccessibilityBusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    // Each page tab pressed through the bus: the controls on show there are
    // those of the page's widgets, with their names and roles.
    void everyPageShowsItsControls()
    {
        Run run;
        QVERIFY(run.Start());
        QElapsedTimer clock;
        clock.start();
        AccessibleNode main = run.app.WaitForWindow(QString::fromLatin1(kAppName), ATSPI_ROLE_FRAME);
        QVERIFY(!main.IsNull());
        qInfo("The bus started in %lld ms; lumarc was on it %lld ms after its start, its main window %lld ms later.",
              run.bus.StartMs(), run.onTheBusMs, clock.elapsed());

        Twin twin;
        auto* pages = Child<QTabWidget>(twin.form, QStringLiteral("PageControl"));
        QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(pages->tabBar());
        QVERIFY(tabs && tabs->childCount() >= pages->count());
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            const QList<Control> expected = ExpectedControls(*twin.form);
            const QString tabName = tabs->child(page)->text(QAccessible::Name);
            const AccessibleNode* tab = main.Find(tabName, ATSPI_ROLE_PAGE_TAB);
            QVERIFY2(tab, run.app.Failure(QStringLiteral("No page tab \"%1\"").arg(tabName), main));
            QVERIFY(run.app.DoAction(*tab, QStringLiteral("Press")));

            main = run.app.WaitForTree(main.ref,
                                       [&](const AccessibleNode& tree) { return BusControls(tree) == expected; });
            QVERIFY(!main.IsNull());
            QVERIFY2(BusControls(main) == expected,
                     run.app.Failure(tabName + QStringLiteral(": ") + Difference(expected, main), main));

            // A screen reader tells every control on show apart.
            QStringList same;
            for (const auto& [name, role] : DuplicateControlNames(main))
                same << QStringLiteral("more than one %1 \"%2\"").arg(role, name);
            QVERIFY2(same.isEmpty(),
                     run.app.Failure(tabName + QStringLiteral(": ") + same.join(QStringLiteral("; ")), main));
        }
    }

    // Every dialog opened by keys alone and read as a screen reader reads it:
    // no two controls on show with one name and role. Keyboard ScanKeys is
    // then used from open to OK by keys: each key goes to the focused slot
    // and the focus goes on by itself (no Tab from slot to slot), the line
    // says on the bus what the key did, and after the twelfth key Alt+K is
    // OK; in Joystick Mapping a number of two digits, one Tab, a digit and
    // Enter. The main window's caption then marks the changes.
    void dialogsByKeysOnTheBus()
    {
        Run run;
        QVERIFY(run.Start());
        const AccessibleApp& app = run.app;
        const QString title = QString::fromLatin1(kAppName);
        QVERIFY(!app.WaitForWindow(title, ATSPI_ROLE_FRAME).IsNull());
        const QString xMain = run.lumarc.WaitForWindow(title);
        QVERIFY(!xMain.isEmpty());

        struct Opening {
            QStringList keys;
            QString title;
            QStringList close;
        };
        const QList<Opening> dialogs = {
            {{"alt+i", "alt+k"}, "Keyboard ScanKeys", {"alt+c"}},
            {{"alt+i", "alt+y"}, "Keyboard ScanKeys", {"alt+c"}},
            {{"alt+i", "alt+j"}, "Joystick Mapping", {"Escape"}},
            {{"alt+g", "alt+k", "Tab", "space"}, "KAVRO Location", {"Escape"}},
            {{"alt+v", "Return"}, "Favorites List", {"Escape"}},
            {{"alt+h", "Return"}, "About", {"Escape"}},
        };
        for (const Opening& opening : dialogs) {
            QVERIFY(run.lumarc.Keys(xMain, opening.keys));
            const AccessibleNode dialog = app.WaitForWindow(opening.title);
            QVERIFY(!dialog.IsNull());
            QStringList same;
            for (const auto& [name, role] : DuplicateControlNames(dialog))
                same << QStringLiteral("more than one %1 \"%2\"").arg(role, name);
            QVERIFY2(same.isEmpty(),
                     app.Failure(opening.title + QStringLiteral(": ") + same.join(QStringLiteral("; ")), dialog));
            const QString xDialog = run.lumarc.WaitForWindow(opening.title);
            QVERIFY(!xDialog.isEmpty());
            QVERIFY(run.lumarc.Keys(xDialog, opening.close));
            QVERIFY(app.WaitForNoWindow(opening.title));
        }

        // Player 1's keys, twelve presses for twelve slots.
        QVERIFY(run.lumarc.Keys(xMain, {"alt+i", "alt+k"}));
        AccessibleNode keys = app.WaitForWindow(QStringLiteral("Keyboard ScanKeys"));
        QVERIFY(!keys.IsNull());
        QVERIFY(!app.WaitForFocus(QStringLiteral("Player 1 Right"), ATSPI_ROLE_TEXT).IsNull());
        const QString xKeys = run.lumarc.WaitForWindow(QStringLiteral("Keyboard ScanKeys"));
        QVERIFY(run.lumarc.Keys(xKeys, {"d"}));
        QVERIFY(!app.WaitForNode(keys.ref, QStringLiteral("D was Player 2's A; Player 2's A is now RIGHT"),
                                 ATSPI_ROLE_STATUS_BAR)
                     .IsNull());
        QVERIFY(!app.WaitForFocus(QStringLiteral("Player 1 Left"), ATSPI_ROLE_TEXT).IsNull());
        QVERIFY(run.lumarc.Keys(xKeys, {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "bracketleft"}));
        QVERIFY(!app.WaitForNode(keys.ref, QStringLiteral("R is now \"[\" in place of PGDN"), ATSPI_ROLE_STATUS_BAR)
                     .IsNull());
        QVERIFY(!app.WaitForFocus(QStringLiteral("OK"), ATSPI_ROLE_PUSH_BUTTON).IsNull());
        QVERIFY(run.lumarc.Keys(xKeys, {"alt+k"}));
        QVERIFY(app.WaitForNoWindow(QStringLiteral("Keyboard ScanKeys")));

        // The joystick map: 12 on START, one Tab, 3 on SELECT, Enter is OK.
        QVERIFY(run.lumarc.Keys(xMain, {"alt+i", "alt+j"}));
        const AccessibleNode joy = app.WaitForWindow(QStringLiteral("Joystick Mapping"));
        QVERIFY(!joy.IsNull());
        const QString xJoy = run.lumarc.WaitForWindow(QStringLiteral("Joystick Mapping"));
        QVERIFY(run.lumarc.Keys(xJoy, {"1", "2", "Tab", "3"}));
        QVERIFY(!app.WaitForNode(
                        joy.ref, QStringLiteral("Select"), ATSPI_ROLE_TEXT,
                        [&](const AccessibleNode& node) { return app.Text(node.ref) == QStringLiteral("Button #3"); })
                     .IsNull());
        const AccessibleNode* start = app.Read(joy.ref).Find(QStringLiteral("Start"), ATSPI_ROLE_TEXT);
        QVERIFY(start);
        QCOMPARE(app.Text(start->ref), QStringLiteral("Button #12"));
        QVERIFY(run.lumarc.Keys(xJoy, {"Return"}));
        QVERIFY(app.WaitForNoWindow(QStringLiteral("Joystick Mapping")));
        QVERIFY(!run.lumarc.WaitForWindow(title + u'*').isEmpty());

        QVERIFY(run.lumarc.Keys(xMain, {"Escape"}));
        const QString question = run.lumarc.WaitForWindows(title, 1);
        QVERIFY(!question.isEmpty());
        QVERIFY(run.lumarc.Keys(question, {"alt+n"})); // No: close without applying
        QVERIFY(run.lumarc.EndedCleanly());
    }

    // With a listener registered, as with a screen reader running: every
    // change of the keyboard dialog's line comes to it as a change of the
    // line's name, sent by the line, also when the same text is said again.
    // While the registry has a listener, Qt's bridge hands each key press
    // and release to the registry and delivers it once the registry has
    // answered, after any access key pressed since has acted. The keys
    // still come, each to the slot that has the focus when it comes; the
    // Alt of Alt+T, pressed together with the next key, comes after its
    // button has assigned TAB and moved the focus on, and is no tap of Alt
    // on the next slot.
    void lineAnnouncedToListener()
    {
        const QString nameChange = QStringLiteral("object:property-change:accessible-name");
        Run run;
        QVERIFY(run.bus.Listen(nameChange));
        QVERIFY(run.Start());
        const AccessibleApp& app = run.app;
        const QString xMain = run.lumarc.WaitForWindow(QString::fromLatin1(kAppName));
        QVERIFY(!xMain.isEmpty());
        QVERIFY(run.lumarc.Keys(xMain, {"alt+i", "alt+k"}));
        const AccessibleNode dialog = app.WaitForWindow(QStringLiteral("Keyboard ScanKeys"));
        QVERIFY(!dialog.IsNull());
        const QList<const AccessibleNode*> nodes = dialog.All(true);
        const auto line = std::find_if(nodes.begin(), nodes.end(),
                                       [](const AccessibleNode* node) { return node->role == ATSPI_ROLE_STATUS_BAR; });
        QVERIFY2(line != nodes.end(), app.Failure("The dialog has no status line", dialog));
        const AccessibleRef lineRef = (*line)->ref;
        QVERIFY(!app.WaitForFocus(QStringLiteral("Player 1 Right"), ATSPI_ROLE_TEXT).IsNull());
        const QString xDialog = run.lumarc.WaitForWindow(QStringLiteral("Keyboard ScanKeys"));
        QVERIFY(!xDialog.isEmpty());

        // The same presses on the two rows say what the line must say.
        ScanKeySlots model;
        model.LoadRow(0, kDefaultScanKey1);
        model.LoadRow(1, kDefaultScanKey2);
        const auto press = [&model](int slot, const char* key) {
            model.ActiveSlot = slot;
            return AssignmentText(model.AssignKey(CodeNamed(key)));
        };
        struct Step {
            QStringList keys;
            bool together;
            QString said;
        };
        const QList<Step> steps = {
            {{"d"}, false, press(0, "D")},
            {{"Left"}, false, press(1, "LEFT")},
            // Back to Left, and the same text once more.
            {{"shift+Tab", "Left"}, false, press(1, "LEFT")},
            // "&Tabulator Key" for Down, then Q on Up.
            {{"alt+t", "q"}, true, (press(2, "TAB"), press(3, "Q"))},
        };
        for (const Step& step : steps) {
            const qsizetype from = run.bus.Events().size();
            QVERIFY(step.together ? run.lumarc.KeysTogether(xDialog, step.keys) : run.lumarc.Keys(xDialog, step.keys));
            QVERIFY(run.bus.WaitForEvent(
                        from,
                        [&](const AccessibleEvent& event) {
                            return event.type == nameChange && event.source == lineRef
                                && app.Read(lineRef, false).name == step.said;
                        },
                        QStringLiteral("the line saying \"%1\" after %2").arg(step.said, step.keys.join(u' ')))
                    >= 0);
        }
        QVERIFY(!app.WaitForFocus(QStringLiteral("Player 1 Start"), ATSPI_ROLE_TEXT).IsNull());
        const QStringList buttons{"Right", "Left", "Down", "Up", "Start", "Select", "B", "Y", "A", "X", "L", "R"};
        const AccessibleNode now = app.Read(dialog.ref);
        for (int slot = 0; slot < kScanSlots; ++slot) {
            const AccessibleNode* edit = now.Find(QStringLiteral("Player 1 ") + buttons.at(slot), ATSPI_ROLE_TEXT);
            QVERIFY2(edit, app.Failure(buttons.at(slot) + QStringLiteral(": no such slot"), now));
            QCOMPARE(app.Text(edit->ref), ScanSlotText(model.ScanKeys[0][slot]));
        }
        QVERIFY(run.lumarc.Keys(xDialog, {"alt+c"}));
        QVERIFY(app.WaitForNoWindow(QStringLiteral("Keyboard ScanKeys")));
        QVERIFY(run.lumarc.Keys(xMain, {"Escape"}));
        QVERIFY(run.lumarc.EndedCleanly());
    }

    // The focus is in the KAVRO Directory box when the window opens, and on
    // the box the bus moves it to, where the keys then go; a text set and a
    // box ticked through the bus mark the caption; Apply's question comes as
    // a window with its text and Yes focused, is answered there, and the
    // file holds all three; Exit on the File menu ends the run.
    void workTheWindowThroughTheBus()
    {
        Run run;
        QVERIFY(run.Start());
        const AccessibleApp& app = run.app;
        const QString title = QString::fromLatin1(kAppName);
        AccessibleNode main = app.WaitForWindow(title, ATSPI_ROLE_FRAME);
        QVERIFY(!main.IsNull());
        const QString xWindow = run.lumarc.WaitForWindow(title);
        QVERIFY(!xWindow.isEmpty());
        QVERIFY(run.lumarc.Keys(xWindow, {})); // the keyboard's focus, as a click would give it

        Twin twin;
        const AccessibleNode focused = app.WaitForFocus(twin.Name(QStringLiteral("KavroDirEdit")), ATSPI_ROLE_TEXT);
        QVERIFY(!focused.IsNull());
        QCOMPARE(app.Text(focused.ref), run.lumarc.emu);

        const AccessibleNode* saves = main.Find(twin.Name(QStringLiteral("SaveDirEdit")), ATSPI_ROLE_TEXT);
        const AccessibleNode* games = main.Find(twin.Name(QStringLiteral("GameDirEdit")), ATSPI_ROLE_TEXT);
        const AccessibleNode* enterSkip = main.Find(twin.Name(QStringLiteral("EnterSkipCheck")), ATSPI_ROLE_CHECK_BOX);
        const AccessibleNode* apply = main.Find(twin.Name(QStringLiteral("ApplyButton")), ATSPI_ROLE_PUSH_BUTTON);
        const AccessibleNode* exit = main.Find(twin.Name(QStringLiteral("ExitMenu")), ATSPI_ROLE_MENU_ITEM, false);
        QVERIFY2(saves && games && enterSkip && apply && exit, app.Failure("A control is missing", main));
        QVERIFY(!enterSkip->Checked());

        QVERIFY(app.GrabFocus(saves->ref));
        QVERIFY(!app.WaitForFocus(saves->name, ATSPI_ROLE_TEXT).IsNull());
        QVERIFY(run.lumarc.Type(xWindow, QStringLiteral("saves")));
        QTRY_COMPARE_WITH_TIMEOUT(app.Text(saves->ref), QStringLiteral("saves"), kXWaitMs);
        QVERIFY(app.SetText(games->ref, QStringLiteral("games")));
        QCOMPARE(app.Text(games->ref), QStringLiteral("games"));
        QVERIFY(app.DoAction(*enterSkip));
        QVERIFY(!app.WaitForNode(main.ref, enterSkip->name, ATSPI_ROLE_CHECK_BOX,
                                 [](const AccessibleNode& box) { return box.Checked(); })
                     .IsNull());
        QVERIFY(!app.WaitForWindow(title + u'*', ATSPI_ROLE_FRAME).IsNull());

        const QString file = run.lumarc.emu + QStringLiteral("/KAVRO.CFG");
        const QString question = FmtLoadStr(StringId::OverwriteFile, file);
        QVERIFY(app.DoAction(*apply, QStringLiteral("Press")));
        // The question opens with the overwrite text; what each answer does
        // follows it.
        const AccessibleNode box = app.WaitForWindow(title, ATSPI_ROLE_ALERT, [&](const AccessibleNode& window) {
            const QList<const AccessibleNode*> nodes = window.All(true);
            return std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode* node) {
                return node->role == ATSPI_ROLE_LABEL && node->name.startsWith(question);
            });
        });
        QVERIFY(!box.IsNull());
        const AccessibleNode yes = app.WaitForFocus(QStringLiteral("Yes"), ATSPI_ROLE_PUSH_BUTTON);
        QVERIFY(!yes.IsNull());
        QCOMPARE(ReadAll(file), QByteArray());
        QVERIFY(app.DoAction(yes));
        QVERIFY(app.WaitForNoWindow(title, ATSPI_ROLE_ALERT));
        QVERIFY(!app.WaitForWindow(title, ATSPI_ROLE_FRAME).IsNull()); // the mark is gone
        // Values read as the emulator reads them: in capitals.
        const QByteArray written = ReadAll(file);
        QCOMPARE(ValueIn(written, "SaveDirectory"), QByteArray("SAVES"));
        QCOMPARE(ValueIn(written, "GameDirectory"), QByteArray("GAMES"));
        QCOMPARE(ValueIn(written, "EnterSkip"), QByteArray("1"));

        QVERIFY(app.DoAction(*exit));
        QVERIFY(run.lumarc.EndedCleanly());
        QVERIFY2(run.bus.Errors().isEmpty(), qPrintable(run.bus.Errors().join(u'\n')));
    }

    // Paths with "&" ("R&D"), said as they are, to the eye and to a screen
    // reader, where the program shows them in a line of its own: the stored
    // runner, which the Run With dialog's note names; the ROM "Tom & Jerry"
    // picked from the Favorites menu, at the window's foot.
    void ampersandsInPathsShownAsTheyAre()
    {
        Run run;
        const QString rom = run.lumarc.roms + QStringLiteral("/R&D/Tom & Jerry.smc");
        WriteRomImage(rom, "TOM & JERRY");
        const QString runner = run.lumarc.home.filePath(QStringLiteral("R&D/run&play"));
        run.lumarc.WriteRegistry({{QStringLiteral("KavroRunner"), runner}}, {rom});
        QVERIFY(run.Start());
        const QString xMain = run.lumarc.WaitForWindow(QStringLiteral("Lumarc"));
        QVERIFY(!xMain.isEmpty());

        QVERIFY(run.lumarc.Keys(xMain, {"alt+f", "w"})); // File > Run With...
        const QString xRunWith = run.lumarc.WaitForWindow(QStringLiteral("Run With"));
        QVERIFY(!xRunWith.isEmpty());
        const AccessibleNode runWith = run.app.WaitForWindow(QStringLiteral("Run With"));
        QVERIFY(!runWith.IsNull());
        QVERIFY(!run.app.WaitForNode(runWith.ref, QStringLiteral("\"%1\" was not found.").arg(runner), ATSPI_ROLE_LABEL)
                     .IsNull());
        QVERIFY(run.lumarc.Keys(xRunWith, {"Escape"}));
        QVERIFY(run.lumarc.WaitForNoWindow(QStringLiteral("Run With")));

        QVERIFY(run.lumarc.Keys(xMain, {"alt+v", "End", "Return"})); // the favourite, last in the menu
        const QString caption = rom + QStringLiteral(" - Lumarc");
        QVERIFY(!run.lumarc.WaitForWindow(caption).isEmpty());
        const AccessibleNode main = run.app.WaitForWindow(caption);
        QVERIFY(!main.IsNull());
        const AccessibleNode foot = run.app.WaitForNode(
            main.ref, QStringLiteral("Current ROM: TOM & JERRY \u2014 Tom & Jerry.smc"), ATSPI_ROLE_LABEL,
            [&](const AccessibleNode& node) { return node.description == QDir::toNativeSeparators(rom); });
        QVERIFY(!foot.IsNull());
        QVERIFY(run.lumarc.Keys(xMain, {"Escape"}));
        QVERIFY(run.lumarc.EndedCleanly());
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        AccessibilityBusTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_accessibility_bus_x11.moc"
