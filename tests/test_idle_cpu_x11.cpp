// Lumarc at rest does nothing: the program a player runs, started on an X
// server of its own (bare, and under the openbox window manager), is walked
// through every page and dialog by keys, and each window, once shown and
// settled, may cost at most 0.5 % of one core while it sits untouched. The
// cost is the process's CPU time from /proc/<pid>/stat (user and system, in
// clock ticks) over a few seconds.
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <memory>
#include <unistd.h>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The share of one core a window at rest may use, and how long it is watched.
constexpr double kIdleShare = 0.005;
constexpr int kMeasureMs = 3000;
constexpr int kSecondLookMs = 10000;

// The process's CPU time so far, user and system, in clock ticks; -1 when
// it cannot be read.
qint64 CpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold spaces; the fields after it start
    // with the state (field 3), so utime and stime (14 and 15) are 11 and 12.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

// The CPU time a process used while it was watched.
struct Reading {
    qint64 before = -1;
    qint64 used = 0;
    double seconds = 0;

    // Two readings of a count that is rounded down differ by up to one tick
    // more than was used between them.
    bool WithinGoal(long ticksPerSecond) const
    {
        return before >= 0 && double(used) < kIdleShare * seconds * double(ticksPerSecond) + 1;
    }
};

// Watches the process for the time; the time is the span being measured,
// not a wait for something to happen.
Reading Watch(qint64 pid, int ms)
{
    Reading reading;
    QElapsedTimer clock;
    reading.before = CpuTicks(pid);
    clock.start();
    QThread::msleep(ms);
    reading.used = CpuTicks(pid) - reading.before;
    reading.seconds = double(clock.elapsed()) / 1000;
    return reading;
}

// Waits until the program has settled after what it was shown or told:
// two samples in a row in which it used no processor time.
bool Settled(qint64 pid)
{
    int quiet = 0;
    QElapsedTimer waited;
    waited.start();
    for (qint64 before = CpuTicks(pid); quiet < 2 && !waited.hasExpired(2 * kXWaitMs);) {
        QThread::msleep(250);
        const qint64 now = CpuTicks(pid);
        quiet = now == before ? quiet + 1 : 0;
        before = now;
    }
    return quiet == 2;
}

// One window of the walk: the keys that open it (in the window before), the
// title it shows, and the keys that close it again (none for a page).
struct Step {
    const char* name;
    QStringList open;
    const char* title;
    QStringList close;
};

} // namespace

class IdleCpuTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    void everyWindowRests_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("bare X server") << false;
        QTest::newRow("openbox") << true;
    }

    void everyWindowRests()
    {
        QFETCH(bool, windowManager);
        std::unique_ptr<WindowManager> openbox;
        if (windowManager) {
            openbox = std::make_unique<WindowManager>();
            QVERIFY(openbox->Started());
        }

        // The emulator directory is stored, so no question is asked. (The
        // program's output goes to a file: a pipe that nobody reads while it
        // is measured could stop it.)
        RealLumarc lumarc;
        WriteAll(lumarc.emu + "/KAVRO.CFG", "VideoMode = 3\r\n");
        QVERIFY(lumarc.Start());
        const qint64 pid = lumarc.Process().processId();

        // Every page and every dialog, each opened from where the one
        // before left the main window.
        const QList<Step> walk = {
            {"General page", {}, "Lumarc", {}},
            {"emulator location", {"Tab", "space"}, "KAVRO Location", {"Escape"}},
            {"Display page", {"alt+d"}, "Lumarc", {}},
            {"Input page", {"alt+i"}, "Lumarc", {}},
            // The slots take Escape as a key: Cancel is 13 steps on.
            {"keyboard", {"alt+k"}, "Keyboard ScanKeys", {"alt+c"}},
            {"joystick", {"alt+j"}, "Joystick Mapping", {"Escape"}},
            {"favorites", {"alt+v", "c"}, "Favorites List", {"Escape"}},
            {"games", {"alt+m"}, "Games", {"Escape"}},
            {"about", {"alt+h", "a"}, "About", {"Escape"}},
            {"runner", {"alt+f", "w"}, "Run With", {"Escape"}},
            {"Sound page", {"alt+s"}, "Lumarc", {}},
            {"Switches page", {"alt+w"}, "Lumarc", {}},
        };
        const long ticksPerSecond = sysconf(_SC_CLK_TCK);
        QStringList over;
        for (const Step& step : walk) {
            QVERIFY2(lumarc.Keys({}, step.open), step.name);
            QVERIFY2(!lumarc.WaitForWindow(QString::fromLatin1(step.title)).isEmpty(), step.name);
            QVERIFY2(Settled(pid),
                     lumarc.Failure(QLatin1String(step.name) + QStringLiteral(": never at rest")).constData());

            // A reading over the limit on a busy machine (a few wakes of the
            // caret that cost more than usual) is taken again over the ten
            // seconds the goal is stated for; a window that keeps working is
            // over in both.
            Reading reading = Watch(pid, kMeasureMs);
            if (!reading.WithinGoal(ticksPerSecond)) {
                qInfo("%s: %lld ticks in %.1f s, watched again for %d s", step.name, reading.used, reading.seconds,
                      kSecondLookMs / 1000);
                reading = Watch(pid, kSecondLookMs);
            }
            qInfo("%s: %lld ticks in %.1f s (%.2f %% of a core)", step.name, reading.used, reading.seconds,
                  100.0 * double(reading.used) / (reading.seconds * double(ticksPerSecond)));
            if (!reading.WithinGoal(ticksPerSecond))
                over << QStringLiteral("%1: %2 ticks in %3 s")
                            .arg(QLatin1String(step.name))
                            .arg(reading.used)
                            .arg(reading.seconds);

            QVERIFY2(lumarc.Keys({}, step.close), step.name);
            if (!step.close.isEmpty())
                QVERIFY2(lumarc.WaitForNoWindow(QString::fromLatin1(step.title)), step.name);
        }

        // Escape is Cancel, which ends the program.
        QVERIFY(lumarc.Keys({}, {"Escape"}));
        QVERIFY(lumarc.EndedCleanly());
        QVERIFY2(over.isEmpty(), lumarc.Failure(over.join(u'\n')).constData());
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        IdleCpuTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_idle_cpu_x11.moc"
