// Failed runs with the program itself: lumarc started as a process on an X
// server of its own (bare, or under openbox when LUMARC_TEST_WM says so),
// driven by keys. A runner chosen in the Run With dialog that fails tells why
// in "Execution failed!", and closing the box leaves Lumarc running; the
// Last Runs dialog then copies the command as run; whenever the runner ends
// with a failure, at once or minutes later, it is named; a DOSBox runner that
// does not suit KAVRO.EXE is not started; every run is kept in the run log,
// one still going when Lumarc closes or the session ends as left running;
// the program then ends cleanly, with exit status 0 and no sanitizer report.
#include "core/RunLog.h"
#include "core/RunnerChoice.h"
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <QScopeGuard>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumarc::test;

namespace {

constexpr auto kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The box of Execution failed! carries the application title alone; the main
// window names its ROM.
const QString kBoxTitle = QStringLiteral("Lumarc");

QString MainTitle(const RealLumarc& lumarc) { return lumarc.roms + QStringLiteral("/a.smc - Lumarc"); }

// A runner in the home folder, and KAVRO.EXE for it to start.
QString WriteRunner(RealLumarc& lumarc, const QByteArray& script)
{
    WriteAll(lumarc.emu + QStringLiteral("/KAVRO.EXE"), "MZ");
    const QString path = lumarc.home.filePath(QStringLiteral("runner.sh"));
    WriteAll(path, "#!/bin/sh\n" + script, kExecutable);
    return path;
}

// The failure box, closed with the key. (What it says is checked on the
// real box in-process: tests/test_run_with.cpp.)
bool FailureShownAndClosed(RealLumarc& lumarc, const QString& closeKey)
{
    const QString box = lumarc.WaitForWindow(kBoxTitle);
    return !box.isEmpty() && lumarc.Keys(box, {closeKey}) && lumarc.WaitForNoWindow(kBoxTitle);
}

// Run (the toolbar button's access key), then the failure box.
bool RunFailsAndIsClosed(RealLumarc& lumarc, const QString& mainWindow, const QString& closeKey)
{
    return lumarc.Keys(mainWindow, {QStringLiteral("alt+r")}) && FailureShownAndClosed(lumarc, closeKey);
}

// An item of the File menu by its access key: the menu's title is clicked
// (Alt+F belongs to the Favorites button), and the key follows at once,
// taken by the menu once it is up.
bool FileMenuItem(RealLumarc& lumarc, const QString& mainWindow, const QString& key)
{
    return lumarc.Click(mainWindow, 15, 10, {key});
}

// The runs that lumarc kept in its state folder.
QList<lumarc::RunRecord> KeptRuns(const RealLumarc& lumarc)
{
    return lumarc::RunLog(lumarc.state + QStringLiteral("/Lumarc/runs.log")).Runs();
}

// Lets a runner waiting on the FIFO go, however the test ends.
void LetGo(const QString& fifo)
{
    const int fd = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        (void)!write(fd, "\n", 1);
        close(fd);
    }
}

// File > Exit, and the program's clean end.
bool ExitsCleanly(RealLumarc& lumarc, const QString& mainWindow)
{
    return FileMenuItem(lumarc, mainWindow, QStringLiteral("e")) && lumarc.EndedCleanly();
}

} // namespace

