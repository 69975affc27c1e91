// The keyboard dialog: keys pressed in the slot edits, the special-key
// buttons, the typed scan code, and what its caller writes back into the two
// players' key lists.
#include "forms/dialogs/FScanKey.h"

#include "support/ExpectWindow.h"
#include "support/MainWindowFixture.h"
#include "widgets/KeySlotEdit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {
// The index in each list is the slot, from 0 to 11. The two lists share no code, so a test can
// tell from the numbers alone which player and which slot a key came from. They repeat the codes
// of kDefaultScanKey1 and kDefaultScanKey2 and must change together with those texts.
const QList<int> kDefault1 = {77, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81};
const QList<int> kDefault2 = {51, 49, 50, 37, 29, 56, 45, 44, 32, 31, 33, 46};

// Slots count from 0 and the edits from 1, so slot 11 is Btn12. A slot outside 0 to 11 gives null,
// and the callers use the result without a check.
QLineEdit* Slot(const QWidget& dialog, int slot)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("Btn") + QString::number(slot + 1));
}

QStringList SlotTexts(const QWidget& dialog)
{
    // Reads the edits and not the key table, so a caption that was not refreshed after a change
    // shows up as a difference.
    QStringList texts;
    for (int slot = 0; slot < 12; ++slot)
        texts << Slot(dialog, slot)->text();
    return texts;
}

QString LineOf(const QWidget& dialog) { return dialog.findChild<QLabel*>(u"AssignmentLine"_qs)->text(); }

// The slots of the dialog's row marked as changed by the last key.
QList<int> MarkedSlots(const QWidget& dialog)
{
    QList<int> marked;
    for (int slot = 0; slot < 12; ++slot)
        if (dialog.findChild<KeySlotEdit*>(QStringLiteral("Btn") + QString::number(slot + 1))->Marked())
            marked << slot;
    return marked;
}

// The expected texts come from ScanSlotText itself. A comparison with them proves which code a
// slot shows, not how the text is spelled; codesWithoutNames spells some texts out.
QStringList TextsOf(const QList<int>& codes)
{
    QStringList texts;
    for (int code : codes)
        texts << ScanSlotText(quint16(code));
    return texts;
}

// The codes with the two slots' codes exchanged.
QList<int> Swapped(QList<int> codes, int a, int b)
{
    // The list came in by value, so the shared constants stay as they are.
    codes.swapItemsAt(a, b);
    return codes;
}

// The slot's old code simply drops out of the row. This fits a key that no slot of the same row
// holds; for a key already in the row, the expected result is Swapped.
QList<int> With(QList<int> codes, int slot, int code)
{
    codes[slot] = code;
    return codes;
}

// A dialog for player 1 with the default keys of both players, shown and
// active, the focus on Btn1.
struct OpenDialog {
    // The order of these members matters: platform is made from scripted, and the dialog gets
    // platform. They are destroyed in reverse, so the dialog goes first.
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TScanKeyDialog dialog{platform, kAppTitle, nullptr};

    // The result is false when the window does not become active in time. The callers put the call
    // in QVERIFY, as later checks of the focus would mean little in an inactive window.
    bool Open()
    {
        // Both rows are loaded before the captions are refreshed. The second row has no slots on
        // screen, yet it must be filled, because a key pressed for player 1 can be taken from
        // player 2.
        dialog.ScanKeys.LoadRow(0, kDefaultScanKey1);
        dialog.ScanKeys.LoadRow(1, kDefaultScanKey2);
        dialog.RefreshKeyCaptions();
        dialog.show();
        return QTest::qWaitForWindowActive(&dialog);
    }
    QList<int> Row(int player) const
    {
        // Copies the stored codes of one player, 0 or 1, whether the dialog shows that row or not.
        return QList<int>(std::begin(dialog.ScanKeys.ScanKeys[player]), std::end(dialog.ScanKeys.ScanKeys[player]));
    }
};

// Holds back the key presses and releases that come to the application, as
// Qt's accessibility bridge does while a screen reader listens: each goes to
// the registry first and is delivered once the registry answers, no longer
// as from the keyboard. Here that is when Deliver() is called. Qt has by
// then asked the focused widget about each press and acted on the access
// keys among them, as the keys came.
class HeldKeys : public QObject {
public:
    HeldKeys() { qApp->installEventFilter(this); }
    ~HeldKeys() override { qApp->removeEventFilter(this); }

    void Deliver()
    {
        qApp->removeEventFilter(this);
        for (auto& [target, key] : m_held)
            if (target)
                QCoreApplication::postEvent(target, key.release());
        m_held.clear();
        QCoreApplication::sendPostedEvents();
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!event->spontaneous() || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        m_held.emplace_back(target,
                            std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(),
                                                        key->nativeScanCode(), key->nativeVirtualKey(),
                                                        key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                                                        key->count()));
        return true;
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QKeyEvent>>> m_held;
};

// The ways to end the dialog. OkButton is the one after which the tests expect changed settings;
// the other two must leave both lists as they were.
enum class Close { OkButton, CancelButton, CloseBox };

