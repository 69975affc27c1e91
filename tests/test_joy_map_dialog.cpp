// The joystick dialog: numbers typed into the slot edits, how it closes, and
// the map its caller stores.
#include "forms/dialogs/FJoyMap.h"

#include "core/EmulatorSettings.h"
#include "support/ExpectWindow.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {
// Reads Btn1 to Btn8 by object name, in slot order, so index 2 of the list is the text of Btn3.
// The result of findChild is used directly, so the names in the dialog and here must agree.
QStringList SlotTexts(const QWidget& dialog)
{
    QStringList texts;
    for (int n = 1; n <= 8; ++n)
        texts << dialog.findChild<QLineEdit*>(QStringLiteral("Btn") + QString::number(n))->text();
    return texts;
}

// How the test ends the dialog.
enum class Close { OkButton, Enter, CancelButton, Esc, CloseBox };

// The key is held as a plain int and cast back to Qt::Key at the click. The modifiers are kept
// apart so that a row can tell a keypad digit from one of the main keys.
struct Keystroke {
    int key;
    Qt::KeyboardModifiers modifiers;
};
} // namespace

// The macro specialises a Qt template, so it stands outside the anonymous namespace and before the
// first use of the types as data columns.
Q_DECLARE_METATYPE(Close)
Q_DECLARE_METATYPE(Keystroke)

class TestJoyMapDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void form();
    // QtTest pairs slots by name alone: the one ending in _data fills the table, then the one
    // without the suffix runs once for each row.
    void editJoyMap_data();
    void editJoyMap();
    void digitsByTheClock_data();
    void digitsByTheClock();
    void mainWindowButton();
};

