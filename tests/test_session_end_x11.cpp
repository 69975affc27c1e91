// The end of the session for the program itself, on an X server of the
// test's own: a tick left unapplied, or the close question open, then
// SIGTERM, SIGHUP or SIGINT, as a logout, a closed terminal or Ctrl+C sends
// it. Lumarc ends within a second with exit status 0 and no sanitizer
// report, having written what its close writes (the favourites closed up,
// the command line) and kept the tick as the draft, not applied.
#include "core/ApplyUndo.h"
#include "core/UnappliedDraft.h"
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <csignal>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The favourites with a gap ("1" is missing), which the close writes back
// closed up: the mark that the write-back ran.
QByteArray RegistryWithGap(const RealLumarc& lumarc)
{
    return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc]\r\n\"KavroDir\"=\"" + lumarc.emu.toUtf8()
        + "\"\r\n\"KavroCmdLine\"=\"-c\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\Lumarc\\Favorites]\r\n\"Count\"=\"3\"\r\n"
          "\"0\"=\"/roms/first.smc\"\r\n\"2\"=\"/roms/second.smc\"\r\n\r\n";
}

} // namespace


class SessionEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    void signalEndsWithinASecond_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("questionOpen");
        for (const auto& [name, signal] : {std::pair{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}}) {
            QTest::addRow("%s, a tick not applied", name) << signal << false;
            QTest::addRow("%s, the close question open", name) << signal << true;
        }
    }
    void signalEndsWithinASecond()
    {
        QFETCH(int, signal);
        QFETCH(bool, questionOpen);
        RealLumarc lumarc;
        const QByteArray cfg = "; the player's own\r\nEnterSkip = 0\r\n";
        const QString config = lumarc.emu + "/KAVRO.CFG";
        WriteAll(config, cfg);
        WriteAll(lumarc.RegistryPath(), RegistryWithGap(lumarc));
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindow("Lumarc");
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {"alt+k"})); // ticks "Skip Enter Press at Beginning"
        QVERIFY(!lumarc.WaitForWindow("Lumarc*").isEmpty());
        if (questionOpen) {
            QVERIFY(lumarc.Keys(main, {"Escape"}));
            QVERIFY2(!lumarc.WaitForWindow("Lumarc").isEmpty(), "the close question did not come");
        }

        QElapsedTimer timer;
        timer.start();
        QCOMPARE(::kill(pid_t(lumarc.Process().processId()), signal), 0);
        QVERIFY(lumarc.EndedCleanly());
        QVERIFY2(timer.elapsed() < 1000,
                 lumarc.Failure(QStringLiteral("lumarc took %1 ms to end").arg(timer.elapsed())).constData());

        const QByteArray registry = ReadAll(lumarc.RegistryPath());
        QVERIFY2(registry.contains("\"Count\"=\"2\"") && registry.contains("\"1\"=\"/roms/second.smc\"")
                     && registry.contains("\"KavroCmdLine\"=\"-c\""),
                 lumarc.Failure("registry.reg:\n" + registry).constData());
        QCOMPARE(ReadAll(config), cfg); // kept, not applied
        const std::optional<UnappliedDraft> draft =
            DecodeUnappliedDraft(ReadAll(lumarc.state + "/Lumarc/unapplied-draft"));
        QVERIFY2(draft, lumarc.Failure("no draft was kept").constData());
        QCOMPARE(draft->configFile, CanonicalConfigPath(config));
        QCOMPARE(draft->settings.EnterSkip, quint8(1));
        QCOMPARE(draft->commandLine, QString("-c"));
        QCOMPARE(draft->shownSize, cfg.size());
        QCOMPARE(draft->shownDigest, DraftDigest(cfg));
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        SessionEndTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_session_end_x11.moc"
