// The demonstration folder as a player uses it, with the program itself:
// lumarc started as a process on an X server of its own, DOSBox chosen by
// keys in its Run With dialog (the DOSBox script it finds beside itself, in
// the build tree or in the package's tree), and Run pressed twice. The real
// DOSBox runs the folder's KAVRO.EXE each time, which appends its arguments
// to LAUNCHES.LOG; both runs are kept in the run log of Lumarc's state
// folder, with the command as run and how they ended; the runner is kept
// with the settings; the program then ends cleanly.
//
// The demonstration folder comes from LUMARC_DEMO_DIR when it is set (the
// package's copy), else from the sources.
#include "core/RunLog.h"
#include "core/RunnerChoice.h"
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// A DOSBox configuration that starts fast and makes no sound.
const QByteArray kFastConfig = "[sdl]\noutput=surface\nautolock=false\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
                               "[speaker]\npcspeaker=false\n[midi]\nmpu401=none\nmididevice=none\n";

QString Demo()
{
    return qEnvironmentVariableIsEmpty("LUMARC_DEMO_DIR")
        ? qEnvironmentVariable("LUMARC_SOURCE_DIR") + QStringLiteral("/examples/kavro")
        : qEnvironmentVariable("LUMARC_DEMO_DIR");
}

// The heads of the runs in LAUNCHES.LOG: the lines "=== <date> <time>: n argument(s)".
QStringList LaunchHeads(const QString& log)
{
    QStringList heads;
    for (const QString& line : QString::fromUtf8(ReadAll(log)).split(u'\n')) {
        if (line.startsWith(QLatin1String("=== ")))
            heads << line;
    }
    return heads;
}

// The runs of the log that have ended.
qsizetype EndedRuns(const RunLog& log)
{
    const QList<RunRecord> runs = log.Runs();
    return std::count_if(runs.begin(), runs.end(),
                         [](const RunRecord& r) { return r.state == RunRecord::State::Exited; });
}

} // namespace

class TestDemoDosBoxX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("dosbox")).isEmpty(),
                 "dosbox is not installed (LUMARC_WITH_TESTS=1 scripts/install-deps installs it)");
    }

    void demonstrationFolderRunsTwiceInDosBox()
    {
        RealLumarc lumarc;
        for (const char* file : {"KAVRO.EXE", "KAVRO.CFG", "ROMS/Demo Cart.smc"})
            WriteAll(lumarc.emu + u'/' + QLatin1String(file), ReadAll(Demo() + u'/' + QLatin1String(file)));
        const QString script = FindDosBoxScript(qEnvironmentVariable("LUMARC_BINARY_DIR") + QStringLiteral("/lumarc"));
        QVERIFY2(!script.isEmpty(), "no DOSBox script in the build tree");
        lumarc.WriteRegistry({{QStringLiteral("KavroCmdLine"), QStringLiteral("-u -g 2")}});
        WriteAll(lumarc.home.filePath(QStringLiteral("fast.conf")), kFastConfig);
        lumarc.environment.insert(QStringLiteral("DOSBOX_CONF"), lumarc.home.filePath(QStringLiteral("fast.conf")));
        lumarc.environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        lumarc.environment.remove(QStringLiteral("DOSBOX"));
        const QString rom = lumarc.emu + QStringLiteral("/ROMS/Demo Cart.smc");
        QVERIFY(lumarc.Start({rom}));
        const QString main = lumarc.WaitForWindow(rom + QStringLiteral(" - Lumarc"));
        QVERIFY(!main.isEmpty());

        // File > Run With... (the menu's title clicked, W), DOSBox (Alt+D), OK.
        QVERIFY(lumarc.Click(main, 15, 10, {QStringLiteral("w")}));
        const QString runWith = lumarc.WaitForWindow(QStringLiteral("Run With"));
        QVERIFY(!runWith.isEmpty());
        QVERIFY(lumarc.Keys(runWith, {QStringLiteral("alt+d"), QStringLiteral("Return")}));
        QVERIFY(lumarc.WaitForNoWindow(QStringLiteral("Run With")));

        const QString launches = lumarc.emu + QStringLiteral("/LAUNCHES.LOG");
        const RunLog runs(lumarc.state + QStringLiteral("/Lumarc/runs.log"));
        for (int run = 1; run <= 2; ++run) {
            QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+r")}));
            QTRY_VERIFY2_WITH_TIMEOUT(LaunchHeads(launches).size() == run && EndedRuns(runs) == run,
                                      lumarc.Failure(QStringLiteral("run %1 in DOSBox").arg(run)).constData(), 40000);
        }

        // What KAVRO.EXE saw in DOS, each time: the switches and the ROM's
        // DOS name.
        const QStringList lines = QString::fromUtf8(ReadAll(launches)).split(u'\n', Qt::SkipEmptyParts);
        const QStringList arguments{QStringLiteral("-u"), QStringLiteral("-g"), QStringLiteral("2"),
                                    QStringLiteral("D:\\ROM.SMC")};
        QCOMPARE(lines.size(), 2 * (1 + arguments.size()));
        for (int run = 0; run < 2; ++run) {
            const qsizetype head = run * (1 + arguments.size());
            QVERIFY2(lines[head].endsWith(QStringLiteral(": 4 argument(s)")), qPrintable(lines[head]));
            QCOMPARE(lines.mid(head + 1, arguments.size()), arguments);
        }
        // Both runs kept, as run: the script, KAVRO.EXE, the switches, the ROM.
        const QList<RunRecord> kept = runs.Runs();
        QCOMPARE(kept.size(), 2);
        for (const RunRecord& run : kept) {
            QCOMPARE(run.program, script);
            QCOMPARE(run.arguments,
                     (QStringList{lumarc.emu + QStringLiteral("/KAVRO.EXE"), QStringLiteral("-u"), QStringLiteral("-g"),
                                  QStringLiteral("2"), rom}));
            QCOMPARE(run.code, 0);
            // What DOSBox wrote is kept.
            QVERIFY2((run.output + run.errorOutput).contains("CONFIG:"), (run.output + run.errorOutput).constData());
        }
        QVERIFY(kept[0].started <= kept[1].started);
        QVERIFY(lumarc.Click(main, 15, 10, {QStringLiteral("e")})); // File > Exit
        QVERIFY(lumarc.EndedCleanly());
        // The choice is kept with the settings: the script, as one word.
        QVERIFY2(
            ReadAll(lumarc.RegistryPath()).contains("\"KavroRunner\"=\"" + QuoteCommandWord(script).toUtf8() + '"'),
            ReadAll(lumarc.RegistryPath()).constData());
    }
};

int main(int argc, char** argv)
{
    return RunOnOwnXServer(argc, argv, [&] {
        TestDemoDosBoxX11 test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_demo_dosbox_x11.moc"
