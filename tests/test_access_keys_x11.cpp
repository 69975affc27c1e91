// Access keys on a real X server, under keyboard layouts that put the letters
// elsewhere or have no Latin letters at all. The test starts its own Xvfb on
// a display that the server picks itself, sets the layout with setxkbmap and
// presses Alt and a key by X keycode with xdotool.
#include "widgets/AccessKeys.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumarc;

namespace {

// The longest any step waits: the server, a tool, a key to arrive.
constexpr int kWaitMs = 10000;
// The left Alt key and the right one, AltGr on a German layout (evdev codes
// 56 and 100, plus 8).
constexpr int kAltKeycode = 64;
constexpr int kAltGrKeycode = 108;

// An Xvfb server that ends with this object, and with the test process should
// that be killed first.
class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { Stop(); }

    // Starts the server and gives its display name (":N"), or an error text.
    bool Start(QByteArray& display, QByteArray& error)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            error = "no pipe for the display number";
            return false;
        }
        const QByteArray displayFd = QByteArray::number(fds[1]);
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid < 0) {
            close(fds[0]);
            close(fds[1]);
            error = "fork failed";
            return false;
        }
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            close(fds[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", displayFd.constData(), "-screen", "0", "640x480x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        QByteArray number;
        QDeadlineTimer deadline(kWaitMs);
        while (!number.endsWith('\n')) {
            pollfd readable{fds[0], POLLIN, 0};
            const int ready = poll(&readable, 1, int(deadline.remainingTime()));
            if (ready < 0 && errno == EINTR)
                continue;
            char buffer[16];
            const ssize_t got = ready > 0 ? read(fds[0], buffer, sizeof buffer) : 0;
            if (got <= 0)
                break;
            number.append(buffer, got);
        }
        close(fds[0]);
        if (!number.endsWith('\n')) {
            error = "Xvfb did not report a display within the time allowed";
            return false;
        }
        display = ':' + number.trimmed();
        return true;
    }

private:
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        for (QDeadlineTimer deadline(kWaitMs); !deadline.hasExpired(); usleep(10000)) {
            if (waitpid(m_pid, nullptr, WNOHANG) != 0)
                return;
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

    pid_t m_pid = -1;
};

void RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(kWaitMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(kWaitMs);
    }
    const QString command = program + u' ' + arguments.join(u' ');
    QVERIFY2(finished, qPrintable(command + u" did not finish"_qs));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             qPrintable(command + u" failed: "_qs + QString::fromLocal8Bit(process.readAllStandardError())));
}

// Buttons whose letters sit on different keys in the layouts below: Z and Y
// swap places on a German keyboard, A and Q on a French one, where the digits
// are on the shifted level; a Russian keyboard has no Latin letters.
class Buttons : public QDialog {
public:
    QStringList pressed;
    QLineEdit* edit = nullptr; // has the focus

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
            connect(button, &QPushButton::clicked, this,
                    [this, button] { pressed << button->text().remove(u'&'); });
        }
        new AccessKeys(this);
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

    RunTool(u"setxkbmap"_qs, {u"-layout"_qs, layout});
    if (QTest::currentTestFailed())
        return;
    m_window.pressed.clear();
    m_window.edit->clear();
    m_window.edit->setFocus();
    RunTool(u"xdotool"_qs, {u"keydown"_qs, QString::number(modifier), u"key"_qs, QString::number(keycode),
                            u"keyup"_qs, QString::number(modifier)});
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!m_window.pressed.isEmpty() || !m_window.edit->text().isEmpty(), kWaitMs);
    QTest::qWait(50); // a second press would come with the same events
    QCOMPARE(m_window.pressed, pressed.isEmpty() ? QStringList{} : QStringList{pressed});
    QCOMPARE(m_window.edit->text(), typed);
}

// The test needs a display of its own: its Xvfb is started before the
// application, which then runs on it with the xcb platform.
int main(int argc, char** argv)
{
    for (const char* tool : {"Xvfb", "setxkbmap", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed; scripts/install-deps installs it.\n", tool);
            return 1;
        }
    }
    XvfbServer server;
    QByteArray display;
    QByteArray error;
    if (!server.Start(display, error)) {
        std::fprintf(stderr, "%s\n", error.constData());
        return 1;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestAccessKeysX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_access_keys_x11.moc"
