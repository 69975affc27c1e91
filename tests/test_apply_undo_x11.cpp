// Apply and Undo Apply in the program itself, on an X server of its own: the
// demonstration emulator folder, Apply's question with its details opened
// and copied by keys, then Undo Apply from the File menu, which brings the
// file back byte for byte. The program's output must hold no sanitizer
// report.
#include "support/Files.h"
#include "support/Xvfb.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace lumarc::test;

namespace {

// The user's world: the registry names a copy of the demonstration folder;
// configuration, state and runtime folders of its own.
struct DemoHome {
    QTemporaryDir dir;
    QString emu = dir.filePath("emu");
    QString cfg = emu + "/KAVRO.CFG";
    QByteArray demo = ReadAll(qEnvironmentVariable("LUMARC_SOURCE_DIR") + "/examples/kavro/KAVRO.CFG");

    DemoHome()
    {
        WriteAll(cfg, demo);
        WriteAll(dir.filePath("config/Lumarc/registry.reg"),
                 "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\"" + emu.toUtf8()
                     + "\"\r\n\r\n");
        QDir().mkpath(dir.filePath("runtime"));
        QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    std::unique_ptr<QProcess> Start() const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_STATE_HOME", dir.filePath("state"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(dir.path());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(qEnvironmentVariable("LUMARC_BINARY_DIR") + "/lumarc", {});
        if (!process->waitForStarted(kXWaitMs))
            qFatal("lumarc did not start: %s", qPrintable(process->errorString()));
        return process;
    }
};

// Whether the condition came true within kXWaitMs; the events of this
// process run meanwhile.
bool WaitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(kXWaitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The visible windows titled "Lumarc": the main window and its boxes.
QStringList LumarcWindows()
{
    QProcess xdotool;
    xdotool.start("xdotool", {"search", "--onlyvisible", "--name", "^Lumarc$"});
    if (!xdotool.waitForFinished(kXWaitMs))
        return {};
    return QString::fromLatin1(xdotool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// How many windows of the process are on the screen.
qsizetype VisibleWindowsOf(const QProcess& process)
{
    QProcess xdotool;
    xdotool.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(process.processId())});
    if (!xdotool.waitForFinished(kXWaitMs))
        return -1;
    return QString::fromLatin1(xdotool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size();
}

// Waits for a box of the program beside its main window; its window id.
QString WaitForBox(const QString& mainWindow)
{
    QString box;
    WaitFor([&] {
        const QStringList windows = LumarcWindows();
        for (const QString& window : windows)
            if (window != mainWindow)
                box = window;
        return !box.isEmpty();
    });
    return box;
}

bool Keys(const QString& window, const QStringList& keys)
{
    return RunXTool("xdotool", {"windowfocus", "--sync", window}) && RunXTool("xdotool", QStringList{"key"} + keys);
}

// How many Tab presses take the focus from Yes to "Show Details..." in a
// question box like the program's, on this platform's button order.
int TabsToDetailsButton()
{
    QMessageBox box;
    box.setAttribute(Qt::WA_DontShowOnScreen);
    box.setText("?");
    box.setIcon(QMessageBox::Question);
    box.addButton(QMessageBox::Yes);
    box.addButton(QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setDetailedText("details");
    box.show();
    for (int tabs = 1; tabs <= 4; ++tabs) {
        QTest::keyClick(box.focusWidget(), Qt::Key_Tab);
        auto* button = qobject_cast<QPushButton*>(box.focusWidget());
        if (button && button->text() == QMessageBox::tr("Show Details..."))
            return tabs;
    }
    return -1;
}

} // namespace

class ApplyUndoX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set");
        QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_SOURCE_DIR"), "LUMARC_SOURCE_DIR is not set");
    }

    void applyShowsTheAppendedKeysAndUndoBringsTheFileBack()
    {
        const int tabs = TabsToDetailsButton();
        QVERIFY(tabs > 0);
        DemoHome home;
        QVERIFY(!home.demo.isEmpty());
        auto lumarc = home.Start();
        QVERIFY(RunXTool("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Lumarc$"}));
        const QStringList windows = LumarcWindows();
        QCOMPARE(windows.size(), 1);
        const QString main = windows.first();

        // Enter is Apply; the question's details are opened and copied.
        QVERIFY(Keys(main, {"Return"}));
        QString box = WaitForBox(main);
        QVERIFY2(!box.isEmpty(), "Apply asked nothing");
        QGuiApplication::clipboard()->clear();
        QStringList toDetails;
        for (int i = 0; i < tabs; ++i)
            toDetails << "Tab";
        QVERIFY(Keys(box,
                     toDetails << "space"
                               << "ctrl+a"
                               << "ctrl+c"));
        QString details;
        QVERIFY2(WaitFor([&] {
                     details = QGuiApplication::clipboard()->text();
                     return !details.isEmpty();
                 }),
                 "the details were not copied");
        const QStringList lines = details.split('\n');
        QCOMPARE(lines.first(), QString("Appended lines:"));
        QCOMPARE(lines.size(), 11);
        for (const QString& line : lines.mid(1))
            QVERIFY2(QRegularExpression("^Line \\d+: \\w+ = ").match(line).hasMatch(), qPrintable(line));
        QVERIFY(details.contains("ScanKey2 = "));

        // Yes writes the file; the ten keys are at its end.
        QVERIFY(Keys(box, {"y"}));
        QVERIFY2(WaitFor([&] { return ReadAll(home.cfg) != home.demo; }), "Apply did not write");
        QVERIFY(ReadAll(home.cfg).startsWith(home.demo));
        QVERIFY(WaitFor([&] { return LumarcWindows() == QStringList{main}; }));

        // Undo Apply from the File menu (opened by a click on its title), by
        // its access key; the question is answered Yes.
        QVERIFY(RunXTool("xdotool", {"windowfocus", "--sync", main}));
        QVERIFY(RunXTool("xdotool", {"mousemove", "--window", main, "12", "10", "click", "1"}));
        QVERIFY2(WaitFor([&] { return VisibleWindowsOf(*lumarc) == 2; }), "the File menu did not open");
        QVERIFY(RunXTool("xdotool", {"key", "u"}));
        box = WaitForBox(main);
        QVERIFY2(!box.isEmpty(), "Undo Apply asked nothing");
        QVERIFY(Keys(box, {"y"}));
        QVERIFY2(WaitFor([&] { return ReadAll(home.cfg) == home.demo; }), "Undo Apply did not bring the file back");
        QVERIFY(WaitFor([&] { return LumarcWindows() == QStringList{main}; }));

        // Esc closes the window, and the program ends cleanly.
        QVERIFY(Keys(main, {"Escape"}));
        QVERIFY(lumarc->waitForFinished(kXWaitMs));
        const QString output = QString::fromLocal8Bit(lumarc->readAll());
        QVERIFY2(!output.contains("Sanitizer") && !output.contains("runtime error"), qPrintable(output));
        QCOMPARE(lumarc->exitStatus(), QProcess::NormalExit);
        QCOMPARE(lumarc->exitCode(), 0);
        QCOMPARE(ReadAll(home.cfg), home.demo);
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        ApplyUndoX11Test test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_apply_undo_x11.moc"
