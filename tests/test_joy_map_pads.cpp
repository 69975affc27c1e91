// The joystick dialog with game pads: a button pressed on a pad fills the
// slot edit that has the focus and moves the focus on; the status line
// follows the pads plugged in and out; the pads are read only while the
// dialog is shown. The pads here are a scripted stand-in.
#include "forms/dialogs/FJoyMap.h"

#include "core/EmulatorSettings.h"
#include "support/ExpectWindow.h"
#include "support/ScriptedPlatform.h"
#include "support/TimerTurns.h"
#include "widgets/KeySlotEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <utility>

using namespace lumarc;
using namespace lumarc::test;

namespace {

constexpr std::chrono::milliseconds kPadPoll{TJoyMapDialog::PadPollInterval};

// Pads answered from a script: what the test queues in `pending` is taken
// at the dialog's next look; `names` are the connected pads.
class FakeGamepads final : public IGamepads {
public:
    bool available = true; // false: Open() answers as a platform without pads
    QList<GamepadEvent> pending;
    QStringList names;
    int opened = 0;
    int closed = 0;
    QList<qint64> looks; // when TakeEvents was called, ms since Open
    bool SessionOpen() const { return opened > closed; }

    void Press(int button) { pending.append(GamepadEvent{GamepadEvent::ButtonPressed, button}); }
    void SetPads(const QStringList& padNames)
    {
        names = padNames;
        pending.append(GamepadEvent{GamepadEvent::PadsChanged});
    }

    std::unique_ptr<IGamepadSession> Open() override
    {
        if (!available)
            return nullptr;
        ++opened;
        m_clock.start();
        return std::make_unique<Session>(*this);
    }

private:
    class Session final : public IGamepadSession {
    public:
        explicit Session(FakeGamepads& pads) : m_pads(pads) {}
        ~Session() override { ++m_pads.closed; }
        QList<GamepadEvent> TakeEvents() override
        {
            m_pads.looks.append(m_pads.m_clock.elapsed());
            return std::exchange(m_pads.pending, {});
        }
        QStringList PadNames() const override { return m_pads.names; }

    private:
        FakeGamepads& m_pads;
    };

    QElapsedTimer m_clock;
};

KeySlotEdit* Slot(const QWidget& dialog, int slot)
{
    return dialog.findChild<KeySlotEdit*>(QStringLiteral("Btn") + QString::number(slot + 1));
}

QStringList SlotTexts(const QWidget& dialog)
{
    QStringList texts;
    for (int slot = 0; slot < 8; ++slot)
        texts << Slot(dialog, slot)->text();
    return texts;
}

QString Status(const QWidget& dialog) { return dialog.findChild<QLabel*>(u"PadStatusLabel"_qs)->text(); }

// The dialog shown non-modally with the default map, active, the focus in
// the slot's edit.
bool ShowWithFocus(TJoyMapDialog& dialog, int slot)
{
    dialog.JoyButtons = SplitCommaList(kDefaultJoyMap);
    dialog.ShowJoyButtons();
    dialog.show();
    if (!QTest::qWaitForWindowActive(&dialog))
        return false;
    Slot(dialog, slot)->setFocus();
    return QApplication::focusWidget() == Slot(dialog, slot);
}

// A scripted platform whose pad service is the fake, with these pads plugged in.
struct PadPlatform {
    explicit PadPlatform(const QStringList& names = {})
    {
        pads.names = names;
        platform.gamepads = &pads;
    }
    ScriptedPlatform scripted;
    FakeGamepads pads;
    Platform platform = scripted.platform();
};

const QStringList kDefaultShown = {"None",      "None",      "Button #1", "Button #3",
                                   "Button #2", "Button #4", "Button #5", "Button #6"};

} // namespace

class TestJoyMapPads : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buttonFillsFocusedSlot_data();
    void buttonFillsFocusedSlot();
    void bindAllEightInOrder();
    void typingStillWorks();
    void pressElsewhereIsIgnored();
    void statusFollowsPads_data();
    void statusFollowsPads();
    void longPadNamesFitOneLine();
    void withoutPads_data();
    void withoutPads();
    void readOnlyWhileShown();
    void watchesSparselyWithoutPads();
};

