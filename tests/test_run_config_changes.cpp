// The emulator's own writes to KAVRO.CFG seen: what a run changed, listed
// as Apply's details list changes; whether the pages read the file again by
// themselves or ask; what Lumarc knew of the file for runs that go on while
// it reads and applies; and a stand-in emulator, started through the real
// process start, that rewrites KAVRO.CFG at its exit.
#include "core/ConfigChanges.h"
#include "core/RunConfigChanges.h"
#include "platform/QtPlatform.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>

using namespace lumarc;
using namespace lumarc::test;

Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(ConfigAfterRun::Action)

namespace {

const QByteArray kBefore = "; Kavro\r\nVideoMode = 1\r\nSound = 1\r\n";
const QByteArray kAfter = "; Kavro\r\nVideoMode = 3\r\nSound = 1\r\nVolume = 80\r\n";
const QString kListed = "Changed lines:\nLine 2\n  old: VideoMode = 1\n  new: VideoMode = 3\n\n"
                        "Appended lines:\nLine 4: Volume = 80";

// What Apply's details say for a save from these bytes to those.
QString AsApplyListsIt(const QByteArray& before, const QByteArray& after)
{
    ConfigLineList lines;
    lines.SetText(after);
    return ConfigChangesText(CompareConfigFile(before, lines));
}

} // namespace

