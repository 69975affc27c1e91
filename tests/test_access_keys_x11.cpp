// Access keys on a real X server, under keyboard layouts that put the letters
// elsewhere or have no Latin letters at all. The test starts its own Xvfb on
// a display that the server picks itself, sets the layout with setxkbmap and
// presses Alt and a key by X keycode with xdotool.
#include "widgets/AccessKeys.h"

#include "support/Xvfb.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace lumarc;
using lumarc::test::RunXTool;

namespace {

// The longest any step waits for a key to arrive.
constexpr int kWaitMs = lumarc::test::kXWaitMs;
// The left Alt key and the right one, AltGr on a German layout (evdev codes
// 56 and 100, plus 8).
constexpr int kAltKeycode = 64;
constexpr int kAltGrKeycode = 108;
// F12 (evdev 88), the same key in every layout below.
constexpr int kF12Keycode = 96;

// Buttons whose letters sit on different keys in the layouts below: Z and Y
// swap places on a German keyboard, A and Q on a French one, where the digits
// are on the shifted level; a Russian keyboard has no Latin letters.
class Buttons : public QDialog {
public:
    QStringList pressed;
    QLineEdit* edit = nullptr; // has the focus
    int marks = 0;             // F12 presses

    Buttons()
    {
        resize(400, 60);
        edit = new QLineEdit(this);
        edit->setGeometry(5, 32, 200, 24);
        int x = 5;
        for (const char* caption : {"&Run", "&Zoom", "&Yes", "&Apply", "&Quit", "&8000 Hz"}) {
            auto* button = new QPushButton(QString::fromLatin1(caption), this);
            button->setGeometry(x, 5, 60, 24);
            x += 64;
            connect(button, &QPushButton::clicked, this, [this, button] { pressed << button->text().remove(u'&'); });
        }
        new AccessKeys(this);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F12)
            ++marks;
        else
            QDialog::keyPressEvent(event);
    }
};

} // namespace

class TestAccessKeysX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void layoutKey_data();
    void layoutKey();

private:
    Buttons m_window;
};

void TestAccessKeysX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_qs);
    m_window.show();
    m_window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_window, kWaitMs));
    m_window.edit->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(m_window.edit->hasFocus(), kWaitMs);
}

// X keycodes are evdev codes + 8.
void TestAccessKeysX11::layoutKey_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("modifier"); // the keycode held down
    QTest::addColumn<int>("keycode");
    QTest::addColumn<QString>("pressed"); // the button pressed
    QTest::addColumn<QString>("typed");   // what the focused edit received

    QTest::newRow("us: R") << u"us"_qs << kAltKeycode << 27 << u"Run"_qs << u""_qs;
    QTest::newRow("de: the key that shows Z") << u"de"_qs << kAltKeycode << 29 << u"Zoom"_qs << u""_qs;
    QTest::newRow("de: the key that shows Y") << u"de"_qs << kAltKeycode << 52 << u"Yes"_qs << u""_qs;
    QTest::newRow("fr: the key that shows A") << u"fr"_qs << kAltKeycode << 24 << u"Apply"_qs << u""_qs;
    QTest::newRow("fr: the key that shows 8 shifted") << u"fr"_qs << kAltKeycode << 17 << u"8000 Hz"_qs << u""_qs;
    QTest::newRow("Russian beside US: the key with R") << u"ru,us"_qs << kAltKeycode << 27 << u"Run"_qs << u""_qs;
    QTest::newRow("Russian alone: the key with R") << u"ru"_qs << kAltKeycode << 27 << u"Run"_qs << u""_qs;
    // AltGr types a character and presses nothing: "@" is on the Q key.
    QTest::newRow("de: AltGr+Q types @") << u"de"_qs << kAltGrKeycode << 24 << u""_qs << u"@"_qs;
}

void TestAccessKeysX11::layoutKey()
{
    QFETCH(QString, layout);
    QFETCH(int, modifier);
    QFETCH(int, keycode);
    QFETCH(QString, pressed);
    QFETCH(QString, typed);

    QVERIFY(RunXTool(u"setxkbmap"_qs, {u"-layout"_qs, layout}));
    m_window.pressed.clear();
    m_window.edit->clear();
    m_window.edit->setFocus();
    // F12 after the chord marks its end: X hands the events over in order,
    // so once F12 has come, whatever the chord did has been done.
    m_window.marks = 0;
    QVERIFY(RunXTool(u"xdotool"_qs,
                     {u"keydown"_qs, QString::number(modifier), u"key"_qs, QString::number(keycode), u"keyup"_qs,
                      QString::number(modifier), u"key"_qs, QString::number(kF12Keycode)}));
    QTRY_COMPARE_WITH_TIMEOUT(m_window.marks, 1, kWaitMs);
    QCOMPARE(m_window.pressed, pressed.isEmpty() ? QStringList{} : QStringList{pressed});
    QCOMPARE(m_window.edit->text(), typed);
}

// The application runs on an X server of its own.
int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        TestAccessKeysX11 test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_access_keys_x11.moc"