void TestJoyMapPads::buttonFillsFocusedSlot_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("shown");      // the slot's text afterwards
    QTest::addColumn<QString>("focusAfter"); // object name of the focus widget

    QTest::newRow("index 0 is Button #1") << 0 << 0 << u"Button #1"_qs << u"Btn2"_qs;
    QTest::newRow("index 6 into Btn3") << 2 << 6 << u"Button #7"_qs << u"Btn4"_qs;
    QTest::newRow("index 9 is Button #10") << 4 << 9 << u"Button #10"_qs << u"Btn6"_qs;
    QTest::newRow("the last slot hands on to OK") << 7 << 3 << u"Button #4"_qs << u"OKButton"_qs;
    QTest::newRow("index 254, the highest the map holds") << 2 << 254 << u"Button #255"_qs << u"Btn4"_qs;
    QTest::newRow("index 255 is beyond the map") << 0 << 255 << u"None"_qs << u"Btn1"_qs;
}

void TestJoyMapPads::buttonFillsFocusedSlot()
{
    QFETCH(int, slot);
    QFETCH(int, button);
    QFETCH(QString, shown);
    QFETCH(QString, focusAfter);

    PadPlatform rig({u"Test Pad"_qs});
    auto& [scripted, pads, platform] = rig;
    TJoyMapDialog dialog(platform, kAppTitle, nullptr);
    QVERIFY(ShowWithFocus(dialog, slot));

    pads.Press(button);
    QTRY_VERIFY(pads.pending.isEmpty());
    QStringList expected = kDefaultShown;
    expected[slot] = shown;
    QCOMPARE(SlotTexts(dialog), expected);
    QCOMPARE(dialog.JoyButtons[slot], shown == "None" ? QByteArray("0") : shown.mid(8).toLatin1());
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    QVERIFY(scripted.asked.isEmpty());
}

// Eight buttons pressed one after another, here all within one look at the
// pads, bind the eight slots in tab order; a press with the focus on OK
// changes nothing; OK stores the map.
void TestJoyMapPads::bindAllEightInOrder()
{
    PadPlatform rig({u"Test Pad"_qs});
    auto& [scripted, pads, platform] = rig;
    QByteArray joyMap = kDefaultJoyMap;

    QStringList seen;
    QString focusAfter;
    ExpectWindow<TJoyMapDialog> expected([&](TJoyMapDialog& dialog) {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        Slot(dialog, 0)->setFocus();
        for (int button : {0, 1, 2, 3, 4, 5, 6, 7})
            pads.Press(button);
        QTRY_VERIFY(pads.pending.isEmpty());
        focusAfter = QApplication::focusWidget()->objectName();
        pads.Press(8); // focus on OK
        QTRY_VERIFY(pads.pending.isEmpty());
        seen = SlotTexts(dialog);
        dialog.findChild<QPushButton*>(u"OKButton"_qs)->click();
    });
    EditJoyMap(platform, kAppTitle, nullptr, joyMap);
    QVERIFY2(expected.Done(), expected.Failure());
    QCOMPARE(focusAfter, u"OKButton"_qs);
    QCOMPARE(seen,
             (QStringList{"Button #1", "Button #2", "Button #3", "Button #4", "Button #5", "Button #6", "Button #7",
                          "Button #8"}));
    QCOMPARE(joyMap, QByteArray("1, 2, 3, 4, 5, 6, 7, 8"));
    QCOMPARE(pads.opened, 1);
    QCOMPARE(pads.closed, 1);
    QVERIFY(scripted.asked.isEmpty());
}

// With a pad listening, a typed digit still fills its slot and leaves the
// focus where it is.
void TestJoyMapPads::typingStillWorks()
{
    PadPlatform rig({u"Test Pad"_qs});
    auto& [scripted, pads, platform] = rig;
    TJoyMapDialog dialog(platform, kAppTitle, nullptr);
    QVERIFY(ShowWithFocus(dialog, 2));
    QVERIFY(dialog.ListeningToPads());

    QTest::keyClick(Slot(dialog, 2), Qt::Key_7);
    QCOMPARE(Slot(dialog, 2)->text(), u"Button #7"_qs);
    QCOMPARE(QApplication::focusWidget(), Slot(dialog, 2));
    pads.Press(4);
    QTRY_COMPARE(Slot(dialog, 2)->text(), u"Button #5"_qs);
    QCOMPARE(QApplication::focusWidget(), Slot(dialog, 3));
}