class TestRunConfigChanges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decision_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("known");
        QTest::addColumn<std::optional<QByteArray>>("now");
        QTest::addColumn<bool>("unapplied");
        QTest::addColumn<ConfigAfterRun::Action>("action");
        QTest::addColumn<QString>("text"); // empty: nothing changed
        using A = ConfigAfterRun;
        using Bytes = std::optional<QByteArray>;
        QTest::newRow("untouched") << Bytes(kBefore) << Bytes(kBefore) << false << A::Nothing << "";
        QTest::newRow("untouched, changes unapplied") << Bytes(kBefore) << Bytes(kBefore) << true << A::Nothing << "";
        QTest::newRow("rewritten, nothing unapplied")
            << Bytes(kBefore) << Bytes(kAfter) << false << A::ReadAgain << kListed;
        QTest::newRow("rewritten, changes unapplied") << Bytes(kBefore) << Bytes(kAfter) << true << A::Ask << kListed;
        QTest::newRow("created") << Bytes() << Bytes("VideoMode = 2\r\n") << false << A::ReadAgain
                                 << "KAVRO.CFG was created.\n\nAppended lines:\nLine 1: VideoMode = 2";
        QTest::newRow("created empty") << Bytes() << Bytes("") << false << A::ReadAgain
                                       << "KAVRO.CFG was created.\n\nno line changes";
        // A vanished file is not read (the pages would show the defaults);
        // Apply makes it anew.
        QTest::newRow("removed") << Bytes("Sound = 0\r\n") << Bytes() << false << A::Nothing
                                 << "KAVRO.CFG was removed.\n\nRemoved lines:\nLine 1: Sound = 0";
        QTest::newRow("neither then nor now") << Bytes() << Bytes() << false << A::Nothing << "";
        QTest::newRow("only the line ends")
            << Bytes(kBefore) << Bytes(QByteArray(kBefore).replace("\r\n", "\n")) << false << A::ReadAgain
            << "no line changes\n\nThe line ends changed from CR LF to LF.";
        QTest::newRow("the last line's end dropped")
            << Bytes(kBefore) << Bytes(kBefore.chopped(2)) << true << A::Ask
            << "no line changes\n\nThe line ends changed from CR LF to CR LF, the last line without an end.";
        QTest::newRow("bytes that are no text")
            << Bytes(kBefore) << Bytes(QByteArray("VideoMode = \xff\x01\r\n", 16)) << false << A::ReadAgain
            << "Changed lines:\nLine 1\n  old: ; Kavro\n  new: VideoMode = "
               "\\xFF\\x01\n\nRemoved lines:\nLine 2: VideoMode = 1\nLine 3: "
               "Sound = 1";
    }
    void decision()
    {
        QFETCH(std::optional<QByteArray>, known);
        QFETCH(std::optional<QByteArray>, now);
        QFETCH(bool, unapplied);
        QFETCH(ConfigAfterRun::Action, action);
        QFETCH(QString, text);
        const ConfigAfterRun result = DecideConfigAfterRun(known, now, unapplied);
        QCOMPARE(result.action, action);
        QCOMPARE(result.changed, !text.isEmpty());
        QCOMPARE(result.text, text);
    }

    // The listing is Apply's, line for line.
    void listedAsApplyListsIt()
    {
        QCOMPARE(DecideConfigAfterRun(kBefore, kAfter, false).text, AsApplyListsIt(kBefore, kAfter));
        QCOMPARE(kListed, AsApplyListsIt(kBefore, kAfter));
    }

    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("ends");
        QTest::newRow("none") << QByteArray() << "";
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << "CR LF";
        QTest::newRow("LF") << QByteArray("a\nb\n") << "LF";
        QTest::newRow("CR") << QByteArray("a\rb\r") << "CR";
        QTest::newRow("mixed") << QByteArray("a\r\nb\n") << "mixed";
        QTest::newRow("one line, no end") << QByteArray("a") << "no line end";
        QTest::newRow("LF, last without") << QByteArray("a\nb") << "LF, the last line without an end";
    }
    void lineEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, ends);
        QCOMPARE(LineEndsOf(bytes), ends);
    }

    // What Lumarc knew of the file for a run: the file at the start; an
    // Apply during the run replaces it, so that what the emulator writes at
    // its end over the Apply is what is listed (here: the Apply's change
    // undone). Two runs on one file: the second lists only what came after
    // the first ended.
    void whatLumarcKnew()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("KAVRO.CFG");
        WriteAll(file, kBefore);
        RunConfigBaseline baseline;
        baseline.Known(file, "not watched: no run"); // no run yet: nothing kept
        QVERIFY(!baseline.Watching(file));

        baseline.RunStarted(file);
        baseline.RunStarted(dir.filePath("./KAVRO.CFG")); // the same file
        QVERIFY(baseline.Watching(file));
        const QByteArray applied = QByteArray(kBefore).replace("VideoMode = 1", "VideoMode = 4");
        WriteAll(file, applied);
        baseline.Known(file, applied);
        WriteAll(file, kBefore); // the emulator's own settings, at its exit

        const ConfigAfterRun first = baseline.RunEnded(file, false);
        QCOMPARE(first.action, ConfigAfterRun::ReadAgain);
        QCOMPARE(first.text, "Changed lines:\nLine 2\n  old: VideoMode = 4\n  new: VideoMode = 1");
        QVERIFY(baseline.Watching(file));

        WriteAll(file, kAfter);
        const ConfigAfterRun second = baseline.RunEnded(file, true);
        QCOMPARE(second.action, ConfigAfterRun::Ask);
        QCOMPARE(second.text, kListed);
        QVERIFY(!baseline.Watching(file));
        // A run Lumarc did not start a watch for lists nothing.
        QCOMPARE(baseline.RunEnded(file, false).action, ConfigAfterRun::Nothing);
    }

    // A stand-in emulator that rewrites KAVRO.CFG when it exits, started
    // through the real process start and ended from the test: its changes
    // are listed when its end is reported, and the pages read the file
    // again (nothing unapplied) or ask (changes unapplied).
    void standInRewritesAtExit_data()
    {
        QTest::addColumn<bool>("unapplied");
        QTest::addColumn<ConfigAfterRun::Action>("action");
        QTest::newRow("nothing unapplied") << false << ConfigAfterRun::ReadAgain;
        QTest::newRow("changes unapplied") << true << ConfigAfterRun::Ask;
    }
    void standInRewritesAtExit()
    {
        QFETCH(bool, unapplied);
        QFETCH(ConfigAfterRun::Action, action);
        QTemporaryDir dir;
        const QString file = dir.filePath("KAVRO.CFG");
        const QString go = dir.filePath("go");
        WriteAll(file, kBefore);
        QCOMPARE(mkfifo(QFile::encodeName(go).constData(), 0600), 0);
        const QString emulator = dir.filePath("KAVRO.EXE");
        WriteAll(emulator,
                 "#!/bin/sh\n"
                 "cd \"$(dirname \"$0\")\"\n"
                 "trap 'printf \"; Kavro\\r\\nVideoMode = 3\\r\\nSound = 1\\r\\nVolume = 80\\r\\n\" > KAVRO.CFG' EXIT\n"
                 "read x < go\n",
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QtProcessStarter starter(dir.filePath("runs.log"));
        RunConfigBaseline baseline;
        std::optional<ConfigAfterRun> afterRun;
        baseline.RunStarted(file);
        QVERIFY(starter.Start(emulator, {}, nullptr,
                              [&](const ProcessEnd&) { afterRun = baseline.RunEnded(file, unapplied); }));
        QFile fifo(go);
        QVERIFY(fifo.open(QIODevice::WriteOnly));
        fifo.write("go\n");
        fifo.close();
        QTRY_VERIFY_WITH_TIMEOUT(afterRun.has_value(), 10000);

        QCOMPARE(ReadAll(file), kAfter);
        QCOMPARE(afterRun->action, action);
        QCOMPARE(afterRun->text, kListed);
    }
};

QTEST_GUILESS_MAIN(TestRunConfigChanges)
#include "test_run_config_changes.moc"
