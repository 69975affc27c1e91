// Keys pressed on a real X server give the code of the physical key, whatever
// the keyboard layout prints on it. The test starts its own Xvfb on a display
// that the server picks itself, sets the layout with setxkbmap and presses
// keys by X keycode with xdotool, so that each row names a physical key.
#include "platform/KeyTranslation.h"

#include "support/Xvfb.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QtTest>

using namespace lumarc;
using lumarc::test::RunXTool;

namespace {

// The longest any step waits for a key to arrive.
constexpr int kWaitMs = lumarc::test::kXWaitMs;

// A focused widget that records what each key press translates to.
class KeyRecorder : public QWidget {
public:
    struct Press {
        int key;
        int code;
    };
    QList<Press> presses;

    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        presses.append({event->key(), int(ScanCodeFromKeyEvent(*event))});
        event->accept();
    }
};

} // namespace

class TestKeyLayoutsX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void physicalKey_data();
    void physicalKey();

private:
    KeyRecorder m_recorder;
};

void TestKeyLayoutsX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_qs);
    m_recorder.resize(200, 100);
    m_recorder.show();
    m_recorder.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_recorder, kWaitMs));
    m_recorder.setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.hasFocus(), kWaitMs);
}

// X keycodes are evdev codes + 8. The Qt key shows that the layout is in
// force: on a US layout the German Z key would give Y, whose code is the same.
void TestKeyLayoutsX11::physicalKey_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("keycode");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("code");

    QTest::newRow("de: Z") << u"de"_qs << 29 << int(Qt::Key_Z) << 21;
    QTest::newRow("de: Y") << u"de"_qs << 52 << int(Qt::Key_Y) << 44;
    QTest::newRow("de: Ä") << u"de"_qs << 48 << int(Qt::Key_Adiaeresis) << 40;
    QTest::newRow("de: ß") << u"de"_qs << 20 << int(Qt::Key_ssharp) << 12;
    QTest::newRow("de: AltGr") << u"de"_qs << 108 << int(Qt::Key_AltGr) << 56;
    QTest::newRow("fr: é") << u"fr"_qs << 11 << int(Qt::Key_Eacute) << 3;
    QTest::newRow("fr: A") << u"fr"_qs << 24 << int(Qt::Key_A) << 16;
    QTest::newRow("us: Z") << u"us"_qs << 52 << int(Qt::Key_Z) << 44;
    QTest::newRow("us: Up") << u"us"_qs << 111 << int(Qt::Key_Up) << 72;
    QTest::newRow("us: Delete") << u"us"_qs << 119 << int(Qt::Key_Delete) << 83;
    QTest::newRow("us: right Shift") << u"us"_qs << 62 << int(Qt::Key_Shift) << 54;
    QTest::newRow("us: right Ctrl") << u"us"_qs << 105 << int(Qt::Key_Control) << 29;
    QTest::newRow("us: keypad Enter") << u"us"_qs << 104 << int(Qt::Key_Enter) << 28;
    QTest::newRow("us: keypad /") << u"us"_qs << 106 << int(Qt::Key_Slash) << 53;
}

void TestKeyLayoutsX11::physicalKey()
{
    QFETCH(QString, layout);
    QFETCH(int, keycode);
    QFETCH(int, key);
    QFETCH(int, code);

    // The server tells Qt of the new keymap before xdotool connects, so the
    // key below is read with it.
    QVERIFY(RunXTool(u"setxkbmap"_qs, {u"-layout"_qs, layout}));
    m_recorder.presses.clear();
    QVERIFY(RunXTool(u"xdotool"_qs, {u"key"_qs, QString::number(keycode)}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_recorder.presses.isEmpty(), kWaitMs);
    QCOMPARE(m_recorder.presses.size(), 1);
    QCOMPARE(m_recorder.presses.first().key, key);
    QCOMPARE(m_recorder.presses.first().code, code);
}

// The application runs on an X server of its own.
int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        TestKeyLayoutsX11 test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_key_layouts_x11.moc"