class TestFailedRunsX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!RequestedWindowManager().isEmpty())
            m_windowManager = std::make_unique<WindowManager>();
        QVERIFY(!m_windowManager || m_windowManager->Started());
    }

    void cleanupTestCase() { m_windowManager.reset(); }

    // The runner set with File > Run With... exits 127 at once, as the DOSBox
    // script does without DOSBox; twice, each box closed by a key.
    void runnerThatFailsAtOnceTwice()
    {
        RealLumarc lumarc;
        const QString runner = WriteRunner(lumarc, "echo \"$0: 1: exec: dosbox: not found\" >&2\nexit 127\n");
        QVERIFY(lumarc.Start({QStringLiteral("a.smc")}));
        const QString main = lumarc.WaitForWindow(MainTitle(lumarc));
        QVERIFY(!main.isEmpty());

        // Run With... > Other..., the runner typed.
        QVERIFY(FileMenuItem(lumarc, main, QStringLiteral("w")));
        const QString runWith = lumarc.WaitForWindow(QStringLiteral("Run With"));
        QVERIFY(!runWith.isEmpty());
        QVERIFY(lumarc.Keys(runWith, {QStringLiteral("alt+o")}));
        QVERIFY(lumarc.Type(runWith, runner));
        QVERIFY(lumarc.Keys(runWith, {QStringLiteral("Return")}));
        QVERIFY(lumarc.WaitForNoWindow(QStringLiteral("Run With")));

        QVERIFY(RunFailsAndIsClosed(lumarc, main, QStringLiteral("Return")));
        QVERIFY(RunFailsAndIsClosed(lumarc, main, QStringLiteral("space")));
        // File > Last Runs...: Copy Command puts the newest run's command on
        // the clipboard, as the run log has it.
        QGuiApplication::clipboard()->clear();
        QVERIFY(FileMenuItem(lumarc, main, QStringLiteral("l")));
        const QString lastRuns = lumarc.WaitForWindow(QStringLiteral("Last Runs"));
        QVERIFY(!lastRuns.isEmpty());
        QVERIFY(lumarc.Keys(lastRuns, {QStringLiteral("alt+c")}));
        const QString command = lumarc::JoinCommandWords(
            {runner, lumarc.emu + QStringLiteral("/KAVRO.EXE"), lumarc.roms + QStringLiteral("/a.smc")});
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), command, kXWaitMs);
        QVERIFY(lumarc.Keys(lastRuns, {QStringLiteral("Escape")}));
        QVERIFY(lumarc.WaitForNoWindow(QStringLiteral("Last Runs")));
        QVERIFY(ExitsCleanly(lumarc, main));
        // Both runs kept, with their status and error output.
        const QList<lumarc::RunRecord> runs = KeptRuns(lumarc);
        QCOMPARE(runs.size(), 2);
        for (const lumarc::RunRecord& run : runs) {
            QCOMPARE(run.program, runner);
            QCOMPARE(run.state, lumarc::RunRecord::State::Exited);
            QCOMPARE(run.code, 127);
            QCOMPARE(run.errorOutput, runner.toUtf8() + ": 1: exec: dosbox: not found\n");
        }
        // The runner was kept with the other settings.
        QVERIFY2(ReadAll(lumarc.RegistryPath()).contains(runner.toUtf8()), ReadAll(lumarc.RegistryPath()).constData());
    }

    // A DOSBox runner, and the emulator folder changed (typed, Enter) to one
    // whose KAVRO.EXE is no DOS program: Lumarc says so at once and offers
    // Run With...; No keeps the runner, and Run then says the same and starts
    // nothing (the runner would start and end well without a word); no run
    // is kept.
    void runnerThatDoesNotSuitKavroExe()
    {
        RealLumarc lumarc;
        const QString started = lumarc.home.filePath(QStringLiteral("started"));
        const QString runner = lumarc.home.filePath(QStringLiteral("bin/run-in-dosbox.sh"));
        WriteAll(runner, "#!/bin/sh\ntouch \"" + QFile::encodeName(started) + "\"\n", kExecutable);
        WriteAll(lumarc.emu + QStringLiteral("/KAVRO.EXE"), QByteArray("MZ") + QByteArray(62, '\0'));
        const QString other = lumarc.home.filePath(QStringLiteral("other"));
        WriteAll(other + QStringLiteral("/KAVRO.EXE"), "#!/bin/sh\n", kExecutable);
        WriteAll(other + QStringLiteral("/KAVRO.CFG"), "");
        lumarc.WriteRegistry({{QStringLiteral("KavroRunner"), runner}});
        QVERIFY(lumarc.Start({QStringLiteral("a.smc")}));
        const QString main = lumarc.WaitForWindow(MainTitle(lumarc));
        QVERIFY(!main.isEmpty());
        // The folder box has the focus at the start.
        QVERIFY(lumarc.Keys(main, {QStringLiteral("ctrl+a")}));
        QVERIFY(lumarc.Type(main, other));
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Return")}));
        QVERIFY(FailureShownAndClosed(lumarc, QStringLiteral("n")));
        QVERIFY(RunFailsAndIsClosed(lumarc, main, QStringLiteral("Return")));
        QVERIFY(!QFile::exists(started));
        QVERIFY(ExitsCleanly(lumarc, main));
        QCOMPARE(KeptRuns(lumarc).size(), 0);
        const QByteArray registry = ReadAll(lumarc.RegistryPath());
        QVERIFY2(registry.contains(runner.toUtf8()) && registry.contains(other.toUtf8()), registry.constData());
    }

    // A runner ended by a signal, as a crash would end it.
    void runnerKilledBySignal()
    {
        RealLumarc lumarc;
        const QString runner = WriteRunner(lumarc, "kill -SEGV $$\n");
        lumarc.WriteRegistry({{QStringLiteral("KavroRunner"), runner}});
        QVERIFY(lumarc.Start({QStringLiteral("a.smc")}));
        const QString main = lumarc.WaitForWindow(MainTitle(lumarc));
        QVERIFY(!main.isEmpty());
        QVERIFY(RunFailsAndIsClosed(lumarc, main, QStringLiteral("Escape")));
        QVERIFY(ExitsCleanly(lumarc, main));
        const QList<lumarc::RunRecord> runs = KeptRuns(lumarc);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].state, lumarc::RunRecord::State::Signalled);
        QCOMPARE(runs[0].code, SIGSEGV);
    }

    // A runner still going when Lumarc closes (File > Exit) or the session
    // ends (SIGTERM) is left to run on, and kept in the run log as left
    // running, with what it wrote so far.
    void runnerStillGoingWhenLumarcCloses_data()
    {
        QTest::addColumn<bool>("sessionEnds");
        QTest::newRow("File > Exit") << false;
        QTest::newRow("SIGTERM") << true;
    }
    void runnerStillGoingWhenLumarcCloses()
    {
        QFETCH(bool, sessionEnds);
        RealLumarc lumarc;
        const QString fifo = lumarc.home.filePath(QStringLiteral("go"));
        const QString started = lumarc.home.filePath(QStringLiteral("started"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const auto letGo = qScopeGuard([&fifo] { LetGo(fifo); });
        const QString runner = WriteRunner(lumarc,
                                           "echo playing\ntouch \"" + QFile::encodeName(started) + "\"\nread line < \""
                                               + QFile::encodeName(fifo) + "\"\n");
        lumarc.WriteRegistry({{QStringLiteral("KavroRunner"), runner}});
        QVERIFY(lumarc.Start({QStringLiteral("a.smc")}));
        const QString main = lumarc.WaitForWindow(MainTitle(lumarc));
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+r")}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), kXWaitMs);
        if (sessionEnds) {
            QCOMPARE(::kill(pid_t(lumarc.Process().processId()), SIGTERM), 0);
            QVERIFY(lumarc.EndedCleanly());
        } else {
            QVERIFY(ExitsCleanly(lumarc, main));
        }

        const QList<lumarc::RunRecord> runs = KeptRuns(lumarc);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].state, lumarc::RunRecord::State::LeftRunning);
        QCOMPARE(runs[0].output, QByteArray("playing\n"));
        QCOMPARE(kill(pid_t(runs[0].pid), 0), 0); // it runs on
    }

    // A runner that fails long after its start (a save it could not put
    // back, say) is named all the same. It waits on a FIFO of the test's,
    // which is opened once the runner has run longer than a start takes.
    void runnerThatFailsLater()
    {
        RealLumarc lumarc;
        const QString fifo = lumarc.home.filePath(QStringLiteral("go"));
        const QString started = lumarc.home.filePath(QStringLiteral("started"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // However the test ends, a runner still waiting is let go.
        const auto letGo = qScopeGuard([&fifo] { LetGo(fifo); });
        const QString runner =
            WriteRunner(lumarc,
                        "touch \"" + QFile::encodeName(started) + "\"\nread line < \"" + QFile::encodeName(fifo)
                            + "\"\necho 'the save was kept in /tmp/x' >&2\nexit 3\n");
        lumarc.WriteRegistry({{QStringLiteral("KavroRunner"), runner}});
        QVERIFY(lumarc.Start({QStringLiteral("a.smc")}));
        const QString main = lumarc.WaitForWindow(MainTitle(lumarc));
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+r")}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), kXWaitMs);

        // The runner is let go once it has run for more than three seconds,
        // long after any start that fails at once.
        QDeadlineTimer late(4000);
        QTRY_VERIFY_WITH_TIMEOUT(late.hasExpired(), 10000);
        QFile go(fifo);
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.write("go\n");
        go.close();

        QVERIFY(FailureShownAndClosed(lumarc, QStringLiteral("Return")));
        QVERIFY(ExitsCleanly(lumarc, main));
    }

private:
    std::unique_ptr<WindowManager> m_windowManager;
};

int main(int argc, char** argv)
{
    return RunOnOwnXServer(argc, argv, [&] {
        TestFailedRunsX11 test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_failed_runs_x11.moc"