// Presses count only while a slot edit of the dialog has the focus: not
// while another window is active, even in a slot edit of its own.
void TestJoyMapPads::pressElsewhereIsIgnored()
{
    PadPlatform rig({u"Test Pad"_qs});
    auto& [scripted, pads, platform] = rig;
    TJoyMapDialog dialog(platform, kAppTitle, nullptr);
    QVERIFY(ShowWithFocus(dialog, 2));

    QWidget other;
    auto* otherEdit = new KeySlotEdit(&other);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    otherEdit->setFocus();
    QCOMPARE(QApplication::focusWidget(), otherEdit);
    pads.Press(5);
    QTRY_VERIFY(pads.pending.isEmpty());
    QCOMPARE(SlotTexts(dialog), kDefaultShown);
    QCOMPARE(otherEdit->text(), QString());
    QCOMPARE(QApplication::focusWidget(), otherEdit);

    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), Slot(dialog, 2));
    pads.Press(5);
    QTRY_COMPARE(Slot(dialog, 2)->text(), u"Button #6"_qs);
}

void TestJoyMapPads::statusFollowsPads_data()
{
    QTest::addColumn<QStringList>("atOpen");
    QTest::addColumn<QStringList>("plugged");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("plugged in") << QStringList{} << QStringList{"Pad One"} << u"No joystick connected"_qs
                                << u"Listening to: Pad One"_qs;
    QTest::newRow("unplugged") << QStringList{"Pad One"} << QStringList{} << u"Listening to: Pad One"_qs
                               << u"No joystick connected"_qs;
    QTest::newRow("a second pad") << QStringList{"Pad One"} << QStringList{"Pad One", "Pad Two"}
                                  << u"Listening to: Pad One"_qs << u"Listening to: Pad One, Pad Two"_qs;
    QTest::newRow("the first of two unplugged") << QStringList{"Pad One", "Pad Two"} << QStringList{"Pad Two"}
                                                << u"Listening to: Pad One, Pad Two"_qs << u"Listening to: Pad Two"_qs;
}

void TestJoyMapPads::statusFollowsPads()
{
    QFETCH(QStringList, atOpen);
    QFETCH(QStringList, plugged);
    QFETCH(QString, before);
    QFETCH(QString, after);

    PadPlatform rig(atOpen);
    auto& [scripted, pads, platform] = rig;
    TJoyMapDialog dialog(platform, kAppTitle, nullptr);
    QVERIFY(ShowWithFocus(dialog, 0));
    QCOMPARE(Status(dialog), before);
    const QRect where = dialog.findChild<QLabel*>(u"PadStatusLabel"_qs)->geometry();

    pads.SetPads(plugged);
    QTRY_COMPARE(Status(dialog), after);
    QCOMPARE(dialog.findChild<QLabel*>(u"PadStatusLabel"_qs)->geometry(), where);
    // Plugging changes nothing of the slots or the focus.
    QCOMPARE(SlotTexts(dialog), kDefaultShown);
    QCOMPARE(QApplication::focusWidget(), Slot(dialog, 0));
    QVERIFY(scripted.asked.isEmpty());
}

// A name too long for the line ends in an ellipsis and stays within the
// line's place, left of OK; the tip holds it in full.
void TestJoyMapPads::longPadNamesFitOneLine()
{
    const QString name = u"Very Long Manufacturer Name Wireless Controller With Motion Sensors Deluxe"_qs;
    PadPlatform rig({name});
    auto& [scripted, pads, platform] = rig;
    TJoyMapDialog dialog(platform, kAppTitle, nullptr);
    QVERIFY(ShowWithFocus(dialog, 0));

    auto* label = dialog.findChild<QLabel*>(u"PadStatusLabel"_qs);
    QVERIFY(label->text().startsWith(u"Listening to: Very Long"_qs));
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    QVERIFY(label->sizeHint().width() <= label->width());
    QVERIFY(label->geometry().right() < dialog.findChild<QPushButton*>(u"OKButton"_qs)->x());
    QCOMPARE(label->toolTip(), u"Listening to: "_qs + name);

    pads.SetPads({"Pad"});
    QTRY_COMPARE(label->text(), u"Listening to: Pad"_qs);
    QCOMPARE(label->toolTip(), QString());
}