// Runs EditScanKeys; `act` works in the open dialog, which `close` then ends.
// Whether the dialog came, the checks in `act` held and `close` ended it.
bool RunEditScanKeys(ScriptedPlatform& scripted, int player, EmulatorSettingsRecord& settings,
                     const std::function<void(TScanKeyDialog&)>& act, Close close)
{
    // Set up before EditScanKeys is called, because this code has to run while that call still has
    // the dialog open.
    ExpectWindow<TScanKeyDialog> expected([&](TScanKeyDialog& dialog) {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // A failed check inside `act` returns from `act` alone. The switch below is still reached
        // and ends the dialog, so EditScanKeys can return.
        if (act)
            act(dialog);
        switch (close) {
        case Close::OkButton:
            QTest::mouseClick(dialog.findChild<QPushButton*>(u"OKButton"_qs), Qt::LeftButton);
            break;
        case Close::CancelButton:
            QTest::mouseClick(dialog.findChild<QPushButton*>(u"CancelButton"_qs), Qt::LeftButton);
            break;
        case Close::CloseBox:
            dialog.close();
            break;
        }
    });
    Platform platform = scripted.platform();
    EditScanKeys(platform, kAppTitle, nullptr, player, settings);
    // The caller gets a bare bool, so the reason for a failure is printed here.
    if (!expected.Done())
        qWarning("%s", expected.Failure());
    // QVERIFY would return without a value, which a function returning bool cannot do, so the
    // function behind the macro is called directly. It is reached only if the window was handled
    // as expected, and then checks that no modal window is left open.
    return expected.Done()
        && QTest::qVerify(!QApplication::activeModalWidget(), "!QApplication::activeModalWidget()", "", __FILE__,
                          __LINE__);
}
} // namespace

// Lets addColumn and QFETCH carry a Close in the test data. The macro specialises a Qt template
// and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Close)

class TestScanKeyDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void form();
    void firstKeyGoesToSlot0();
    void keysInSlotEdits_data();
    void keysInSlotEdits();
    void assignmentsAcrossPlayers();
    void tabMovesTheFocus();
    void altKey_data();
    void altKey();
    void keysThatComeLate_data();
    void keysThatComeLate();
    void noContextMenuOrComposedText();
    void specialKeyButtons_data();
    void specialKeyButtons();
    void otherButton_data();
    void otherButton();
    void editScanKeys_data();
    void editScanKeys();
    void codesWithoutNames();
    void everyKeyNameFits();
    void mainWindowButtons_data();
    void mainWindowButtons();
};

// Done before any dialog is built, since everyKeyNameFits measures text widths and these depend on
// the font.
void TestScanKeyDialog::initTestCase() { UseProgramFont(); }

// The window and the controls that make Enter and Esc keys to assign.
void TestScanKeyDialog::form()
{
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TScanKeyDialog dialog(platform, kAppTitle, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Keyboard ScanKeys"));
    // The designed size, and the line of what a key did under the pad.
    QCOMPARE(dialog.minimumSize().width(), 472);
    QVERIFY(dialog.minimumSize().height() >= 363);
    QCOMPARE(dialog.maximumSize(), dialog.minimumSize());
    QCOMPARE(dialog.findChild<QLabel*>(u"PlayerLabel"_qs)->text(), u"Player 1"_qs);
    dialog.SetTag(1);
    QCOMPARE(dialog.findChild<QLabel*>(u"PlayerLabel"_qs)->text(), u"Player 2"_qs);
    QCOMPARE(dialog.findChild<QLabel*>(u"HintLabel"_qs)->text(),
             u"Esc and Enter are keys to assign: Alt+K is OK, Alt+C is Cancel. Tab skips a slot."_qs);
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
    }
    // Every bar joins one slot edit: it starts on the edge of exactly one.
    const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    QCOMPARE(edits.size(), 12);
    for (int n = 1; n <= 12; ++n) {
        const auto* bar = dialog.findChild<QWidget*>(QStringLiteral("Shape") + QString::number(n));
        QVERIFY(bar);
        const QRect r = bar->geometry();
        QCOMPARE(std::min(r.width(), r.height()), 4);
        QVERIFY(std::max(r.width(), r.height()) >= 31 && std::max(r.width(), r.height()) <= 95);
        int touching = 0;
        for (const QLineEdit* edit : edits)
            touching += edit->geometry().adjusted(-1, -1, 1, 1).intersects(r) ? 1 : 0;
        QVERIFY2(touching == 1, qPrintable(bar->objectName()));
    }
}

void TestScanKeyDialog::firstKeyGoesToSlot0()
{
    OpenDialog d;
    QVERIFY(d.Open());
    // No setFocus comes before this: the dialog has to put the focus on the first slot by itself
    // when it opens.
    QCOMPARE(d.dialog.focusWidget(), Slot(d.dialog, 0));
    QCOMPARE(d.dialog.ActiveKeyEdit(), Slot(d.dialog, 0));
    QTest::keyClick(d.dialog.focusWidget(), Qt::Key_Space);
    QCOMPARE(SlotTexts(d.dialog), TextsOf(With(kDefault1, 0, 57)));
}

