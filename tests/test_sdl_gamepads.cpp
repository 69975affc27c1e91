// The game pads through SDL itself, with SDL's virtual joystick standing in
// for a pad: what a session reports, that SDL runs only while a session is
// open, and a button pressed through SDL filling a slot of the joystick
// dialog. SDL's joystick subsystem needs no display.
#include "forms/dialogs/FJoyMap.h"

#include "core/EmulatorSettings.h"
#include "platform/QtPlatform.h"
#include "platform/SdlGamepads.h"
#include "support/ScriptedPlatform.h"
#include "widgets/KeySlotEdit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <SDL.h>

using namespace lumarc;
using lumarc::test::kAppTitle;
using lumarc::test::ScriptedPlatform;

namespace {

bool SdlJoysticksRunning() { return SDL_WasInit(SDL_INIT_JOYSTICK) != 0; }

// A virtual pad of 12 buttons, attached while it lives; SDL must be running.
class VirtualPad {
public:
    VirtualPad()
    {
        m_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 12, 0);
        if (m_index >= 0) {
            m_id = SDL_JoystickGetDeviceInstanceID(m_index);
            m_joystick = SDL_JoystickOpen(m_index);
            m_name = QString::fromUtf8(SDL_JoystickName(m_joystick));
        }
    }
    ~VirtualPad() { Unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool Attached() const { return m_joystick != nullptr; }
    QString Name() const { return m_name; }
    void Press(int button)
    {
        SDL_JoystickSetVirtualButton(m_joystick, button, SDL_PRESSED);
        SDL_JoystickUpdate();
        SDL_JoystickSetVirtualButton(m_joystick, button, SDL_RELEASED);
        SDL_JoystickUpdate();
    }
    void Unplug()
    {
        if (m_joystick) {
            SDL_JoystickClose(m_joystick);
            m_joystick = nullptr;
            for (int index = 0; index < SDL_NumJoysticks(); ++index)
                if (SDL_JoystickGetDeviceInstanceID(index) == m_id)
                    SDL_JoystickDetachVirtual(index);
        }
    }

private:
    int m_index = -1;
    SDL_JoystickID m_id = -1;
    SDL_Joystick* m_joystick = nullptr;
    QString m_name;
};

// Takes the session's events until one like `wanted` came or 5 s passed;
// the events taken on the way, wanted last.
QList<GamepadEvent> TakeUntil(IGamepadSession& session, const GamepadEvent& wanted)
{
    QList<GamepadEvent> taken;
    QDeadlineTimer deadline(5000);
    while (!taken.contains(wanted) && !deadline.hasExpired()) {
        taken += session.TakeEvents();
        QTest::qWait(10);
    }
    return taken;
}

} // namespace

class TestSdlGamepads : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void platformStartsWithoutSdl();
    void noSdlLibraryNoPads_data();
    void noSdlLibraryNoPads();
    void sessionReportsPadsAndButtons();
    void dialogSlotFromVirtualPad();
};

void TestSdlGamepads::initTestCase()
{
    // Only the joystick subsystem is used; should anything reach for video,
    // it finds no display to open.
    qputenv("SDL_VIDEODRIVER", "dummy");
    QVERIFY(!SdlJoysticksRunning());
}

// The program's platform holds the SDL service without starting SDL.
void TestSdlGamepads::platformStartsWithoutSdl()
{
    QTemporaryDir dir;
    QtPlatform services(dir.filePath(u"registry.ini"_qs));
    Platform platform = services.platform();
    QCOMPARE(platform.gamepads, static_cast<IGamepads*>(&services.gamepads));
    QVERIFY(!SdlJoysticksRunning());
}

void TestSdlGamepads::noSdlLibraryNoPads_data()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("no such file") << u"libLumarcNoSuchSdl.so.0"_qs;
    QTest::newRow("a library without SDL") << u"libz.so.1"_qs;
}