void TestJoyMapPads::withoutPads_data()
{
    QTest::addColumn<bool>("service");

    QTest::newRow("platform without a pad service") << false;
    QTest::newRow("pad support does not start") << true;
}

// Without pads the dialog is typed into as before, says so on its status
// line and reports nothing.
void TestJoyMapPads::withoutPads()
{
    QFETCH(bool, service);

    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    FakeGamepads pads;
    pads.available = false;
    if (service)
        platform.gamepads = &pads;
    TJoyMapDialog dialog(platform, kAppTitle, nullptr);
    QVERIFY(ShowWithFocus(dialog, 3));

    QVERIFY(!dialog.ListeningToPads());
    QCOMPARE(Status(dialog), u"No joystick connected"_qs);
    QTest::keyClick(Slot(dialog, 3), Qt::Key_9);
    QCOMPARE(Slot(dialog, 3)->text(), u"Button #9"_qs);
    QVERIFY(TimersHadTurns(kPadPoll, 5));
    QVERIFY(pads.looks.isEmpty());
    QVERIFY(scripted.asked.isEmpty());
}

// Creating the dialog does not open the pads; showing it does, and they are
// looked at no more often than every 10 ms; hiding it closes them and the
// looks stop; showing it again opens them anew.
void TestJoyMapPads::readOnlyWhileShown()
{
    PadPlatform rig({u"Test Pad"_qs});
    auto& [scripted, pads, platform] = rig;
    TJoyMapDialog dialog(platform, kAppTitle, nullptr);
    QVERIFY(TimersHadTurns(kPadPoll, 3));
    QCOMPARE(pads.opened, 0);
    QCOMPARE(Status(dialog), u"No joystick connected"_qs);

    dialog.show();
    QVERIFY(pads.SessionOpen());
    QTRY_VERIFY(pads.looks.size() >= 5);
    for (qsizetype i = 1; i < pads.looks.size(); ++i)
        QVERIFY2(pads.looks[i] - pads.looks[i - 1] >= TJoyMapDialog::PadPollInterval - 1,
                 qPrintable(QString::number(pads.looks[i] - pads.looks[i - 1])));

    dialog.hide();
    QCOMPARE(pads.closed, 1);
    QVERIFY(!dialog.ListeningToPads());
    const qsizetype looks = pads.looks.size();
    QVERIFY(TimersHadTurns(kPadPoll, 5));
    QCOMPARE(pads.looks.size(), looks);

    dialog.show();
    QCOMPARE(pads.opened, 2);
    QVERIFY(pads.SessionOpen());
}

// With no pad connected, the pads are only watched for one to be plugged
// in, every 250 ms, so that the open dialog does not keep the processor
// awake; once one is there, they are read every 10 ms.
void TestJoyMapPads::watchesSparselyWithoutPads()
{
    PadPlatform rig;
    auto& [scripted, pads, platform] = rig;
    TJoyMapDialog dialog(platform, kAppTitle, nullptr);
    dialog.show();
    QTRY_VERIFY(pads.looks.size() >= 3);
    for (qsizetype i = 1; i < pads.looks.size(); ++i)
        QVERIFY2(pads.looks[i] - pads.looks[i - 1] >= TJoyMapDialog::PadWatchInterval - 1,
                 qPrintable(QString::number(pads.looks[i] - pads.looks[i - 1])));

    pads.SetPads({u"Test Pad"_qs});
    QTRY_COMPARE(Status(dialog), u"Listening to: Test Pad"_qs);
    const qsizetype looks = pads.looks.size();
    QVERIFY(TimersHadTurns(kPadPoll, 10));
    QVERIFY2(pads.looks.size() >= looks + 5, qPrintable(QString::number(pads.looks.size() - looks)));
}

QTEST_MAIN(TestJoyMapPads)
#include "test_joy_map_pads.moc"