void TestScanKeyDialog::keysInSlotEdits_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QList<int>>("row1");
    QTest::addColumn<QList<int>>("row2");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QList<int>>("marked"); // the own slots shown as changed
    QTest::addColumn<int>("focus");         // the slot that has the focus afterwards

    const Qt::KeyboardModifiers none;
    QTest::newRow("letter") << 0 << int(Qt::Key_Q) << none << With(kDefault1, 0, 16) << kDefault2
                            << "Right is now Q in place of RIGHT" << QList<int>{0} << 1;
    // START holds ENTER: the two slots exchange their keys.
    QTest::newRow("Enter") << 0 << int(Qt::Key_Return) << none << Swapped(kDefault1, 0, 4) << kDefault2
                           << "ENTER was START; START is now RIGHT" << QList<int>{0, 4} << 1;
    QTest::newRow("Esc") << 7 << int(Qt::Key_Escape) << none << With(kDefault1, 7, 1) << kDefault2
                         << "Y is now ESC in place of DEL" << QList<int>{7} << 8;
    QTest::newRow("Shift tapped") << 2 << int(Qt::Key_Shift) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << With(kDefault1, 2, 42) << kDefault2 << "Down is now LSHFT in place of DOWN"
                                  << QList<int>{2} << 3;
    QTest::newRow("arrow on SELECT") << 5 << int(Qt::Key_Up) << none << Swapped(kDefault1, 3, 5) << kDefault2
                                     << "UP was Up; Up is now RSHIFT" << QList<int>{3, 5} << 6;
    QTest::newRow("the last slot goes on to OK") << 11 << int(Qt::Key_W) << none << With(kDefault1, 11, 17) << kDefault2
                                                 << "R is now W in place of PGDN" << QList<int>{11} << -1;
    QTest::newRow("same key") << 1 << int(Qt::Key_Left) << none << kDefault1 << kDefault2 << "Left is LEFT already"
                              << QList<int>{} << 2;
    QTest::newRow("F11 has no scan code")
        << 0 << int(Qt::Key_F11) << none << kDefault1 << kDefault2
        << "F11 cannot be assigned: the emulator knows no scan code for it" << QList<int>{} << 0;
    QTest::newRow("Pause has no scan code")
        << 3 << int(Qt::Key_Pause) << none << kDefault1 << kDefault2
        << "Pause cannot be assigned: the emulator knows no scan code for it" << QList<int>{} << 3;
    // Player 2's START is CTRL: it takes slot 0's old key.
    QTest::newRow("key of the other player")
        << 0 << int(Qt::Key_Control) << Qt::KeyboardModifiers(Qt::ControlModifier) << With(kDefault1, 0, 29)
        << With(kDefault2, 4, 77) << "CTRL was Player 2's START; Player 2's START is now RIGHT" << QList<int>{0} << 1;
}

void TestScanKeyDialog::keysInSlotEdits()
{
    QFETCH(int, slot);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QList<int>, row1);
    QFETCH(QList<int>, row2);
    QFETCH(QString, line);
    QFETCH(QList<int>, marked);
    QFETCH(int, focus);

    OpenDialog d;
    QVERIFY(d.Open());
    QLineEdit* edit = Slot(d.dialog, slot);
    edit->setFocus();
    QCOMPARE(d.dialog.ActiveKeyEdit(), edit);
    QTest::keyClick(edit, Qt::Key(key), modifiers);

    QCOMPARE(d.Row(0), row1);
    QCOMPARE(d.Row(1), row2);
    QCOMPARE(SlotTexts(d.dialog), TextsOf(row1));
    QCOMPARE(LineOf(d.dialog), line);
    QCOMPARE(MarkedSlots(d.dialog), marked);
    QVERIFY(d.dialog.isVisible()); // Enter and Esc do not close it
    QCOMPARE(d.dialog.focusWidget(),
             focus < 0 ? d.dialog.findChild<QWidget*>(u"OKButton"_qs) : static_cast<QWidget*>(Slot(d.dialog, focus)));
}

// The keys of the account, given in player 1's dialog one after the
// other: each taking is said in the line, the other player's slots by name,
// and the marks follow the last key only.
void TestScanKeyDialog::assignmentsAcrossPlayers()
{
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        int slot; // where the key goes: the focus is moved there first
        const char* line;
        QList<int> marked;
    };
    const Qt::KeyboardModifiers none;
    const QList<Step> steps = {
        {Qt::Key_D, none, 0, "D was Player 2's A; Player 2's A is now RIGHT", {0}},
        {Qt::Key_D, none, 1, "D was Right; Right is now LEFT", {0, 1}},
        {Qt::Key_Right, none, 4, "RIGHT was Player 2's A; Player 2's A is now ENTER", {4}},
        {Qt::Key_Escape, none, 4, "START is now ESC in place of RIGHT", {4}},
        {Qt::Key_Enter, Qt::KeypadModifier, 4, "ENTER was Player 2's A; Player 2's A is now ESC", {4}},
        {Qt::Key_Enter, Qt::KeypadModifier, 4, "START is ENTER already", {}},
        {Qt::Key_D, none, 8, "D was Left; Left is now HOME", {1, 8}},
    };
    OpenDialog d;
    QVERIFY(d.Open());
    for (const Step& step : steps) {
        Slot(d.dialog, step.slot)->setFocus();
        QTest::keyClick(Slot(d.dialog, step.slot), Qt::Key(step.key), step.modifiers);
        QCOMPARE(LineOf(d.dialog), QString::fromLatin1(step.line));
        QCOMPARE(MarkedSlots(d.dialog), step.marked);
    }
    QCOMPARE(d.Row(0), (QList<int>{75, 71, 80, 72, 28, 54, 79, 83, 32, 82, 73, 81}));
    QCOMPARE(d.Row(1), (QList<int>{51, 49, 50, 37, 29, 56, 45, 44, 1, 31, 33, 46}));
}

