// Every run kept: the run log's file (any bytes in a run's fields, a damaged
// log that loses only what is damaged, the oldest run dropped after the
// tenth, a log that cannot be read left as it is), what the runs dialog
// shows of a run and its table of runs, and the real process start putting
// its runs there: output beyond what is kept (and the room it takes on the
// disk while the program runs), a signal, a run still going when Lumarc
// closes.
#include "core/LaunchCommand.h"
#include "core/RunListModel.h"
#include "core/RunLog.h"
#include "platform/QtPlatform.h"
#include "support/Files.h"

#include <QAbstractItemModelTester>
#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

Q_DECLARE_METATYPE(lumarc::RunRecord::State)

namespace {

// A run with every field set, numbered.
RunRecord SampleRun(int n)
{
    RunRecord run;
    run.id = NewRunId();
    run.program = QStringLiteral("/usr/share/lumarc/run-in-dosbox.sh");
    run.arguments = {QStringLiteral("/home/me/kavro/KAVRO.EXE"), QStringLiteral("-g"), QString::number(n)};
    run.pid = 1000 + n;
    run.started = QDateTime(QDate(2024, 5, 1), QTime(20, 15, n, 250), Qt::UTC);
    run.durationMs = 1500 + n;
    run.state = RunRecord::State::Exited;
    run.code = n;
    run.output = "run " + QByteArray::number(n) + "\n";
    run.outputBytes = run.output.size();
    run.errorOutput = "warning\n";
    run.errorOutputBytes = run.errorOutput.size();
    return run;
}

QList<RunRecord> SampleRuns(int count)
{
    QList<RunRecord> runs;
    for (int n = 1; n <= count; ++n)
        runs << SampleRun(n);
    return runs;
}

// The codes of the runs, in order: which runs they are.
QList<int> Codes(const QList<RunRecord>& runs)
{
    QList<int> codes;
    for (const RunRecord& run : runs)
        codes << run.code;
    return codes;
}

// Where the nth block of a log begins ("run" on a line of its own).
qsizetype BlockStart(const QByteArray& log, int n)
{
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i)
        at = log.indexOf("\nrun\n", at + 1);
    return at + 1;
}

} // namespace

class TestRunLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Any bytes in any field come back as they were: line ends, "%",
    // control bytes, bytes that are no UTF-8, a "run" line inside the
    // output, an argument that is empty or all blanks.
    void roundTrip()
    {
        RunRecord odd = SampleRun(1);
        odd.program = QStringLiteral("/home/me/my emu %41/KAVRO.EXE");
        odd.arguments = {QString(), QStringLiteral("  "), QStringLiteral("a\nb\r\nc"), QStringLiteral("100%"),
                         QString::fromUtf8("Démo\tCart ")};
        odd.output = QByteArray("line\nrun\ncheck 00\n%41\x00\x01\x7f\xff\xfe", 24);
        odd.outputBytes = 70000;
        odd.errorOutput = "\r\n";
        odd.state = RunRecord::State::Signalled;
        odd.code = 11;
        odd.configChanges = QStringLiteral("Changed lines:\nLine 2\n  old: VideoMode = 1\n  new: VideoMode = 3");
        RunRecord running = SampleRun(2);
        running.state = RunRecord::State::Running;
        running.code = 0; // a run without an end has no status
        running.output.clear();
        RunRecord left = SampleRun(3);
        left.state = RunRecord::State::LeftRunning;
        left.code = 0;
        const QList<RunRecord> runs{odd, running, left};

        const QByteArray bytes = EncodeRunLog(runs);
        int damaged = -1;
        QCOMPARE(DecodeRunLog(bytes, &damaged), runs);
        QCOMPARE(damaged, 0);
        // Nothing but the lines of the fields: one "run" line per run.
        QCOMPARE(bytes.count("\nrun\n"), runs.size());
        QVERIFY(bytes.startsWith("Lumarc runs 1\n"));
    }

    // A damaged log loses only what is damaged: the runs before and after
    // it are read.
    void damagedLog_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QList<int>>("kept"); // the codes of the runs read
        QTest::addColumn<int>("damaged");
        const QByteArray log = EncodeRunLog(SampleRuns(3));
        const qsizetype second = BlockStart(log, 1);
        const qsizetype third = BlockStart(log, 2);

        QByteArray flipped = log;
        flipped[second + 20] = flipped[second + 20] ^ 0x01;
        QTest::newRow("a byte of the second run changed") << flipped << QList<int>{1, 3} << 1;
        QTest::newRow("cut inside the last run") << log.left(third + 40) << QList<int>{1, 2} << 1;
        // (second - 2: the check line's end, before the empty line.)
        QTest::newRow("cut inside the first run's check line")
            << log.left(second - 12) + log.mid(second - 2) << QList<int>{2, 3} << 1;
        QByteArray noCheck = log;
        noCheck.remove(noCheck.indexOf("check ", second), third - noCheck.indexOf("check ", second));
        QTest::newRow("the second run's check line gone") << noCheck << QList<int>{1, 3} << 1;
        QTest::newRow("the head line damaged") << QByteArray("Lumarc rXns 1") + log.mid(13) << QList<int>{1, 2, 3} << 0;
        QTest::newRow("zeros in place of the second run")
            << log.left(second) + QByteArray(third - second - 1, '\0') + log.mid(third - 1) << QList<int>{1, 3} << 0;
        QTest::newRow("a run's lines twice")
            << log.left(third) + log.mid(second, third - second) + log.mid(third) << QList<int>{1, 2, 2, 3} << 0;
        QTest::newRow("not a log at all") << QByteArray("\x89PNG\r\n\x1a\n") << QList<int>{} << 0;
        QTest::newRow("empty") << QByteArray() << QList<int>{} << 0;
        // A valid run whose field no reader knows, and one missing a field
        // every run has, each with its check made right.
        const auto block = [](const QByteArray& lines) {
            const QByteArray body = "run\n" + lines;
            return body + "check " + QCryptographicHash::hash(body, QCryptographicHash::Blake2b_256).toHex() + "\n";
        };
        QTest::newRow("a field of a later Lumarc")
            << log + block("id 1\nprogram /x\nstarted 2024-05-01T20:15:07.000Z\nstate exited 9\ncolour red\n")
            << QList<int>{1, 2, 3, 9} << 0;
        QTest::newRow("a run without its state")
            << log + block("id 1\nprogram /x\nstarted 2024-05-01T20:15:07.000Z\n") << QList<int>{1, 2, 3} << 1;
        QTest::newRow("a run with a state unknown")
            << log + block("id 1\nprogram /x\nstarted 2024-05-01T20:15:07.000Z\nstate paused\n") << QList<int>{1, 2, 3}
            << 1;
    }
    void damagedLog()
    {
        QFETCH(QByteArray, log);
        QFETCH(QList<int>, kept);
        QFETCH(int, damaged);
        int skipped = -1;
        QCOMPARE(Codes(DecodeRunLog(log, &skipped)), kept);
        QCOMPARE(skipped, damaged);
    }

    // The log on the disk: runs put in order, a run put again replaced in
    // its place, the oldest dropped once more than kMaxKeptRuns are there;
    // a damaged run costs only itself, and the next save keeps the rest.
    void logFile()
    {
        QTemporaryDir dir;
        const RunLog log(dir.filePath("runs.log"));
        QCOMPARE(log.Runs(), QList<RunRecord>());
        QList<RunRecord> runs = SampleRuns(kMaxKeptRuns + 1);
        for (const RunRecord& run : runs.first(kMaxKeptRuns))
            QCOMPARE(log.Put(run), QString());
        QCOMPARE(log.Runs(), runs.first(kMaxKeptRuns));

        // The first run ends: put again, it stays in its place.
        runs[0].state = RunRecord::State::Signalled;
        runs[0].durationMs = 99;
        QCOMPARE(log.Put(runs[0]), QString());
        QCOMPARE(log.Runs(), runs.first(kMaxKeptRuns));

        // One more: the oldest goes.
        QCOMPARE(log.Put(runs.last()), QString());
        QCOMPARE(log.Runs(), runs.mid(1));

        // A run damaged on the disk is left out and said; the next save
        // keeps every other one.
        QByteArray bytes = ReadAll(log.Path());
        const qsizetype fifth = BlockStart(bytes, 4);
        bytes[fifth + 10] = 'X';
        WriteAll(log.Path(), bytes);
        QString error;
        QList<RunRecord> expected = runs.mid(1);
        expected.removeAt(4);
        QCOMPARE(log.Runs(&error), expected);
        QCOMPARE(error, "One run in \"" + log.Path() + "\" was damaged and is left out.");
        RunRecord next = SampleRun(kMaxKeptRuns + 2);
        QCOMPARE(log.Put(next), QString());
        QCOMPARE(log.Runs(&error), expected << next);
        QCOMPARE(error, QString());
    }

    // A log that is there but cannot be read is not replaced by a save.
    void unreadableLogIsKept()
    {
        QTemporaryDir dir;
        const RunLog log(dir.filePath("runs.log"));
        QVERIFY(QDir().mkdir(log.Path())); // a folder in its place
        QString error;
        QCOMPARE(log.Runs(&error), QList<RunRecord>());
        QVERIFY(!error.isEmpty());
        const QString put = log.Put(SampleRun(1));
        QVERIFY2(put.startsWith("The run log \"" + log.Path() + "\" was not replaced"), qPrintable(put));
        QVERIFY(QFileInfo(log.Path()).isDir());

        const RunLog big(dir.filePath("big.log"));
        WriteAll(big.Path(), QByteArray(kMaxRunLogBytes + 1, 'x'));
        QVERIFY(!big.Put(SampleRun(1)).isEmpty());
        QCOMPARE(QFileInfo(big.Path()).size(), kMaxRunLogBytes + 1);
    }

    // What the runs dialog shows of a run.
    void texts_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("duration");
        QTest::newRow("under a second") << qint64(400) << "0.4 s";
        QTest::newRow("just under ten") << qint64(9949) << "9.9 s";
        QTest::newRow("seconds") << qint64(12345) << "12 s";
        QTest::newRow("minutes") << qint64(185000) << "3 min 05 s";
        QTest::newRow("hours") << qint64(7625000) << "2 h 07 min";
        QTest::newRow("less than nothing") << qint64(-5) << "0.0 s";
    }
    void texts()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, duration);
        QCOMPARE(RunDurationText(ms), duration);
    }

    void details()
    {
        RunRecord run = SampleRun(7);
        run.arguments = {"/home/me/my kavro/KAVRO.EXE", "-u", "/roms/Demo Cart.smc"};
        run.state = RunRecord::State::Exited;
        run.code = 127;
        run.durationMs = 2345;
        run.output = "tail of it\r\n";
        run.outputBytes = 200000;
        run.errorOutput.clear();
        run.errorOutputBytes = 0;
        run.configChanges = "Changed lines:\nLine 7\n  old: VideoMode = 1\n  new: VideoMode = 4";
        const QString command =
            "/usr/share/lumarc/run-in-dosbox.sh '/home/me/my kavro/KAVRO.EXE' -u '/roms/Demo Cart.smc'";
        QCOMPARE(RunCommandText(run), command);
        QCOMPARE(SplitCommandWords(RunCommandText(run)), QStringList{run.program} + run.arguments);
        QCOMPARE(RunDetailsText(run),
                 "Command: " + command + "\nStarted: " + run.started.toLocalTime().toString("yyyy-MM-dd HH:mm:ss")
                     + "\nRan for: 2.3 s\nEnded: exit status 127\n\nChanges to KAVRO.CFG:\n" + run.configChanges
                     + "\n\nOutput (the last 12 of 200000 bytes):\ntail of it\n\nError output: none");

        run.state = RunRecord::State::Signalled;
        run.code = SIGSEGV;
        QCOMPARE(RunEndText(run), QStringLiteral("signal %1 (SIGSEGV)").arg(SIGSEGV));
        run.state = RunRecord::State::LeftRunning;
        QCOMPARE(RunEndText(run), "still running when Lumarc closed");
        run.state = RunRecord::State::Running;
        QCOMPARE(RunEndText(run), "no end seen yet");
    }

    // The runs dialog's table: newest first, a row's texts those of its run,
    // read afresh from the log.
    void runList()
    {
        QTemporaryDir dir;
        const RunLog log(dir.filePath("runs.log"));
        QList<RunRecord> runs = SampleRuns(3);
        runs[1].state = RunRecord::State::LeftRunning;
        runs[1].code = 0;
        runs[2].state = RunRecord::State::Running;
        runs[2].code = 0;
        for (const RunRecord& run : runs)
            QCOMPARE(log.Put(run), QString());

        RunListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QCOMPARE(model.Reload(log), QString());
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.rowCount(), runs.size());
        QCOMPARE(model.columnCount(), int(RunListModel::ColumnCount));
        QStringList headers;
        for (int column = 0; column < model.columnCount(); ++column)
            headers << model.headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"Started", "Command", "Ran for", "Ended"}));
        for (int row = 0; row < model.rowCount(); ++row) {
            const RunRecord& run = runs.at(runs.size() - 1 - row);
            QCOMPARE(model.Run(row), run);
            const auto text = [&](int column) { return model.index(row, column).data().toString(); };
            QCOMPARE(text(RunListModel::StartedColumn), run.started.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
            QCOMPARE(text(RunListModel::CommandColumn), RunCommandText(run));
            QCOMPARE(text(RunListModel::EndColumn), RunEndText(run));
            QCOMPARE(text(RunListModel::DurationColumn),
                     run.state == RunRecord::State::Running ? QString() : RunDurationText(run.durationMs));
        }
        QCOMPARE(model.index(0, RunListModel::EndColumn).data().toString(), "no end seen yet");
        QCOMPARE(model.index(1, RunListModel::EndColumn).data().toString(), "still running when Lumarc closed");
        QCOMPARE(model.index(2, RunListModel::EndColumn).data().toString(), "exit status 1");

        // A damaged log: the rest is shown, and that a run is missing said.
        QByteArray bytes = ReadAll(log.Path());
        bytes[bytes.indexOf("program /usr") + 9] = 'U';
        WriteAll(log.Path(), bytes);
        QCOMPARE(model.Reload(log), QString("One run in \"" + log.Path() + "\" was damaged and is left out."));
        QCOMPARE(model.rowCount(), runs.size() - 1);
        QCOMPARE(model.Run(0), runs.last());
    }

    // The real process start: a run is in the log as running from its
    // start, and as it ended from its end, with the last kRunOutputTailBytes
    // of each output and how much there was; the failure's last error line
    // still comes from the error output alone.
    void startKeepsItsRuns_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<RunRecord::State>("state");
        QTest::addColumn<int>("code");
        QTest::addColumn<qint64>("outputBytes");
        QTest::addColumn<qint64>("errorBytes");
        QTest::addColumn<QString>("lastErrorLineEnd"); // how the failure's line ends; empty: none
        // 300000 bytes of output and 100003 of error output, each ending in a
        // line of its own, the output written last.
        QTest::newRow("more than is kept")
            << "head -c 100000 /dev/zero | tr '\\0' e >&2; echo ' last error' >&2;"
               "head -c 299991 /dev/zero | tr '\\0' o; echo ' the end'; exit 3"
            << RunRecord::State::Exited << 3 << qint64(300000) << qint64(100012) << "eee last error";
        QTest::newRow("a signal") << "echo oops >&2; echo out; kill -SEGV $$" << RunRecord::State::Signalled << SIGSEGV
                                  << qint64(4) << qint64(5) << "oops";
        QTest::newRow("nothing written") << "exit 0" << RunRecord::State::Exited << 0 << qint64(0) << qint64(0) << "";
    }
    void startKeepsItsRuns()
    {
        QFETCH(QString, script);
        QFETCH(RunRecord::State, state);
        QFETCH(int, code);
        QFETCH(qint64, outputBytes);
        QFETCH(qint64, errorBytes);
        QFETCH(QString, lastErrorLineEnd);
        QTemporaryDir dir;
        const QString go = dir.filePath("go");
        QCOMPARE(mkfifo(QFile::encodeName(go).constData(), 0600), 0);
        QtProcessStarter starter(dir.filePath("runs.log"));
        QList<ProcessEnd> ends;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QVERIFY(starter.Start("/bin/sh", {"-c", "read x < \"$0\"; " + script, go}, nullptr,
                              [&ends](const ProcessEnd& end) { ends << end; }));

        // Waiting on the FIFO: kept as running, with nothing written yet.
        const QList<RunRecord> started = starter.Log().Runs();
        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0].state, RunRecord::State::Running);
        QCOMPARE(started[0].program, "/bin/sh");
        QCOMPARE(started[0].arguments, (QStringList{"-c", "read x < \"$0\"; " + script, go}));
        QVERIFY(started[0].started >= before.addMSecs(-1) && started[0].started <= QDateTime::currentDateTimeUtc());
        QVERIFY(started[0].pid > 0);
        QFile fifo(go);
        QVERIFY(fifo.open(QIODevice::WriteOnly));
        fifo.write("go\n");
        fifo.close();
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 20000);

        const RunRecord& run = ends[0].run;
        if (lastErrorLineEnd.isEmpty())
            QCOMPARE(ends[0].lastErrorLine, QString());
        else
            QVERIFY2(ends[0].lastErrorLine.endsWith(lastErrorLineEnd), qPrintable(ends[0].lastErrorLine.right(40)));
        QCOMPARE(run.id, started[0].id);
        QCOMPARE(run.state, state);
        QCOMPARE(run.code, code);
        QCOMPARE(run.outputBytes, outputBytes);
        QCOMPARE(run.errorOutputBytes, errorBytes);
        QCOMPARE(run.output.size(), qMin(outputBytes, kRunOutputTailBytes));
        QCOMPARE(run.errorOutput.size(), qMin(errorBytes, kRunOutputTailBytes));
        if (outputBytes > kRunOutputTailBytes) {
            // The last bytes, not the first.
            QVERIFY(run.output.endsWith("ooooooo the end\n"));
            QCOMPARE(run.output.count('o'), kRunOutputTailBytes - 9);
            QVERIFY(run.errorOutput.endsWith("e last error\n"));
        }
        QVERIFY(run.durationMs >= 0 && run.durationMs < 20000);
        QCOMPARE(starter.Log().Runs(), QList<RunRecord>{run});
    }

    // A program that writes far more than is kept, and goes on running:
    // while it runs, its output takes about the kept part on the disk, not
    // all it wrote; what is kept of it at its end is the last part, whole.
    void outputOnDiskIsBounded()
    {
        QTemporaryDir dir;
        const QString go = dir.filePath("go");
        const QString written = dir.filePath("written");
        QCOMPARE(mkfifo(QFile::encodeName(go).constData(), 0600), 0);
        constexpr qint64 kWritten = 32 * 1024 * 1024;
        QtProcessStarter starter(dir.filePath("runs.log"));
        QList<ProcessEnd> ends;
        // 32 MiB in writes of 64 KiB, then a last line; then it waits.
        const QString script = QStringLiteral("head -c %1 /dev/zero | tr '\\0' o; echo ' the end'; touch \"$0\"; "
                                              "read x < \"$1\"")
                                   .arg(kWritten - 9);
        QVERIFY(starter.Start("/bin/sh", {"-c", script, written, go}, nullptr,
                              [&ends](const ProcessEnd& end) { ends << end; }));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(written), 20000);
        const pid_t pid = pid_t(starter.Log().Runs().value(0).pid);
        QVERIFY(pid > 0);
        const QByteArray capture = "/proc/" + QByteArray::number(pid) + "/fd/1";
        struct stat info {};
        QCOMPARE(stat(capture.constData(), &info), 0);
        QCOMPARE(qint64(info.st_size), kWritten); // it writes on where it was
        // On the disk: the kept part and a little more.
        const auto onDisk = [&capture] {
            struct stat now {};
            return stat(capture.constData(), &now) == 0 ? qint64(now.st_blocks) * 512 : -1;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(onDisk() >= 0 && onDisk() <= 1024 * 1024,
                                  qPrintable(QString::number(onDisk()) + " bytes on the disk"), 10000);

        QFile fifo(go);
        QVERIFY(fifo.open(QIODevice::WriteOnly));
        fifo.write("go\n");
        fifo.close();
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 20000);
        const RunRecord& run = ends[0].run;
        QCOMPARE(run.outputBytes, kWritten);
        QCOMPARE(run.output.size(), kRunOutputTailBytes);
        QCOMPARE(run.output, QByteArray(kRunOutputTailBytes - 9, 'o') + " the end\n");
    }

    // A run still going when the starter goes is kept as left running, with
    // what it wrote so far and how long it ran; it runs on.
    void runStillGoingWhenLumarcCloses()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("runs.log");
        const QString ready = dir.filePath("ready");
        auto starter = std::make_unique<QtProcessStarter>(log);
        QList<ProcessEnd> ends;
        QVERIFY(starter->Start("/bin/sh", {"-c", "echo started; echo note >&2; touch \"$0\"; exec sleep 60", ready},
                               nullptr, [&ends](const ProcessEnd& end) { ends << end; }));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 10000);
        starter.reset();

        const QList<RunRecord> runs = RunLog(log).Runs();
        QCOMPARE(runs.size(), 1);
        const RunRecord& run = runs[0];
        QCOMPARE(run.state, RunRecord::State::LeftRunning);
        QCOMPARE(run.output, QByteArray("started\n"));
        QCOMPARE(run.errorOutput, QByteArray("note\n"));
        QVERIFY(run.durationMs >= 0);
        const pid_t pid = pid_t(run.pid);
        QCOMPARE(kill(pid, 0), 0); // it runs on
        QCOMPARE(kill(pid, SIGKILL), 0);
        QCOMPARE(waitpid(pid, nullptr, 0), pid);
        QVERIFY(ends.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRunLog)
#include "test_run_log.moc"
