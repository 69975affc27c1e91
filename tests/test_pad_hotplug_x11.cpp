// A pad plugged into the machine while the joystick dialog of the program
// itself is open, and pulled out again: SDL's virtual joystick in the
// program's own SDL, worked by a shim loaded into the program
// (shim/virtual_pad.cpp), stands in for the kernel's hot-plug. The dialog
// names the pad within its poll, takes the pad's button into the slot that
// has the focus, and says when it is gone; all read on the accessibility
// bus. The program's output must hold no sanitizer report.
#include "core/JoyMap.h"
#include "support/AccessibilityBus.h"
#include "support/RealLumarc.h"

#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

const QString kPadName = QStringLiteral("Lumarc Test Pad");

// The dialog's line on the pads, as it reads now: the label that says which
// pads it listens to, or that there are none.
QString PadLine(const AccessibleNode& dialog)
{
    for (const AccessibleNode* node : dialog.All(true))
        if (node->role == ATSPI_ROLE_LABEL
            && (node->name == QLatin1String("No joystick connected") || node->name.startsWith(u"Listening to: ")))
            return node->name;
    return {};
}

// The write end of the shim's pipe, once the program reads it.
class PadCommands {
public:
    explicit PadCommands(const QString& path) : m_path(QFile::encodeName(path)) {}
    ~PadCommands()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    PadCommands(const PadCommands&) = delete;
    PadCommands& operator=(const PadCommands&) = delete;

    bool Make() { return mkfifo(m_path.constData(), 0600) == 0; }
    // Waits for the program's end to be open (until then, opening the
    // write end without waiting says there is no reader).
    bool Connect()
    {
        return QTest::qWaitFor(
                   [this] {
                       m_fd = open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                       return m_fd >= 0 || errno != ENXIO;
                   },
                   kXWaitMs)
            && m_fd >= 0;
    }
    bool Send(const QByteArray& command)
    {
        const QByteArray line = command + '\n';
        return write(m_fd, line.constData(), size_t(line.size())) == line.size();
    }

private:
    QByteArray m_path;
    int m_fd = -1;
};

} // namespace

class PadHotplugX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    void padPluggedAndPulledWhileOpen()
    {
        AccessibilityBus bus;
        QVERIFY(bus.Started());
        RealLumarc lumarc;
        PadCommands pad(lumarc.home.filePath(QStringLiteral("pad")));
        QVERIFY(pad.Make());
        lumarc.environment.insert(QStringLiteral("LUMARC_TEST_PAD"), lumarc.home.filePath(QStringLiteral("pad")));
        lumarc.environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMARC_VIRTUAL_PAD_SHIM));
        // The shim has no sanitizer, and comes before the sanitizer's
        // runtime.
        const QString asan = lumarc.environment.value(QStringLiteral("ASAN_OPTIONS"));
        lumarc.environment.insert(QStringLiteral("ASAN_OPTIONS"),
                                  asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
        const AccessibleApp app = bus.StartProgram(lumarc);
        QVERIFY(!app.IsNull());
        QVERIFY2(pad.Connect(), lumarc.Failure(QStringLiteral("The shim did not open its pipe")).constData());

        const QString main = lumarc.WaitForWindow(QStringLiteral("Lumarc"));
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+i"), QStringLiteral("alt+j")}));
        const AccessibleNode dialog = app.WaitForWindow(QStringLiteral("Joystick Mapping"));
        QVERIFY(!dialog.IsNull());
        QVERIFY(!app.WaitForFocus(QStringLiteral("Start"), ATSPI_ROLE_TEXT).IsNull());
        // The pads of the machine, if any, before ours.
        const QString before =
            PadLine(app.WaitForTree(dialog.ref, [](const AccessibleNode& tree) { return !PadLine(tree).isEmpty(); }));
        QVERIFY2(!before.isEmpty(), app.Failure(QStringLiteral("The dialog names no pads"), app.Read(dialog.ref)));
        QVERIFY(!before.contains(kPadName));

        QVERIFY(pad.Send("plug"));
        const AccessibleNode plugged = app.WaitForTree(dialog.ref, [&](const AccessibleNode& tree) {
            return PadLine(tree).startsWith(u"Listening to: ") && PadLine(tree).contains(kPadName);
        });
        QVERIFY2(PadLine(plugged).contains(kPadName),
                 app.Failure(QStringLiteral("The plugged pad is not named"), plugged));

        // Its fifth button (index 4) into Start; the focus goes on.
        QVERIFY(pad.Send("press 4"));
        QVERIFY(
            !app.WaitForNode(dialog.ref, QStringLiteral("Start"), ATSPI_ROLE_TEXT,
                             [&](const AccessibleNode& node) { return app.Text(node.ref) == JoyButtonCaption("5"); })
                 .IsNull());
        QVERIFY(pad.Send("release 4"));
        QVERIFY(!app.WaitForFocus(QStringLiteral("Select"), ATSPI_ROLE_TEXT).IsNull());

        QVERIFY(pad.Send("unplug"));
        const AccessibleNode unplugged =
            app.WaitForTree(dialog.ref, [&](const AccessibleNode& tree) { return PadLine(tree) == before; });
        QVERIFY2(PadLine(unplugged) == before, app.Failure(QStringLiteral("The pad is still named"), unplugged));

        const QString xDialog = lumarc.WaitForWindow(QStringLiteral("Joystick Mapping"));
        QVERIFY(lumarc.Keys(xDialog, {QStringLiteral("Escape")}));
        QVERIFY(app.WaitForNoWindow(QStringLiteral("Joystick Mapping")));
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Escape")}));
        QVERIFY(lumarc.EndedCleanly());
        const QByteArray output = lumarc.Output();
        for (const char* done : {"virtual pad: plugged", "virtual pad: done: press 4", "virtual pad: unplugged"})
            QVERIFY2(output.contains(done), output.constData());
    }
};

int main(int argc, char** argv)
{
    return RunOnOwnXServer(argc, argv, [&] {
        PadHotplugX11Test test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_pad_hotplug_x11.moc"