void TestScanKeyDialog::tabMovesTheFocus()
{
    OpenDialog d;
    QVERIFY(d.Open());
    QTest::keyClick(Slot(d.dialog, 0), Qt::Key_Tab);
    QCOMPARE(d.dialog.focusWidget(), Slot(d.dialog, 1));
    QCOMPARE(d.dialog.ActiveKeyEdit(), Slot(d.dialog, 1));
    QCOMPARE(SlotTexts(d.dialog), TextsOf(kDefault1));
    // Shift+Tab and Ctrl+Tab: the Shift and Ctrl keys held down begin a
    // chord and assign nothing, and the focus moves back and on.
    QTest::keyPress(Slot(d.dialog, 1), Qt::Key_Shift);
    QTest::keyClick(Slot(d.dialog, 1), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyRelease(d.dialog.focusWidget(), Qt::Key_Shift, Qt::ShiftModifier);
    QCOMPARE(d.dialog.focusWidget(), Slot(d.dialog, 0));
    QTest::keyPress(Slot(d.dialog, 0), Qt::Key_Control);
    QTest::keyClick(Slot(d.dialog, 0), Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyRelease(d.dialog.focusWidget(), Qt::Key_Control, Qt::ControlModifier);
    QCOMPARE(d.dialog.focusWidget(), Slot(d.dialog, 1));
    QTest::keyPress(Slot(d.dialog, 1), Qt::Key_Control);
    QTest::keyClick(Slot(d.dialog, 1), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyRelease(d.dialog.focusWidget(), Qt::Key_Control, Qt::ControlModifier);
    QCOMPARE(d.dialog.focusWidget(), Slot(d.dialog, 0));
    QCOMPARE(SlotTexts(d.dialog), TextsOf(kDefault1));
    QCOMPARE(d.Row(1), kDefault2);
    QCOMPARE(LineOf(d.dialog), QString());

    // Esc with the focus on a button does not close the dialog either.
    d.dialog.findChild<QPushButton*>(u"OKButton"_qs)->setFocus();
    QTest::keyClick(d.dialog.findChild<QPushButton*>(u"OKButton"_qs), Qt::Key_Escape);
    QVERIFY(d.dialog.isVisible());
}

// Alt is assigned when it is pressed and released alone, as a tap of it
// opens a menu bar; held for an access key it belongs to the access key.
void TestScanKeyDialog::altKey_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("keys"); // "alt" a tap, "repeat" a held Alt, else Alt+letter or Alt+Shift
    QTest::addColumn<QList<int>>("row1");
    QTest::addColumn<QList<int>>("row2");
    // Player 2's SELECT is ALT: it takes the slot's old key.
    QTest::newRow("Alt tapped") << 0 << "alt" << With(kDefault1, 0, 56) << With(kDefault2, 5, 77);
    QTest::newRow("Alt held, then released") << 3 << "repeat" << With(kDefault1, 3, 56) << With(kDefault2, 5, 72);
    QTest::newRow("Alt+O, input box cancelled") << 0 << "O" << kDefault1 << kDefault2;
    QTest::newRow("Alt+T on Left") << 1 << "T" << With(kDefault1, 1, 15) << kDefault2;
    QTest::newRow("Alt+Shift is a chord") << 2 << "shift" << kDefault1 << kDefault2;
    QTest::newRow("Ctrl+D assigns D") << 0 << "ctrl+D" << With(kDefault1, 0, 32) << With(kDefault2, 8, 77);
}

void TestScanKeyDialog::altKey()
{
    QFETCH(int, slot);
    QFETCH(QString, keys);
    QFETCH(QList<int>, row1);
    QFETCH(QList<int>, row2);

    OpenDialog d;
    d.scripted.inputAnswers << std::nullopt;
    QVERIFY(d.Open());
    QLineEdit* edit = Slot(d.dialog, slot);
    edit->setFocus();
    if (keys == u"alt"_qs) {
        QTest::keyClick(edit, Qt::Key_Alt);
    } else if (keys == u"repeat"_qs) {
        QTest::keyPress(edit, Qt::Key_Alt);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, QString(), true);
        QApplication::sendEvent(edit, &repeat);
        QCOMPARE(d.Row(0), kDefault1); // nothing until it is released
        QTest::keyRelease(edit, Qt::Key_Alt);
    } else if (keys == u"shift"_qs) {
        // Alt goes down, Shift is pressed and released, Alt comes up.
        QTest::keyPress(edit, Qt::Key_Alt);
        QTest::keyClick(edit, Qt::Key_Shift, Qt::AltModifier);
        QTest::keyRelease(edit, Qt::Key_Alt, Qt::AltModifier);
    } else if (keys == u"ctrl+D"_qs) {
        QTest::keyPress(edit, Qt::Key_Control);
        QTest::keyClick(edit, Qt::Key_D, Qt::ControlModifier);
        QTest::keyRelease(d.dialog.focusWidget(), Qt::Key_Control, Qt::ControlModifier);
    } else {
        // Alt goes down, the letter is pressed and released, Alt comes up.
        QTest::keyClick(edit, Qt::Key(keys.front().unicode()), Qt::AltModifier);
        QCOMPARE(d.scripted.AskedOf(u"InputQuery"_qs).size(), keys == u"O"_qs ? 1 : 0);
    }

    QCOMPARE(d.Row(0), row1);
    QCOMPARE(d.Row(1), row2);
    QCOMPARE(SlotTexts(d.dialog), TextsOf(row1));
    // After an assignment the focus is on the next slot; a cancelled input
    // box and a chord leave it on the slot.
    QCOMPARE(d.dialog.focusWidget(), row1 == kDefault1 ? edit : Slot(d.dialog, slot + 1));
}

// Keys held back and delivered late, as beside a screen reader: an access key
// has acted by then, and an assignment may have moved the focus on. Whether
// Alt, Shift or Ctrl was tapped alone is still decided in the order the keys
// were pressed, and each late key goes to the slot that has the focus when
// it comes.
void TestScanKeyDialog::keysThatComeLate_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QList<QKeyCombination>>("keys"); // each pressed and released
    QTest::addColumn<QList<int>>("row1");
    QTest::addColumn<QList<int>>("row2");
    QTest::addColumn<int>("focus");
    // Player 2's SELECT is ALT and A is D: they take the slots' old keys.
    QTest::newRow("Alt tapped") << 0 << QList<QKeyCombination>{Qt::Key_Alt} << With(kDefault1, 0, 56)
                                << With(kDefault2, 5, 77) << 1;
    QTest::newRow("Alt+T: TAB, and no Alt on the next slot")
        << 0 << QList<QKeyCombination>{Qt::AltModifier | Qt::Key_T} << With(kDefault1, 0, 15) << kDefault2 << 1;
    QTest::newRow("D, then Alt tapped on the next slot")
        << 0 << QList<QKeyCombination>{Qt::Key_D, Qt::Key_Alt} << With(With(kDefault1, 0, 32), 1, 56)
        << With(With(kDefault2, 8, 77), 5, 75) << 2;
    QTest::newRow("Alt+T, then Alt tapped") << 0 << QList<QKeyCombination>{Qt::AltModifier | Qt::Key_T, Qt::Key_Alt}
                                            << With(With(kDefault1, 0, 15), 1, 56) << With(kDefault2, 5, 75) << 2;
    QTest::newRow("Shift+Tab") << 1 << QList<QKeyCombination>{Qt::ShiftModifier | Qt::Key_Backtab} << kDefault1
                               << kDefault2 << 0;
    QTest::newRow("Ctrl+D") << 0 << QList<QKeyCombination>{Qt::ControlModifier | Qt::Key_D} << With(kDefault1, 0, 32)
                            << With(kDefault2, 8, 77) << 1;
}

