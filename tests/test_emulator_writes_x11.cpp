// KAVRO.CFG written by the emulator, with the program itself: lumarc started
// as a process on an X server of its own, driven by keys, and a stand-in
// KAVRO.EXE (a shell script) that waits until the test lets it go and then
// rewrites KAVRO.CFG (FrameSkip 3 to 5), as the emulator does at its exit.
// While it runs, Apply asks first. At its end, with nothing unapplied, the
// pages read the file again by themselves (an Apply then keeps FrameSkip 5);
// with a change unapplied the question comes (Yes reads it again). Either
// way the run's changes are kept with it in the run log; the program then
// ends cleanly.
#include "core/RunLog.h"
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

constexpr auto kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QString kBoxTitle = QStringLiteral("Lumarc");

QByteArray FrameSkipFile(int frameSkip)
{
    return "; the emulator's own\r\nFrameSkip = " + QByteArray::number(frameSkip) + "\r\nSound = 1\r\n";
}

void LetGo(const QString& fifo)
{
    const int fd = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        (void)!write(fd, "\n", 1);
        close(fd);
    }
}

// The box of that title, answered with the key.
bool Answer(const RealLumarc& lumarc, const QString& key)
{
    const QString box = lumarc.WaitForWindow(kBoxTitle);
    return !box.isEmpty() && lumarc.Keys(box, {key}) && lumarc.WaitForNoWindow(kBoxTitle);
}

} // namespace

class TestEmulatorWritesX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileWrittenAtTheEmulatorsExit_data()
    {
        QTest::addColumn<bool>("unapplied"); // a tick left unapplied before Run
        QTest::newRow("nothing unapplied: read again by itself") << false;
        QTest::newRow("a change unapplied: asked") << true;
    }
    void fileWrittenAtTheEmulatorsExit()
    {
        QFETCH(bool, unapplied);
        RealLumarc lumarc;
        const QString config = lumarc.emu + QStringLiteral("/KAVRO.CFG");
        const QString fifo = lumarc.home.filePath(QStringLiteral("go"));
        const QString started = lumarc.home.filePath(QStringLiteral("started"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const auto letGo = qScopeGuard([&fifo] { LetGo(fifo); });
        WriteAll(config, FrameSkipFile(3));
        WriteAll(
            lumarc.emu + QStringLiteral("/KAVRO.EXE"),
            "#!/bin/sh\ncd \"$(dirname \"$0\")\"\ntouch '" + QFile::encodeName(started) + "'\nread x < '"
                + QFile::encodeName(fifo)
                + "'\nprintf '; the emulator'\"'\"'s own\\r\\nFrameSkip = 5\\r\\nSound = 1\\r\\n' > KAVRO.CFG.new\n"
                  "mv KAVRO.CFG.new KAVRO.CFG\n",
            kExecutable);
        QVERIFY(lumarc.Start({QStringLiteral("a.smc")}));
        const QString title = lumarc.roms + QStringLiteral("/a.smc - Lumarc");
        const QString main = lumarc.WaitForWindow(title);
        QVERIFY(!main.isEmpty());
        if (unapplied) {
            QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+n")})); // ticks "Skip Enter Press at Beginning"
            QVERIFY(!lumarc.WaitForWindow(title + u'*').isEmpty());
        }

        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+r")}));
        if (unapplied) // Run asks about the unapplied tick first: No runs as it stands
            QVERIFY(Answer(lumarc, QStringLiteral("n")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), kXWaitMs);
        // Apply while it runs asks first; No writes nothing.
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Return")}));
        QVERIFY(Answer(lumarc, QStringLiteral("n")));
        QCOMPARE(ReadAll(config), FrameSkipFile(3));

        LetGo(fifo);
        const RunLog log(lumarc.state + QStringLiteral("/Lumarc/runs.log"));
        if (unapplied) {
            // "KAVRO.CFG was changed by another program", asked in the
            // window the player is in once the run has ended: Yes reads it
            // again.
            QTRY_VERIFY_WITH_TIMEOUT(log.Runs().value(0).state == RunRecord::State::Exited, kXWaitMs);
            QVERIFY(lumarc.Keys(main, {}));
            QVERIFY(Answer(lumarc, QStringLiteral("y")));
            QVERIFY(!lumarc.WaitForWindow(title).isEmpty()); // the tick dropped
        }
        QTRY_VERIFY2_WITH_TIMEOUT(!log.Runs().value(0).configChanges.isEmpty(),
                                  lumarc.Failure(QStringLiteral("no changes kept with the run")).constData(), kXWaitMs);
        const QString changes = log.Runs().value(0).configChanges;
        QVERIFY2(changes.contains(QStringLiteral("FrameSkip = 3")) && changes.contains(QStringLiteral("FrameSkip = 5")),
                 qPrintable(changes));

        // The pages show what the emulator wrote: Apply (Enter, Yes at the
        // overwrite question) keeps FrameSkip 5.
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Return")}));
        QVERIFY(Answer(lumarc, QStringLiteral("y")));
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(config).contains("AutoFrameSkip"), kXWaitMs); // Apply wrote it
        QVERIFY2(ReadAll(config).contains("\r\nFrameSkip = 5\r\n"), ReadAll(config).constData());
        QVERIFY(lumarc.Click(main, 15, 10, {QStringLiteral("e")})); // File > Exit
        QVERIFY(lumarc.EndedCleanly());
    }
};

int main(int argc, char** argv)
{
    return RunOnOwnXServer(argc, argv, [&] {
        TestEmulatorWritesX11 test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_emulator_writes_x11.moc"
