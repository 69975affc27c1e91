// The process start and its watch, the application object and the string
// table.
#include "forms/StringTable.h"
#include "platform/QtPlatform.h"
#include "support/Files.h"
#include "support/TimerTurns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumarc;
using lumarc::test::ReadAll;
using lumarc::test::TimersHadTurns;
using lumarc::test::WriteAll;

Q_DECLARE_METATYPE(StringId)
Q_DECLARE_METATYPE(ProcessEnd)

namespace {

// Changes the current directory for one test.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const QString& path) : m_old(QDir::currentPath()) { QDir::setCurrent(path); }
    ~CurrentDirectory() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

QStringList OpenDescriptors()
{
    return QDir(u"/proc/self/fd"_qs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// The run log of the starters here, in a folder of the test's own.
QString RunLogPath()
{
    static QTemporaryDir dir;
    return dir.filePath(u"runs.log"_qs);
}

// How a program ended, without the run the log keeps of it.
ProcessEnd EndOnly(ProcessEnd end)
{
    end.run = {};
    return end;
}

// Writes to a FIFO that a reader has open or is opening.
bool WriteToFifo(const QString& path, const QByteArray& bytes)
{
    QFile fifo(path);
    return fifo.open(QIODevice::WriteOnly) && fifo.write(bytes) == bytes.size();
}

} // namespace

class TestPlatformServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startFailsForMissingOrNotExecutable();
    void startRunsProgramWithArgumentsInCurrentDirectory();
    void watchReportsHowTheProgramEnded_data();
    void watchReportsHowTheProgramEnded();
    void endIsReportedOnceThroughANestedLoop();
    void programStillRunningIsLeftAlone();
    void programGetsNoneOfLumarcsFiles();
    void terminateEndsTheLoopOnceItRuns();
    void formattedStringsTakeTheArgumentLiterally_data();
    void formattedStringsTakeTheArgumentLiterally();
};

void TestPlatformServices::startFailsForMissingOrNotExecutable()
{
    QTemporaryDir dir;
    WriteAll(dir.filePath(u"KAVRO.EXE"_qs), "#!/bin/sh\nexit 0\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QtProcessStarter starter(RunLogPath());
    QVERIFY(!starter.Start(dir.filePath(u"missing/KAVRO.EXE"_qs), {}, nullptr, {}));
    QVERIFY(!starter.Start(dir.filePath(u"KAVRO.EXE"_qs), {}, nullptr, {}));
    QVERIFY(!starter.Start(dir.path(), {}, nullptr, {})); // a directory
    // A bare name is not looked up on the search path.
    const CurrentDirectory inside(dir.path());
    QVERIFY(!starter.Start(u"sh"_qs, {u"-c"_qs, u"exit 0"_qs}, nullptr, {}));
}

void TestPlatformServices::startRunsProgramWithArgumentsInCurrentDirectory()
{
    QTemporaryDir programDir(QDir::tempPath() + u"/lumarc emu XXXXXX"_qs);
    QTemporaryDir workDir;
    const QString program = programDir.filePath(u"KAVRO.EXE"_qs);
    const QString out = workDir.filePath(u"out.txt"_qs);
    WriteAll(program,
             "#!/bin/sh\n"
             "pwd > \"$1.tmp\"\n"
             "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$1.tmp\"; done\n"
             "mv \"$1.tmp\" \"$1\"\n",
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const CurrentDirectory inside(workDir.path());
    QtProcessStarter starter(RunLogPath());
    QVERIFY(starter.Start(program, {out, u"-u"_qs, u"a b;$(touch x)"_qs}, nullptr, {}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    const QString expected = QDir(workDir.path()).canonicalPath() + u"\n["_qs + out + u"]\n[-u]\n[a b;$(touch x)]\n"_qs;
    QCOMPARE(QString::fromUtf8(ReadAll(out)), expected);
    QVERIFY(!QFile::exists(workDir.filePath(u"x"_qs))); // no shell saw the arguments
}

// The end of a program within the watch time, as the watch reports it: the
// exit status or the signal, and the last non-empty line of its error output.
void TestPlatformServices::watchReportsHowTheProgramEnded_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<ProcessEnd>("end");
    QTest::newRow("exit status and last line")
        << "echo first >&2; printf 'x: dosbox: not found\\r\\n\\n  \\n' >&2; exit 127"
        << ProcessEnd{ProcessEnd::Exited, 127, "x: dosbox: not found"};
    QTest::newRow("success, nothing written") << "exit 0" << ProcessEnd{ProcessEnd::Exited, 0, ""};
    QTest::newRow("signal") << "echo oops >&2; kill -SEGV $$" << ProcessEnd{ProcessEnd::Signalled, SIGSEGV, "oops"};
    QTest::newRow("a broken pipe is the program's own again")
        << "kill -PIPE $$; exit 4" << ProcessEnd{ProcessEnd::Signalled, SIGPIPE, ""};
}

void TestPlatformServices::watchReportsHowTheProgramEnded()
{
    QFETCH(QString, script);
    QFETCH(ProcessEnd, end);
    std::signal(SIGPIPE, SIG_IGN); // as Qt's sockets have it
    QtProcessStarter starter(RunLogPath());
    QObject context;
    QList<ProcessEnd> reported;
    QVERIFY(starter.Start(u"/bin/sh"_qs, {u"-c"_qs, script}, &context,
                          [&reported](const ProcessEnd& e) { reported << e; }));
    QVERIFY(reported.isEmpty()); // never from inside the start
    QTRY_COMPARE_WITH_TIMEOUT(reported.size(), 1, 10000);
    QCOMPARE(EndOnly(reported[0]), end);
    // The run handed on is the one kept, ended as reported.
    const RunRecord& run = reported[0].run;
    QCOMPARE(run.state, end.kind == ProcessEnd::Signalled ? RunRecord::State::Signalled : RunRecord::State::Exited);
    QCOMPARE(run.code, end.code);
    QCOMPARE(run.program, u"/bin/sh"_qs);
    QCOMPARE(run.arguments, (QStringList{u"-c"_qs, script}));
    QCOMPARE(starter.Log().Runs().last(), run);
    std::signal(SIGPIPE, SIG_DFL);
}

// The end is reported whenever it comes, once, from the event loop; a
// report that runs an event loop of its own (a message box) meanwhile sees
// the watch neither run again nor report twice, and what the starter made
// for the program is gone once it has ended.
void TestPlatformServices::endIsReportedOnceThroughANestedLoop()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u"go"_qs);
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QtProcessStarter starter(RunLogPath());
    QObject context;
    QList<ProcessEnd> reported;
    QVERIFY(TimersHadTurns(std::chrono::milliseconds(5), 2));
    const QStringList before = OpenDescriptors();
    QVERIFY(starter.Start(u"/bin/sh"_qs, {u"-c"_qs, u"read x < \"$0\"; echo late >&2; exit 3"_qs, fifo}, &context,
                          [&reported](const ProcessEnd& e) {
                              reported << e;
                              // As a box would: turns of an event loop of its own.
                              QVERIFY(TimersHadTurns(std::chrono::milliseconds(5), 10));
                          }));
    // Running, blocked on the FIFO: nothing to report while it runs.
    QVERIFY(TimersHadTurns(std::chrono::milliseconds(5), 10));
    QVERIFY(reported.isEmpty());
    QVERIFY(WriteToFifo(fifo, "go\n"));
    QTRY_COMPARE_WITH_TIMEOUT(reported.size(), 1, 10000);
    QVERIFY(TimersHadTurns(std::chrono::milliseconds(5), 10));
    QCOMPARE(reported.size(), 1);
    QCOMPARE(EndOnly(reported[0]), (ProcessEnd{ProcessEnd::Exited, 3, u"late"_qs}));
    QCOMPARE(OpenDescriptors(), before); // the watch's pidfd and error file closed
}

// A program still running when the starter goes is left alone: it runs in a
// session of its own and goes on; nothing is reported.
void TestPlatformServices::programStillRunningIsLeftAlone()
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(u"pid"_qs);
    QList<ProcessEnd> reported;
    auto starter = std::make_unique<QtProcessStarter>(RunLogPath());
    QVERIFY(starter->Start(u"/bin/sh"_qs, {u"-c"_qs, u"echo $$ > \"$0\"; exec sleep 60"_qs, pidFile}, nullptr,
                           [&reported](const ProcessEnd& e) { reported << e; }));
    QTRY_VERIFY_WITH_TIMEOUT(ReadAll(pidFile).endsWith('\n'), 10000);
    const pid_t pid = ReadAll(pidFile).trimmed().toInt();
    QVERIFY(pid > 0);
    QCOMPARE(getsid(pid), pid);
    starter.reset();
    QCOMPARE(kill(pid, 0), 0);
    QCOMPARE(waitpid(pid, nullptr, WNOHANG), 0); // running, not a zombie
    QCOMPARE(kill(pid, SIGKILL), 0);
    QCOMPARE(waitpid(pid, nullptr, 0), pid);
    QVERIFY(TimersHadTurns(std::chrono::milliseconds(5), 5));
    QVERIFY(reported.isEmpty());
}

// Descriptors that Lumarc holds open (its sockets, files) are closed in the
// program, whether or not they were marked to be.
void TestPlatformServices::programGetsNoneOfLumarcsFiles()
{
    QTemporaryDir dir;
    const int held = open(QFile::encodeName(dir.filePath(u"held"_qs)).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(held > 2);
    QtProcessStarter starter(RunLogPath());
    QVERIFY(starter.Start(u"/bin/sleep"_qs, {u"60"_qs}, nullptr, {}));
    close(held);
    // The program is the one child of this test that runs sleep.
    pid_t pid = 0;
    for (const QString& entry : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
        const QByteArray stat = ReadAll(u"/proc/"_qs + entry + u"/stat"_qs);
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (stat.contains("(sleep)") && fields.value(1).toInt() == getpid())
            pid = entry.toInt();
    }
    QVERIFY(pid > 0);
    const QStringList fds =
        QDir(u"/proc/%1/fd"_qs.arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    kill(pid, SIGKILL);
    QCOMPARE(waitpid(pid, nullptr, 0), pid);
    QCOMPARE(fds, (QStringList{u"0"_qs, u"1"_qs, u"2"_qs}));
}

void TestPlatformServices::terminateEndsTheLoopOnceItRuns()
{
    QtApplication application;
    QCOMPARE(application.ExeName(), QCoreApplication::applicationFilePath());
    QVERIFY(!application.Terminated());
    application.Terminate(); // before the loop runs, as the start-up work may
    QVERIFY(application.Terminated());
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QCoreApplication::exec(), 0);
}

void TestPlatformServices::formattedStringsTakeTheArgumentLiterally_data()
{
    QTest::addColumn<StringId>("id");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("expected");
    QTest::newRow("scan code") << StringId::InvalidScanCode << "%s 1"
                               << "'%s 1' is not a valid scancode number.\nA scancode is a number from 1 to 83.";
    QTest::newRow("empty") << StringId::InvalidScanCode << ""
                           << "'' is not a valid scancode number.\nA scancode is a number from 1 to 83.";
    QTest::newRow("directory") << StringId::CreateDirectory << "/emu/%1/"
                               << "The directory '/emu/%1/' does not exist.\n\n Do you want to create it?";
    QTest::newRow("no parameter") << StringId::DeleteRegistryKeys << "x"
                                  << "Delete Lumarc Registry keys?";
}

void TestPlatformServices::formattedStringsTakeTheArgumentLiterally()
{
    QFETCH(StringId, id);
    QFETCH(QString, arg);
    QFETCH(QString, expected);
    QCOMPARE(FmtLoadStr(id, arg), expected);
}

QTEST_GUILESS_MAIN(TestPlatformServices)
#include "test_platform_services.moc"