void TestScanKeyDialog::keysThatComeLate()
{
    QFETCH(int, slot);
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QList<int>, row1);
    QFETCH(QList<int>, row2);
    QFETCH(int, focus);

    OpenDialog d;
    QVERIFY(d.Open());
    Slot(d.dialog, slot)->setFocus();
    QWindow* window = d.dialog.windowHandle();
    HeldKeys held;
    // As from the keyboard: each modifier goes down before the key and up
    // after it.
    for (const QKeyCombination key : keys)
        QTest::keyClick(window, key.key(), key.keyboardModifiers());
    held.Deliver();

    QCOMPARE(d.Row(0), row1);
    QCOMPARE(d.Row(1), row2);
    QCOMPARE(SlotTexts(d.dialog), TextsOf(row1));
    QCOMPARE(d.dialog.focusWidget(), Slot(d.dialog, focus));
}

// The slots have no context menu, from the mouse or the Menu key, and take no
// composed text.
void TestScanKeyDialog::noContextMenuOrComposedText()
{
    OpenDialog d;
    QVERIFY(d.Open());
    QLineEdit* edit = Slot(d.dialog, 0);
    bool popup = false;
    // Closes a menu that would otherwise wait for the user.
    QTimer closer;
    // The timer has to run before the events are sent. A menu opened with its own event loop would
    // keep sendEvent from returning, and the timer still fires inside that loop.
    connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            popup = true;
            menu->close();
        }
    });
    closer.start(10);
    for (const QContextMenuEvent::Reason reason : {QContextMenuEvent::Keyboard, QContextMenuEvent::Mouse}) {
        QContextMenuEvent menu(reason, edit->rect().center(), edit->mapToGlobal(edit->rect().center()));
        QApplication::sendEvent(edit, &menu);
    }
    QVERIFY(!popup);
    // `popup` catches a menu that waited and was closed by the timer. This catches one that was
    // just opened without waiting, before the timer could see it.
    QVERIFY(!QApplication::activePopupWidget());

    QCOMPARE(edit->inputMethodQuery(Qt::ImEnabled).toBool(), false);
    QInputMethodEvent composed;
    composed.setCommitString(u"\u00FA"_qs);
    // Sent straight to the edit, so the answer to ImEnabled does not keep it away. The edit itself
    // must refuse the text.
    QApplication::sendEvent(edit, &composed);
    QCOMPARE(SlotTexts(d.dialog), TextsOf(kDefault1));
}