// Where SDL cannot be loaded there are no pads, as where it does not start:
// the dialog says so and is typed into.
void TestSdlGamepads::noSdlLibraryNoPads()
{
    QFETCH(QString, library);
    SdlGamepads gamepads(library);
    QVERIFY(!gamepads.Open());
    QVERIFY(!gamepads.Open()); // asked again, the same answer

    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    platform.gamepads = &gamepads;
    TJoyMapDialog dialog(platform, kAppTitle, nullptr);
    dialog.JoyButtons = SplitCommaList(kDefaultJoyMap);
    dialog.ShowJoyButtons();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.findChild<QLabel*>(u"PadStatusLabel"_qs)->text(), u"No joystick connected"_qs);
    auto* slot = dialog.findChild<KeySlotEdit*>(u"Btn3"_qs);
    slot->setFocus();
    QTest::keyClick(slot, Qt::Key_7);
    QCOMPARE(slot->text(), u"Button #7"_qs);
    QVERIFY(!SdlJoysticksRunning());
}

void TestSdlGamepads::sessionReportsPadsAndButtons()
{
    SdlGamepads gamepads;
    std::unique_ptr<IGamepadSession> session = gamepads.Open();
    QVERIFY(session);
    QVERIFY(SdlJoysticksRunning());
    const QStringList before = session->PadNames(); // pads of the machine, if any
    session->TakeEvents();
    {
        VirtualPad pad;
        QVERIFY(pad.Attached());
        QVERIFY(TakeUntil(*session, {GamepadEvent::PadsChanged}).contains({GamepadEvent::PadsChanged}));
        QCOMPARE(session->PadNames(), before + QStringList{pad.Name()});

        for (int button : {0, 3, 11}) {
            pad.Press(button);
            const GamepadEvent press{GamepadEvent::ButtonPressed, button};
            const QList<GamepadEvent> taken = TakeUntil(*session, press);
            QCOMPARE(taken.count(press), 1); // the release is no press
            QCOMPARE(taken.size(), 1);
        }
        pad.Unplug();
        QVERIFY(TakeUntil(*session, {GamepadEvent::PadsChanged}).contains({GamepadEvent::PadsChanged}));
        QCOMPARE(session->PadNames(), before);
    }
    session.reset();
    QVERIFY(!SdlJoysticksRunning());
}

// The dialog opens SDL when shown, names the virtual pad once it is plugged
// in, takes its button 4 (index 3) into the slot that has the focus, and
// shuts SDL down when it closes.
void TestSdlGamepads::dialogSlotFromVirtualPad()
{
    ScriptedPlatform scripted;
    Platform platform = scripted.platform();
    SdlGamepads gamepads;
    platform.gamepads = &gamepads;
    TJoyMapDialog dialog(platform, kAppTitle, nullptr);
    dialog.JoyButtons = SplitCommaList(kDefaultJoyMap);
    dialog.ShowJoyButtons();
    QVERIFY(!SdlJoysticksRunning());

    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY(SdlJoysticksRunning());
    auto* label = dialog.findChild<QLabel*>(u"PadStatusLabel"_qs);
    auto* slot = dialog.findChild<KeySlotEdit*>(u"Btn3"_qs);
    slot->setFocus();
    {
        VirtualPad pad;
        QVERIFY(pad.Attached());
        QTRY_VERIFY2(label->text().startsWith(u"Listening to: "_qs) && label->text().contains(pad.Name()),
                     qPrintable(label->text()));

        pad.Press(3);
        QTRY_COMPARE(slot->text(), u"Button #4"_qs);
        QCOMPARE(dialog.JoyButtons[2], QByteArray("4"));
        QCOMPARE(QApplication::focusWidget(), dialog.findChild<KeySlotEdit*>(u"Btn4"_qs));

        pad.Unplug();
        QTRY_VERIFY2(!label->text().contains(pad.Name()), qPrintable(label->text()));
    }
    dialog.hide();
    QVERIFY(!SdlJoysticksRunning());
    QVERIFY(scripted.asked.isEmpty());
}

QTEST_MAIN(TestSdlGamepads)
#include "test_sdl_gamepads.moc"
