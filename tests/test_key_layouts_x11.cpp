// Keys pressed on a real X server give the code of the physical key, whatever
// the keyboard layout prints on it. The test starts its own Xvfb on a display
// that the server picks itself, sets the layout with setxkbmap and presses
// keys by X keycode with xdotool, so that each row names a physical key.
#include "platform/KeyTranslation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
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
        // Everything the child needs is made before it exists.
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
        // The server writes the display number it found free, then a newline.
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

// Runs a tool to its end, within the time allowed. Whether it finished and
// succeeded; when not, the test has failed saying so.
bool RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(kWaitMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(kWaitMs);
    }
    const QString command = program + u' ' + arguments.join(u' ');
    if (!QTest::qVerify(finished, "finished", qPrintable(command + u" did not finish"_qs), __FILE__, __LINE__))
        return false;
    return QTest::qVerify(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, "succeeded",
                          qPrintable(command + u" failed: "_qs +
                                     QString::fromLocal8Bit(process.readAllStandardError())),
                          __FILE__, __LINE__);
}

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
    QVERIFY(RunTool(u"setxkbmap"_qs, {u"-layout"_qs, layout}));
    m_recorder.presses.clear();
    QVERIFY(RunTool(u"xdotool"_qs, {u"key"_qs, QString::number(keycode)}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_recorder.presses.isEmpty(), kWaitMs);
    QCOMPARE(m_recorder.presses.size(), 1);
    QCOMPARE(m_recorder.presses.first().key, key);
    QCOMPARE(m_recorder.presses.first().code, code);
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
    TestKeyLayoutsX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_key_layouts_x11.moc"