void TestScanKeyDialog::specialKeyButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<int>>("row1");
    QTest::newRow("Tab") << "AssignTabButton" << With(kDefault1, 2, 15);
    // Right Shift is 54, which slot 5 holds, so it changes places with the 80 of slot 2. The codes
    // of the other two buttons, 15 and 55, are in neither row and simply replace 80.
    QTest::newRow("right Shift") << "AssignRShiftButton" << Swapped(kDefault1, 2, 5);
    QTest::newRow("Print Screen") << "PrintScreenButton" << With(kDefault1, 2, 55);
}

void TestScanKeyDialog::specialKeyButtons()
{
    QFETCH(QString, button);
    QFETCH(QList<int>, row1);
    OpenDialog d;
    QVERIFY(d.Open());
    Slot(d.dialog, 2)->setFocus();
    QTest::mouseClick(d.dialog.findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(SlotTexts(d.dialog), TextsOf(row1));
    QCOMPARE(d.dialog.focusWidget(), Slot(d.dialog, 3));
    QVERIFY(d.scripted.asked.isEmpty());
}

void TestScanKeyDialog::otherButton_data()
{
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<QList<int>>("row1");
    QTest::addColumn<QString>("message");

    QTest::newRow("57") << std::optional<QString>(u"57"_qs) << With(kDefault1, 0, 57) << QString();
    QTest::newRow("hexadecimal") << std::optional<QString>(u"$2A"_qs) << With(kDefault1, 0, 42) << QString();
    QTest::newRow("a key of the row") << std::optional<QString>(u"80"_qs) << Swapped(kDefault1, 0, 2) << QString();
    QTest::newRow("83") << std::optional<QString>(u"83"_qs) << Swapped(kDefault1, 0, 7) << QString();
    QTest::newRow("0") << std::optional<QString>(u"0"_qs) << kDefault1
                       << "'0' is not a valid scancode number.\nA scancode is a number from 1 to 83.";
    QTest::newRow("84") << std::optional<QString>(u"84"_qs) << kDefault1
                        << "'84' is not a valid scancode number.\nA scancode is a number from 1 to 83.";
    QTest::newRow("65593 whose low bits are 57")
        << std::optional<QString>(u"65593"_qs) << kDefault1
        << "'65593' is not a valid scancode number.\nA scancode is a number from 1 to 83.";
    QTest::newRow("abc") << std::optional<QString>(u"abc"_qs) << kDefault1
                         << "'abc' is not a valid scancode number.\nA scancode is a number from 1 to 83.";
    QTest::newRow("empty") << std::optional<QString>(QString()) << kDefault1
                           << "'' is not a valid scancode number.\nA scancode is a number from 1 to 83.";
    QTest::newRow("cancelled") << std::optional<QString>() << kDefault1 << QString();
}

void TestScanKeyDialog::otherButton()
{
    QFETCH(std::optional<QString>, typed);
    QFETCH(QList<int>, row1);
    QFETCH(QString, message);

    OpenDialog d;
    d.scripted.inputAnswers << typed;
    QVERIFY(d.Open());
    QTest::mouseClick(d.dialog.findChild<QPushButton*>(u"Button1"_qs), Qt::LeftButton);

    const QList<lumarc::test::Asked> input = d.scripted.AskedOf(u"InputQuery"_qs);
    QCOMPARE(input.size(), 1);
    QCOMPARE(input[0].caption, u"Assign Special Keys"_qs);
    QCOMPARE(input[0].text, u"Please specify the desired Special Key Scancode:"_qs);
    QCOMPARE(input[0].value, QString());

    const QList<lumarc::test::Asked> boxes = d.scripted.AskedOf(u"MessageBox"_qs);
    if (message.isEmpty()) {
        QVERIFY(boxes.isEmpty());
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, message);
        QCOMPARE(boxes[0].caption, u"Lumarc"_qs);
        QCOMPARE(boxes[0].icon, MsgIcon::Error);
        QCOMPARE(boxes[0].buttons, MsgButtons::Ok);
    }
    QCOMPARE(d.Row(0), row1);
    QCOMPARE(d.Row(1), kDefault2);
    QCOMPARE(SlotTexts(d.dialog), TextsOf(row1));
    // Taken, the code moves the focus on; refused or cancelled, the focus
    // goes back to the slot.
    QCOMPARE(d.dialog.focusWidget(), Slot(d.dialog, row1 != kDefault1 ? 1 : 0));
}