// Checks the dialog as constructed, without showing it.
void TestJoyMapDialog::form()
{
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TJoyMapDialog dialog(platform, kAppTitle, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Joystick Mapping"));
    // The constructor loads no map. Whoever creates the dialog fills JoyButtons and then calls
    // ShowJoyButtons, as digitsByTheClock does.
    QVERIFY(dialog.JoyButtons.isEmpty());
    // QDialog presses its default button on Return, so this decides whether Enter saves or
    // discards.
    QVERIFY(dialog.findChild<QPushButton*>(u"OKButton"_qs)->isDefault());
    QVERIFY(!dialog.findChild<QPushButton*>(u"CancelButton"_qs)->isDefault());
    QCOMPARE(dialog.findChild<QLabel*>(u"HintLabel"_qs)->text(),
             u"Type a button's number (1 to 255, 0 for none) or press the button on the pad."_qs);
    QVERIFY(dialog.maximumSize().width() > 438); // sizeable
    // Every control lies within the client area.
    for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(dialog.rect().contains(child->geometry()), qPrintable(child->objectName()));
    // findChild gives null for a missing name, which fails the check. The numbers have gaps:
    // Shape1 and Shape3 to Shape5 are not looked for.
    for (int n : {2, 6, 7, 8, 9, 10, 11, 12})
        QVERIFY(dialog.findChild<QWidget*>(QStringLiteral("Shape") + QString::number(n)));
}

void TestJoyMapDialog::editJoyMap_data()
{
    QTest::addColumn<QByteArray>("map");
    // Counted from 0, while the edits count from 1: slot 2 is Btn3.
    QTest::addColumn<int>("slot");
    QTest::addColumn<QList<Keystroke>>("keys");
    QTest::addColumn<Close>("close");
    QTest::addColumn<QStringList>("shown"); // the slot texts before closing
    // Compared byte for byte, spaces included, which is how a map written by OK is told from one
    // left alone.
    QTest::addColumn<QByteArray>("mapAfter");

    const QByteArray def = kDefaultJoyMap;
    // The default map as the edits show it: an item 0 reads "None", another number n reads "Button
    // #n".
    const QStringList defShown = {"None",      "None",      "Button #1", "Button #3",
                                  "Button #2", "Button #4", "Button #5", "Button #6"};
    // Works on a copy, so each row starts again from the default texts.
    auto shownWith = [&](int slot, const QString& text) {
        QStringList s = defShown;
        s[slot] = text;
        return s;
    };
    const Qt::KeyboardModifiers none;

    // OK writes the items joined by a comma and one space even when no key was typed, so the stray
    // space in "1 ,3" goes too.
    QTest::newRow("unchanged, OK respaces")
        << QByteArray("0,0,1 ,3,2,4,5,6") << 0 << QList<Keystroke>{} << Close::OkButton << defShown << def;
    // The first digit replaces what the slot held: Btn3 goes from 1 to 7, not to 17.
    QTest::newRow("7 into Btn3") << def << 2 << QList<Keystroke>{{Qt::Key_7, none}} << Close::OkButton
                                 << shownWith(2, "Button #7") << QByteArray("0, 0, 7, 3, 2, 4, 5, 6");
    QTest::newRow("0 into Btn3 is None") << def << 2 << QList<Keystroke>{{Qt::Key_0, none}} << Close::OkButton
                                         << shownWith(2, "None") << QByteArray("0, 0, 0, 3, 2, 4, 5, 6");
    // 4 and then 9 give 4 * 10 + 9 = 49. The 0 already in the slot plays no part.
    QTest::newRow("two digits make one number")
        << def << 0 << QList<Keystroke>{{Qt::Key_4, none}, {Qt::Key_9, none}} << Close::OkButton
        << shownWith(0, "Button #49") << QByteArray("49, 0, 1, 3, 2, 4, 5, 6");
    QTest::newRow("255 is the highest") << def << 1
                                        << QList<Keystroke>{{Qt::Key_2, none}, {Qt::Key_5, none}, {Qt::Key_5, none}}
                                        << Close::OkButton << shownWith(1, "Button #255")
                                        << QByteArray("0, 255, 1, 3, 2, 4, 5, 6");
    // 2 and 25 are accepted, but 256 would pass the limit of 255, so the 6 starts a new number and
    // 25 is lost.
    QTest::newRow("a digit past 255 begins anew")
        << def << 1 << QList<Keystroke>{{Qt::Key_2, none}, {Qt::Key_5, none}, {Qt::Key_6, none}} << Close::OkButton
        << shownWith(1, "Button #6") << QByteArray("0, 6, 1, 3, 2, 4, 5, 6");
    // 0 followed by 7 is stored as "7", not "07".
    QTest::newRow("a leading 0 is dropped")
        << def << 1 << QList<Keystroke>{{Qt::Key_0, none}, {Qt::Key_7, none}} << Close::OkButton
        << shownWith(1, "Button #7") << QByteArray("0, 7, 1, 3, 2, 4, 5, 6");
    QTest::newRow("keypad digit") << def << 7 << QList<Keystroke>{{Qt::Key_8, Qt::KeypadModifier}} << Close::OkButton
                                  << shownWith(7, "Button #8") << QByteArray("0, 0, 1, 3, 2, 4, 5, 8");
    QTest::newRow("letters, Backspace, Delete, Space change nothing") << def << 2
                                                                      << QList<Keystroke>{{Qt::Key_A, none},
                                                                                          {Qt::Key_Backspace, none},
                                                                                          {Qt::Key_Delete, none},
                                                                                          {Qt::Key_Space, none},
                                                                                          {Qt::Key_Minus, none}}
                                                                      << Close::OkButton << defShown << def;
    QTest::newRow("Enter is OK") << def << 3 << QList<Keystroke>{{Qt::Key_9, none}} << Close::Enter
                                 << shownWith(3, "Button #9") << QByteArray("0, 0, 1, 9, 2, 4, 5, 6");
    // The input has no spaces, so a map rewritten by mistake would show even if its numbers were
    // the same. The slot does read "Button #9" before the dialog closes; only the caller's map
    // stays as it was. The next two rows work alike.
    QTest::newRow("Esc is Cancel") << QByteArray("0,0,1,3,2,4,5,6") << 3 << QList<Keystroke>{{Qt::Key_9, none}}
                                   << Close::Esc << shownWith(3, "Button #9") << QByteArray("0,0,1,3,2,4,5,6");
    QTest::newRow("Cancel") << QByteArray("0,0,1,3,2,4,5,6") << 3 << QList<Keystroke>{{Qt::Key_9, none}}
                            << Close::CancelButton << shownWith(3, "Button #9") << QByteArray("0,0,1,3,2,4,5,6");
    QTest::newRow("close box") << QByteArray("0,0,1,3,2,4,5,6") << 3 << QList<Keystroke>{{Qt::Key_9, none}}
                               << Close::CloseBox << shownWith(3, "Button #9") << QByteArray("0,0,1,3,2,4,5,6");
    // Items are kept as text, not as numbers: "00" reads "Button #00" rather than "None" and is
    // stored again as "00". Only the slot typed into changes.
    QTest::newRow("00 and 12 shown in full and kept")
        << QByteArray("00, 12, 1, 3, 2, 4, 5, 6") << 2 << QList<Keystroke>{{Qt::Key_5, none}} << Close::OkButton
        << QStringList{"Button #00", "Button #12", "Button #5", "Button #3",
                       "Button #2",  "Button #4",  "Button #5", "Button #6"}
        << QByteArray("00, 12, 5, 3, 2, 4, 5, 6");
    QTest::newRow("a digit replaces 00") << QByteArray("00, 0, 1, 3, 2, 4, 5, 6") << 0
                                         << QList<Keystroke>{{Qt::Key_0, none}} << Close::OkButton << defShown << def;
    // The map gives slots 0 and 1; slots 2 to 7 come from the default map, and the 1 typed then
    // replaces the 6 in the last one.
    QTest::newRow("short map takes the default items")
        << QByteArray("9,8") << 7 << QList<Keystroke>{{Qt::Key_1, none}} << Close::OkButton
        << QStringList{"Button #9", "Button #8", "Button #1", "Button #3",
                       "Button #2", "Button #4", "Button #5", "Button #1"}
        << QByteArray("9, 8, 1, 3, 2, 4, 5, 1");
    QTest::newRow("empty map") << QByteArray() << 0 << QList<Keystroke>{} << Close::OkButton << defShown << def;
    // Items nine and ten have no slot, and "x" is not even a number, yet both are written back
    // behind the eight.
    QTest::newRow("items after the eighth are kept")
        << QByteArray("0,0,1,3,2,4,5,6,7,x") << 0 << QList<Keystroke>{{Qt::Key_2, none}} << Close::OkButton
        << shownWith(0, "Button #2") << QByteArray("2, 0, 1, 3, 2, 4, 5, 6, 7, x");
}

void TestJoyMapDialog::editJoyMap()
{
    QFETCH(QByteArray, map);
    QFETCH(int, slot);
    QFETCH(QList<Keystroke>, keys);
    QFETCH(Close, close);
    QFETCH(QStringList, shown);
    QFETCH(QByteArray, mapAfter);

    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    QByteArray joyMap = map;
    QStringList seen;
    // EditJoyMap returns only once the dialog has closed, so the steps that drive it must be set
    // up beforehand. The slot texts are copied out here for checking afterwards.
    ExpectWindow<TJoyMapDialog> expected([&](TJoyMapDialog& dialog) {
        // setFocus takes effect only in an active window. A QVERIFY that fails in here leaves just
        // the lambda, so the test itself asks Done() later.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("Btn") + QString::number(slot + 1));
        edit->setFocus();
        for (const Keystroke& k : keys)
            QTest::keyClick(edit, Qt::Key(k.key), k.modifiers);
        seen = SlotTexts(dialog);
        // Enter and Esc go to the slot edit, not to the dialog, so these rows also check that the
        // edit lets both keys through.
        switch (close) {
        case Close::OkButton:
            QTest::mouseClick(dialog.findChild<QPushButton*>(u"OKButton"_qs), Qt::LeftButton);
            break;
        case Close::Enter:
            QTest::keyClick(edit, Qt::Key_Return);
            break;
        case Close::CancelButton:
            QTest::mouseClick(dialog.findChild<QPushButton*>(u"CancelButton"_qs), Qt::LeftButton);
            break;
        case Close::Esc:
            QTest::keyClick(edit, Qt::Key_Escape);
            break;
        case Close::CloseBox:
            dialog.close();
            break;
        }
    });
    EditJoyMap(platform, kAppTitle, nullptr, joyMap);
    QVERIFY2(expected.Done(), expected.Failure());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(seen, shown);
    QCOMPARE(joyMap, mapAfter);
    QVERIFY(scripted.asked.isEmpty());
}

// Digits make one number while each comes within a second of the one before,
// into the same slot; the focus stays on the slot meanwhile. The time is the
// dialog's clock, driven here.
void TestJoyMapDialog::digitsByTheClock_data()
{
    QTest::addColumn<QList<int>>("gaps");   // ms before each digit after the first
    QTest::addColumn<bool>("leaveBetween"); // the focus goes to the next slot and back after the first digit
    QTest::addColumn<QString>("shown");

    // Exactly 1000 ms still joins the digits: 1 and 2 make 12. One millisecond more, in the next
    // row, leaves 2 alone.
    QTest::newRow("a second apart: one number") << QList<int>{1000} << false << "Button #12";
    QTest::newRow("more than a second: a new number") << QList<int>{1001} << false << "Button #2";
    // 1 at 5000 and 2 at 5400 make 12; 3 comes at 6900, 1500 ms after the 2, and stands alone.
    QTest::newRow("three digits, the last late") << QList<int>{400, 1500} << false << "Button #3";
    // 10 ms would be soon enough to make 12, so it is the change of focus that ends the number.
    QTest::newRow("another slot in between: a new number") << QList<int>{10} << true << "Button #2";
}

void TestJoyMapDialog::digitsByTheClock()
{
    QFETCH(QList<int>, gaps);
    QFETCH(bool, leaveBetween);
    QFETCH(QString, shown);

    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    TJoyMapDialog dialog(platform, kAppTitle, nullptr);
    qint64 now = 5000;
    // The lambda reads now by reference, so raising it below moves the dialog's time on without
    // any waiting.
    dialog.SetClock([&now] { return now; });
    dialog.JoyButtons = SplitCommaList(kDefaultJoyMap);
    dialog.ShowJoyButtons();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* slot = dialog.findChild<QLineEdit*>(u"Btn3"_qs);
    slot->setFocus();
    QTest::keyClick(slot, Qt::Key_1);
    if (leaveBetween) {
        dialog.findChild<QLineEdit*>(u"Btn4"_qs)->setFocus();
        slot->setFocus();
    }
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        now += gaps.at(i);
        // Qt's digit keys have consecutive codes, so the first gap is followed by a 2 and the
        // second by a 3, after the 1 typed above.
        QTest::keyClick(slot, Qt::Key(Qt::Key_2 + i));
    }
    QCOMPARE(slot->text(), shown);
    QCOMPARE(QApplication::focusWidget(), slot);
    // "Button #" is eight characters long, so mid(8) leaves the number: "Button #12" gives "12",
    // the item stored for Btn3.
    QCOMPARE(dialog.JoyButtons.at(2), shown.mid(8).toLatin1());
}

// The Input page's button edits the map held in memory.
void TestJoyMapDialog::mainWindowButton()
{
    MainWindow w;
    w.state.EmulatorSettings.JoyMap = "0,0,1,3,2,4,5,6";
    w.Build();

    ExpectWindow<TJoyMapDialog> expected([&](TJoyMapDialog& dialog) {
        QCOMPARE(dialog.parentWidget(), w.form.get());
        QTest::keyClick(dialog.findChild<QLineEdit*>(u"Btn2"_qs), Qt::Key_8);
        dialog.findChild<QPushButton*>(u"OKButton"_qs)->click();
    });
    // The click returns after the dialog has closed, so the expectation above has to exist first.
    w.Child<QPushButton>(u"JoystickButton"_qs)->click();
    QVERIFY2(expected.Done(), expected.Failure());
    QVERIFY(!QApplication::activeModalWidget());
    // Btn2 is the second item, hence 0 becomes 8, and the spaces show that OK wrote the map back
    // into the state.
    QCOMPARE(w.state.EmulatorSettings.JoyMap, QByteArray("0, 8, 1, 3, 2, 4, 5, 6"));
}

// Creates the QApplication that widgets need and runs the test slots. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestJoyMapDialog)
#include "test_joy_map_dialog.moc"