void TestScanKeyDialog::editScanKeys_data()
{
    QTest::addColumn<int>("player");
    QTest::addColumn<QByteArray>("key1");
    QTest::addColumn<QByteArray>("key2");
    QTest::addColumn<int>("press"); // a key pressed in Btn1, 0 for none
    QTest::addColumn<Close>("close");
    QTest::addColumn<QByteArray>("key1After");
    QTest::addColumn<QByteArray>("key2After");

    const QByteArray d1 = kDefaultScanKey1;
    const QByteArray d2 = kDefaultScanKey2;
    // The default codes without spaces. A list that is written comes out with ", " between its
    // items, so its spacing tells whether it was written.
    const QByteArray tight1 = "77,75,80,72,28,54,79,83,71,82,73,81";
    // Uneven spaces and an item that is no number show in the same way whether the second list was
    // written. Its fourth item reads as the default, 37.
    const QByteArray odd2 = "51,49, 50,zz ,29,56,45,44,32,31,33,46";

    QTest::newRow("OK respaces the own list only") << 0 << tight1 << odd2 << 0 << Close::OkButton << d1 << odd2;
    QTest::newRow("player 1 key") << 0 << d1 << odd2 << int(Qt::Key_Q) << Close::OkButton
                                  << QByteArray("16, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81") << odd2;
    QTest::newRow("player 2 key") << 1 << tight1 << d2 << int(Qt::Key_Q) << Close::OkButton << tight1
                                  << QByteArray("16, 49, 50, 37, 29, 56, 45, 44, 32, 31, 33, 46");
    // N is 49, held by slot 1 of player 2, which gets 77 in return. Both lists are then written,
    // so "zz" turns into 37 and the spacing becomes even.
    QTest::newRow("a key taken from player 2 is written to both")
        << 0 << d1 << odd2 << int(Qt::Key_N) << Close::OkButton
        << QByteArray("49, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81")
        << QByteArray("51, 77, 50, 37, 29, 56, 45, 44, 32, 31, 33, 46");
    // The other direction: 28 leaves slot 4 of player 1, and that slot gets the 51 of player 2.
    QTest::newRow("a key taken from player 1 is written to both")
        << 1 << tight1 << d2 << int(Qt::Key_Return) << Close::OkButton
        << QByteArray("77, 75, 80, 72, 51, 54, 79, 83, 71, 82, 73, 81")
        << QByteArray("28, 49, 50, 37, 29, 56, 45, 44, 32, 31, 33, 46");
    // The exchange has already happened in the dialog's table when Cancel is clicked, so the
    // settings must not have been touched before OK.
    QTest::newRow("Cancel after a swap across players")
        << 0 << tight1 << odd2 << int(Qt::Key_N) << Close::CancelButton << tight1 << odd2;
    QTest::newRow("close box after a swap across players")
        << 0 << tight1 << odd2 << int(Qt::Key_N) << Close::CloseBox << tight1 << odd2;
    QTest::newRow("Enter and Esc are assigned, OK closes")
        << 0 << d1 << d2 << int(Qt::Key_Escape) << Close::OkButton
        << QByteArray("1, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81") << d2;
    QTest::newRow("item that is not a number takes the default")
        << 0 << QByteArray("77, 75, DOWN, 72, 28, 54, 79, 83, 71, 82, 73, 81") << d2 << 0 << Close::OkButton << d1
        << d2;
    // Places 0 and 1 keep 10 and 11, and places 2 to 11 are filled from the default at the same
    // place.
    QTest::newRow("short list gets the defaults and twelve items")
        << 0 << QByteArray("10,11") << d2 << 0 << Close::OkButton
        << QByteArray("10, 11, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81") << d2;
    QTest::newRow("empty list") << 1 << d1 << QByteArray() << 0 << Close::OkButton << d1 << d2;
    // The extra items have no slot and need not be numbers. They are carried along behind the
    // twelve keys, with the spacing made even.
    QTest::newRow("items after the twelfth are kept")
        << 0 << tight1 + ",99, x" << d2 << int(Qt::Key_Q) << Close::OkButton
        << QByteArray("16, 75, 80, 72, 28, 54, 79, 83, 71, 82, 73, 81, 99, x") << d2;
}

void TestScanKeyDialog::editScanKeys()
{
    QFETCH(int, player);
    QFETCH(QByteArray, key1);
    QFETCH(QByteArray, key2);
    QFETCH(int, press);
    QFETCH(Close, close);
    QFETCH(QByteArray, key1After);
    QFETCH(QByteArray, key2After);

    ScriptedPlatform scripted;
    EmulatorSettingsRecord settings;
    settings.ScanKey1 = key1;
    settings.ScanKey2 = key2;
    // A value for a setting that the dialog has no business with, so the comparison of the whole
    // records notices if it gets changed.
    settings.JoyMap = "0,0";
    EmulatorSettingsRecord expected = settings;
    expected.ScanKey1 = key1After;
    expected.ScanKey2 = key2After;

    QVERIFY(RunEditScanKeys(
        scripted, player, settings,
        [&](TScanKeyDialog& dialog) {
            QCOMPARE(dialog.Tag(), player);
            if (press)
                QTest::keyClick(Slot(dialog, 0), Qt::Key(press));
            QVERIFY(dialog.isVisible());
        },
        close));
    // The two lists are compared first because QCOMPARE prints both values; the record comparison
    // after them covers the remaining settings.
    QCOMPARE(settings.ScanKey1, expected.ScanKey1);
    QCOMPARE(settings.ScanKey2, expected.ScanKey2);
    QVERIFY(settings == expected);
    QVERIFY(scripted.asked.isEmpty());
}

// Stored numbers that are no key are shown as a number and "?"; the keys
// named by blanks or shared names show as such, and all go back unchanged.
void TestScanKeyDialog::codesWithoutNames()
{
    ScriptedPlatform scripted;
    EmulatorSettingsRecord settings;
    settings.ScanKey1 = "78, 12, 74, 0, 300, -1, $10, 83, 84, 82, 73, 81";
    settings.ScanKey2 = kDefaultScanKey2;
    QStringList shown;
    // The texts are copied while the dialog is open and compared after it has closed.
    QVERIFY(RunEditScanKeys(
        scripted, 0, settings, [&](TScanKeyDialog& dialog) { shown = SlotTexts(dialog); }, Close::OkButton));
    // The texts hold the code as 16 bits, so -1 shows as 65535, and $10 shows as 16. Both 12 and
    // 74 are named "-", and the number in front tells them apart.
    QCOMPARE(shown,
             QStringList({u"78   "_qs, u"12 -"_qs, u"74 -"_qs, u"0 ?"_qs, u"300 ?"_qs, u"65535 ?"_qs, u"16 Q"_qs,
                          u"83 DEL"_qs, u"84 ?"_qs, u"82 INS"_qs, u"73 PGUP"_qs, u"81 PGDN"_qs}));
    QCOMPARE(settings.ScanKey1, QByteArray("78, 12, 74, 0, 300, 65535, 16, 83, 84, 82, 73, 81"));
}

// Every key's text is read in full in the 56-pixel slot edits.
void TestScanKeyDialog::everyKeyNameFits()
{
    OpenDialog d;
    QVERIFY(d.Open());
    QLineEdit* edit = Slot(d.dialog, 0);
    // The width left for text: the style's frame and a margin of 2 pixels come off both sides.
    // With a frame of 2 pixels, 56 - 2 * (2 + 2) = 48.
    const int room = edit->width() - 2 * (edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2);
    for (int code = 1; code <= 83; ++code) {
        // Written straight into the table, so the caption must be refreshed by hand. The font is
        // read again after each refresh, as it may differ with the text.
        d.dialog.ScanKeys.ScanKeys[0][0] = quint16(code);
        d.dialog.RefreshKeyCaptions();
        QCOMPARE(edit->text(), ScanSlotText(quint16(code)));
        QVERIFY2(QFontMetrics(edit->font()).horizontalAdvance(edit->text()) <= room, qPrintable(edit->text()));
    }
    // Short texts keep the dialog's font.
    QCOMPARE(Slot(d.dialog, 1)->font(), d.dialog.font());
}

void TestScanKeyDialog::mainWindowButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("player");
    QTest::newRow("player 1") << "ScanKey1Button" << 0;
    QTest::newRow("player 2") << "ScanKey2Button" << 1;
}

// The Input page's buttons open the dialog for their player, and OK changes
// that player's list in the settings held in memory.
void TestScanKeyDialog::mainWindowButtons()
{
    QFETCH(QString, button);
    QFETCH(int, player);

    MainWindow w;
    EmulatorSettingsRecord& settings = w.state.EmulatorSettings;
    settings.ScanKey1 = kDefaultScanKey1;
    settings.ScanKey2 = kDefaultScanKey2;
    w.Build();

    // Neither player, so a dialog that never came cannot pass for player 1.
    int shownFor = -1;
    ExpectWindow<TScanKeyDialog> expected([&](TScanKeyDialog& dialog) {
        QCOMPARE(dialog.parentWidget(), w.form.get());
        shownFor = dialog.Tag();
        QTest::keyClick(Slot(dialog, 0), Qt::Key_Q);
        dialog.findChild<QPushButton*>(u"OKButton"_qs)->click();
    });
    w.Child<QPushButton>(button)->click();
    QVERIFY2(expected.Done(), expected.Failure());
    QVERIFY(!QApplication::activeModalWidget());

    QCOMPARE(shownFor, player);
    // Code 16 is in neither default list, so nothing is taken from the other player and that list
    // must keep its exact bytes.
    const QByteArray& own = player == 0 ? settings.ScanKey1 : settings.ScanKey2;
    const QByteArray& other = player == 0 ? settings.ScanKey2 : settings.ScanKey1;
    QVERIFY2(own.startsWith("16, "), own.constData());
    QCOMPARE(other, QByteArray(player == 0 ? kDefaultScanKey2 : kDefaultScanKey1));
    QVERIFY(w.scripted.asked.isEmpty());
}

// Creates the QApplication before the tests run. The moc file is included below because a class
// with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestScanKeyDialog)
#include "test_scan_key_dialog.moc"
